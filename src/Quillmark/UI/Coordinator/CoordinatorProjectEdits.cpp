#include "Quillmark/UI/Coordinator/Coordinator.hpp"

namespace qm {

void Coordinator::fixSandboxSettings(const Uuid&, const std::optional<ReleaseJob>&) {
    notBuiltYet("Fixing sandbox settings");
}

void Coordinator::applyChanges(const SetupPlan&, const Uuid&, const std::optional<ReleaseJob>&) {
    notBuiltYet("Applying reviewed changes");
}

void Coordinator::addUpdaterFile(const Uuid&) {
    notBuiltYet("Adding the updater file");
}

} // namespace qm
