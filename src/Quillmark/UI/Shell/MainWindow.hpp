#pragma once

#include "Platform/Observation/ObservationLoop.hpp"
#include "Quillmark/UI/Shell/ContentView.hpp"
#include "Quillmark/UI/Shell/ScreenFactory.hpp"

#include <QMainWindow>

#include <memory>

class QAction;
class QSplitter;
class QToolBar;

namespace qm {

class Coordinator;

/// The one main window: the sidebar list of apps beside the content area, and the "Main" toolbar with the
/// sidebar button and App Settings. The sidebar and toolbar hide while there is no app or the tour shows. Its
/// close button hides it (it is never closed); its size, place and split are kept in the settings file.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize firstSize{1100, 720};
    static constexpr QSize minimumSize{820, 600};
    static constexpr int sidebarMinimum = 200;
    static constexpr int sidebarMaximum = 320;
    static constexpr int contentMinimum = 560;

    /// Registers itself as the coordinator's main window.
    MainWindow(Coordinator& coordinator, ScreenFactory screens, QWidget* parent = nullptr);
    ~MainWindow() override;

    /// Shows the window again (also after its close button hid it), in front.
    void showWindow();
    void toggleSidebar();
    bool isSidebarCollapsed() const;
    /// Whether the sidebar and toolbar show (there are apps and no tour).
    bool showsChrome() const { return chrome_; }
    /// Writes the window's frame and split to the settings file.
    void saveFrame() const;

    ContentView& content() const { return *content_; }
    QWidget& sidebar() const { return *sidebar_; }
    QSplitter& splitter() const { return *splitter_; }
    QToolBar& toolbar() const { return *toolbar_; }
    QAction& appSettingsAction() const { return *appSettings_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateChrome();
    void showAppSettings();
    void restoreFrame();
    void setSidebarCollapsed(bool collapsed);

    Coordinator* coordinator_;
    QSplitter* splitter_;
    QWidget* sidebar_;
    ContentView* content_;
    QToolBar* toolbar_;
    QAction* toggleSidebar_;
    QAction* appSettings_;
    int sidebarWidth_ = 240;
    bool chrome_ = false;
    std::unique_ptr<ObservationLoop> observation_;
};

} // namespace qm
