#include "Quillmark/UI/Coordinator/Coordinator.hpp"

namespace qm {

void Coordinator::cancelStagedRelease(const Release&) {
    notBuiltYet("Cancelling a staged release");
}

} // namespace qm
