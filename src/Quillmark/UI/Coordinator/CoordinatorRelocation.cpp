#include "Quillmark/UI/Coordinator/Coordinator.hpp"

namespace qm {

void Coordinator::rename(const Uuid&) {
    notBuiltYet("Renaming an app");
}

void Coordinator::locateProject(const Project&) {
    notBuiltYet("Locating a project");
}

} // namespace qm
