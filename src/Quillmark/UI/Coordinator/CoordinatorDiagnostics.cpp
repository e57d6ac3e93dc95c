#include "Quillmark/UI/Coordinator/Coordinator.hpp"

namespace qm {

void Coordinator::exportDiagnostics() {
    notBuiltYet("Exporting diagnostics");
}

void Coordinator::sendFeedback() {
    notBuiltYet("Sending feedback");
}

} // namespace qm
