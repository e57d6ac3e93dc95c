/*
 * Makes the release engine's errors, each pairing a kind for code to test with a sentence for the
 * user. The constructor is private, so the factories fix which sentence goes with which kind. Only
 * invalidInput carries a payload, which equality compares along with the kind.
 */
#include "ReleaseCore/Engine/EngineError.hpp"

#include <utility>

namespace qm {

EngineError::EngineError(Kind kind, std::string message, std::optional<InputProblem> problem)
    : Error(std::move(message)), kind_(kind), inputProblem_(std::move(problem)) {}

EngineError EngineError::invalidInput(const InputProblem& problem) {
    return EngineError(Kind::invalidInput, problem.description(), problem);
}

EngineError EngineError::unknownProject() {
    return EngineError(Kind::unknownProject, "That app is no longer connected.");
}

EngineError EngineError::jobAlreadyRunning() {
    return EngineError(Kind::jobAlreadyRunning, "A release of this app is already in progress.");
}

EngineError EngineError::unknownJob() {
    return EngineError(Kind::unknownJob, "That release no longer exists.");
}

EngineError EngineError::notRetryable() {
    return EngineError(Kind::notRetryable, "This release can't be retried. Start a new one.");
}

} // namespace qm
