#include "Quillmark/UI/Coordinator/Coordinator.hpp"

namespace qm {

void Coordinator::exportHistory() {
    notBuiltYet("Exporting the history");
}

void Coordinator::importHistory() {
    notBuiltYet("Importing a history");
}

} // namespace qm
