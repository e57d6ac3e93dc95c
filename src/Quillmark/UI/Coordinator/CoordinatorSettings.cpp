#include "Quillmark/UI/Coordinator/Coordinator.hpp"

#include "Quillmark/UI/Coordinator/CoordinatorTexts.hpp"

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

void Coordinator::openInXcode(const std::filesystem::path& file, std::optional<std::int64_t> line) {
    if (!workspace_->openInEditor(file, line))
        log_.notice("Not opening a path that isn't absolute or climbs with ..");
}

void Coordinator::revealInFinder(const std::optional<Problem>& problem, const std::optional<ReleaseJob>& job) {
    if (const auto file = coordination::problemFileToReveal(problem, job))
        workspace_->reveal(*file);
}

void Coordinator::openXcode() {
    // Xcode itself exists only on a Mac; here there is nothing to launch (the how-to beside it still shows).
    log_.info("Xcode isn't installed on this system");
}

} // namespace qm
