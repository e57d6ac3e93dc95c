#include "Quillmark/UI/Coordinator/Coordinator.hpp"

namespace qm {

void Coordinator::showSettings(const std::optional<SettingsPane>& pane) {
    if (!sheets_.settingsWindow) {
        notBuiltYet("The Settings window");
        return;
    }
    // At a named pane the window is made anew; without one the open (or hidden) window comes back as it was.
    if (pane && settingsWindow_) {
        settingsWindow_->close();
        settingsWindow_.reset();
    }
    if (!settingsWindow_)
        settingsWindow_ = sheets_.settingsWindow(context(), pane.value_or(SettingsPane::general));
    if (!settingsWindow_)
        return;
    settingsWindow_->show();
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
}

void Coordinator::openInXcode(const std::filesystem::path&, std::optional<std::int64_t>) {
    notBuiltYet("Opening a file in the editor");
}

void Coordinator::revealInFinder(const std::optional<Problem>&, const std::optional<ReleaseJob>&) {
    notBuiltYet("Showing a problem's file");
}

void Coordinator::openXcode() {
    notBuiltYet("Opening Xcode");
}

} // namespace qm
