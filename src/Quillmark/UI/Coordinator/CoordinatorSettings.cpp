#include "Quillmark/UI/Coordinator/Coordinator.hpp"

namespace qm {

void Coordinator::showSettings(const std::optional<SettingsPane>&) {
    notBuiltYet("The Settings window");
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
