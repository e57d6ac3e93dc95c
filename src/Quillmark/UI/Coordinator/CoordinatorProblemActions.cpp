#include "Quillmark/UI/Coordinator/Coordinator.hpp"

#include <string>

namespace qm {

void Coordinator::perform(Problem::Action action, const std::optional<Problem>&, const Uuid&,
                          const std::optional<ReleaseJob>& job) {
    // Continuing is the only way past a check the user judged wrong: without it a first release stops for good.
    if (action == Problem::Action::continueRelease && job) {
        model_->startTask(model_->continueRelease(*job));
        return;
    }
    notBuiltYet("The problem action \"" + std::string(title(action)) + "\"");
}

} // namespace qm
