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
            job.problem = failure.problem;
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
