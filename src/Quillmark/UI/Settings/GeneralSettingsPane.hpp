#pragma once

#include "Platform/Concurrency/Task.hpp"
#include "Quillmark/UI/Presentation/ScreenContext.hpp"
#include "Quillmark/UI/Settings/GeneralPaneState.hpp"

#include <QWidget>

#include <optional>

class QAbstractButton;
class QPushButton;

namespace qm {

namespace kit {
class SegmentedControl;
}

class SettingsCardDivider;
class SettingsCardMessage;
class SettingsRow;
class SettingsToggleRow;

/// The General pane: whether Quillmark posts a notification when a release is ready (and, while the desktop shows
/// none, a row that says so with a way to its settings), the archive format new apps start with, and the folder
/// release files go to (a new one takes effect when Quillmark is opened again). Its state is read afresh each
/// time it is made; it watches whether notifications are off while it is shown, and again whenever Quillmark
/// becomes the active application.
class GeneralSettingsPane final : public QWidget {
    Q_OBJECT

public:
    explicit GeneralSettingsPane(ScreenContext context, QWidget* parent = nullptr);
    ~GeneralSettingsPane() override;

    const GeneralPaneState& state() const { return state_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    void setNotify(bool notify);
    void setFormat(ArchiveFormat format);
    void chooseReleasesRoot();
    void checkNotifications();

    ScreenContext context_;
    /// "Release as": ZIP, DMG.
    kit::SegmentedControl* format_;
    GeneralPaneState state_;
    SettingsToggleRow* notifyRow_;
    SettingsCardDivider* offDivider_;
    SettingsRow* offRow_;
    SettingsRow* folderRow_;
    SettingsCardDivider* reopenDivider_;
    SettingsCardMessage* reopenMessage_;
    std::optional<TaskHandle> watching_;
    bool shown_ = false;
};

} // namespace qm
