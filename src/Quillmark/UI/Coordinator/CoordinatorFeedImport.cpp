#include "Quillmark/UI/Coordinator/Coordinator.hpp"

namespace qm {

void Coordinator::importFeedFile(const Project&) {
    notBuiltYet("Importing a feed file");
}

void Coordinator::rereadFeed(const Project&) {
    notBuiltYet("Re-reading the live feed");
}

} // namespace qm
