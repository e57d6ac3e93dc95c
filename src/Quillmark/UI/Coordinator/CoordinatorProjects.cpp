#include "Quillmark/UI/Coordinator/Coordinator.hpp"

namespace qm {

void Coordinator::addApp() {
    notBuiltYet("Adding an app");
}

void Coordinator::openProject(const std::filesystem::path&) {
    notBuiltYet("Opening a project");
}

void Coordinator::setUp(const Project&) {
    notBuiltYet("Setting up a project");
}

} // namespace qm
