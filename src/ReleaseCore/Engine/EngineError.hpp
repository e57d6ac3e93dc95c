#pragma once

#include "Platform/Core/Error.hpp"
#include "ReleaseCore/Records/InputProblem.hpp"

#include <optional>

namespace qm {

/// What the release engine's own operations throw; what() is the user's sentence.
class EngineError final : public Error {
public:
    enum class Kind { invalidInput, unknownProject, jobAlreadyRunning, unknownJob, notRetryable };

    /// Described exactly as the input problem describes itself.
    static EngineError invalidInput(const InputProblem& problem);
    static EngineError unknownProject();    ///< "That app is no longer connected."
    static EngineError jobAlreadyRunning(); ///< "A release of this app is already in progress."
    static EngineError unknownJob();        ///< "That release no longer exists."
    static EngineError notRetryable();      ///< "This release can't be retried. Start a new one."

    Kind kind() const { return kind_; }
    /// The payload of invalidInput.
    const std::optional<InputProblem>& inputProblem() const { return inputProblem_; }

    friend bool operator==(const EngineError& a, const EngineError& b) {
        return a.kind_ == b.kind_ && a.inputProblem_ == b.inputProblem_;
    }

private:
    EngineError(Kind kind, std::string message, std::optional<InputProblem> problem = std::nullopt);

    Kind kind_;
    std::optional<InputProblem> inputProblem_;
};

} // namespace qm
