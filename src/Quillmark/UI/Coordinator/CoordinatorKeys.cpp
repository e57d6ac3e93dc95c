#include "Quillmark/UI/Coordinator/Coordinator.hpp"

namespace qm {

void Coordinator::restoreKeyBackup(const Project&, const std::optional<ReleaseJob>&, QWidget*) {
    notBuiltYet("Restoring an update key");
}

void Coordinator::showNotaryKeySheet() {
    notBuiltYet("The notarization key sheet");
}

} // namespace qm
