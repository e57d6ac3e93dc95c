#pragma once

#include "Quillmark/UI/Presentation/ScreenContext.hpp"

#include <QWidget>

#include <optional>
#include <string_view>
#include <vector>

namespace qm {

class SettingsView;

/// The Settings window: "Quillmark Settings" around a SettingsView opened at a pane. It opens at 820 × 600 points
/// of content, centred, and can't get smaller than 720 × 520; a frame saved earlier under "QuillmarkSettings"
/// takes over. Closing only hides it, so the coordinator that keeps it shows the same window, pane and size again.
///
/// The frame is kept as the window manager's frame's top-left corner and the content's size, the pair Qt's pos()
/// and size() read and move() and resize() take, so a window opened again lands where it was rather than one
/// title bar lower; a frame that no screen shows any more is moved onto the nearest screen.
class SettingsWindowController final : public QWidget {
    Q_OBJECT

public:
    /// The settings key the window's frame is kept under.
    static constexpr std::string_view frameAutosaveName = "QuillmarkSettings";

    SettingsWindowController(ScreenContext context, SettingsPane pane, QWidget* parent = nullptr);
    ~SettingsWindowController() override;

    SettingsView& view() const { return *view_; }

    /// A saved frame as it is used: none when it isn't four numbers or is smaller than the window allows.
    static std::optional<QRect> usableFrame(const std::vector<int>& saved);
    /// The frame moved onto the nearest of the screens' areas when no screen shows its top edge (where the title
    /// bar is grabbed); unchanged otherwise, or when there are no screens.
    static QRect onAScreen(QRect frame, const std::vector<QRect>& screens);

    /// Keeps the frame for the next open and the next run. Closing or hiding it does this; the app quitting with the
    /// window open calls it too.
    void saveFrame();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ScreenContext context_;
    SettingsView* view_;
};

} // namespace qm
