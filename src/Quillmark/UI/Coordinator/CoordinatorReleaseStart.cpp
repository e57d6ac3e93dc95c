#include "Quillmark/UI/Coordinator/Coordinator.hpp"

namespace qm {

void Coordinator::startRelease(const Uuid&, const std::optional<std::string>&, const std::optional<std::string>&,
                               const std::optional<Uuid>&) {
    notBuiltYet("Starting a release");
}

} // namespace qm
