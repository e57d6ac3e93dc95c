#include "Quillmark/UI/Coordinator/Coordinator.hpp"

#include <string>

namespace qm {

void Coordinator::perform(Problem::Action action, const std::optional<Problem>&, const Uuid&,
                          const std::optional<ReleaseJob>&) {
    notBuiltYet("The problem action \"" + std::string(title(action)) + "\"");
}

} // namespace qm
