// What a failed stage run does to its job: a problem for the user, a retry after a growing delay, or a resting
// stage.
#include "ReleaseCore/Engine/ReleaseEngine.hpp"

#include <chrono>

namespace qm {

namespace {

/// waitingForApple through failed: the package has reached Apple, so a fatal failure ends in failed.
bool fatalEndsInFailed(JobStage stage) {
    return stage >= JobStage::waitingForApple && stage <= JobStage::failed;
}

bool resumesJob(const std::optional<Problem::Action>& action) {
    using A = Problem::Action;
    return action == A::tryAgain || action == A::resume || action == A::continueRelease;
}

/// The problem a job keeps at failed. Such a job is never resumed, so a button that would resume it gives way to
/// Start Over (the same version and notes, as after a rejection), and the message says so; the screen's Discard
/// Release stays beside it.
Problem problemAtFailed(Problem problem) {
    using A = Problem::Action;
    if (!resumesJob(problem.mainAction) && !resumesJob(problem.secondaryAction))
        return problem;
    if (resumesJob(problem.mainAction)) {
        problem.mainAction = A::startOver;
        if (resumesJob(problem.secondaryAction) || problem.secondaryAction == A::startOver)
            problem.secondaryAction.reset();
    } else {
        problem.secondaryAction = problem.mainAction == A::startOver ? std::nullopt : std::optional(A::startOver);
    }
    problem.message = "Nothing was published. Start over with the same version and notes, or discard this release.";
    return problem;
}

} // namespace

bool ReleaseEngine::persistIgnoringErrors(const ReleaseJob& job, const RunnerScope& runner) {
    try {
        persist(job, &runner);
    } catch (const Superseded&) {
        return false;
    } catch (const std::exception& e) {
        // Only the table holds the change then, and no event is sent for it.
        diagnostics_.error("couldn't store job " + job.id.text(), {{"error", e.what()}});
    }
    return true;
}

bool ReleaseEngine::handleFailure(const StageFailure& failure, const ReleaseJob& given, const RunnerScope& runner) {
    ReleaseJob job = given;
    {
        std::lock_guard lock(mutex_);
        auto it = jobs_.find(given.id);
        if (it != jobs_.end())
            job = it->second;
    }
    diagnostics_.error("stage " + std::string(json::rawValue(job.stage)) + " failed: " + failure.problem.title,
                       {{"details", failure.problem.details}});

    auto needsUser = [&] {
        job.overlay = JobOverlay::needsUserAction(failure.problem);
        job.resumeStage = failure.resumeAt.value_or(job.stage);
    };

    switch (failure.kind) {
    case StageFailure::Kind::needsUserAction:
        needsUser();
        break;
    case StageFailure::Kind::buildFailed:
        job.stage = JobStage::buildFailed;
        job.problem = failure.problem;
        break;
    case StageFailure::Kind::notarizationRejected:
        job.stage = JobStage::notarizationRejected;
        job.problem = failure.problem;
        break;
    case StageFailure::Kind::fatal:
        if (fatalEndsInFailed(job.stage)) {
            job.resumeStage = job.stage;
            job.stage = JobStage::failed;
            job.problem = problemAtFailed(failure.problem);
        } else {
            needsUser();
        }
        break;
    case StageFailure::Kind::transient: {
        std::int64_t attempt = ++job.retryCount;
        if (attempt > timing_.retryAttempts) {
            job.overlay = JobOverlay::recoverableFailed(failure.problem);
            job.resumeStage = job.stage;
            break;
        }
        Clock::Duration delay = timing_.retryDelay(attempt);
        job.overlay = JobOverlay::retrying(failure.problem, attempt,
                                           now() + std::chrono::duration_cast<std::chrono::milliseconds>(delay));
        if (!persistIgnoringErrors(job, runner))
            return false;

        wait(runner, delay);

        {
            std::lock_guard lock(mutex_);
            auto it = jobs_.find(job.id);
            if (!isCurrentLocked(runner) || it == jobs_.end())
                return false;
            job = it->second;
        }
        job.overlay.reset();
        return persistIgnoringErrors(job, runner);
    }
    }
    persistIgnoringErrors(job, runner);
    return false;
}

} // namespace qm
