#pragma once

#include "Platform/Core/Error.hpp"
#include "ReleaseCore/Records/JobStage.hpp"
#include "ReleaseCore/Records/Problem.hpp"

#include <optional>
#include <utility>

namespace qm {

/// What a release stage service throws to the engine. Never stored; the user reads only its problem,
/// so what() is the problem's message.
class StageFailure final : public Error {
public:
    /// How the engine goes on.
    enum class Kind {
        needsUserAction,      ///< lay the needs-user-action overlay and remember where to resume
        transient,            ///< retry the same stage after the back-off
        buildFailed,          ///< move to buildFailed with the problem
        notarizationRejected, ///< move to notarizationRejected with the problem
        fatal,                ///< at waitingForApple or later: move to failed; earlier: as needsUserAction
    };

    StageFailure(Kind kind, Problem problem, std::optional<JobStage> resumeAt = std::nullopt)
        : Error(problem.message), kind(kind), problem(std::move(problem)), resumeAt(resumeAt) {}

    Kind kind;
    Problem problem;
    /// Where a resumed job continues; none means the stage that failed.
    std::optional<JobStage> resumeAt;
};

} // namespace qm
