// The drive loop and the stage dispatch of the release engine.
#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Engine/JobStateMachine.hpp"
#include "ReleaseCore/Engine/ReleaseEngine.hpp"

namespace qm {

// Wraps an exception that carries no Problem of its own. The kind is fatal, so handleFailure picks
// the outcome by stage: before waitingForApple the job stays resumable with Try Again, while from
// waitingForApple on it ends in failed, where problemAtFailed swaps Try Again for Start Over and
// replaces the message.
StageFailure ReleaseEngine::fallbackFailure(JobStage stage, const std::string& details) const {
    Problem p;
    p.kind = Problem::Kind::generic;
    p.severity = Problem::Severity::error;
    p.title = "Something went wrong while " + text::lowercased(plainName(stage));
    p.message = "Nothing was published. Try again, or discard this release.";
    p.mainAction = Problem::Action::tryAgain;
    p.details = details;
    return StageFailure(StageFailure::Kind::fatal, std::move(p));
}

// Runs one stage per round: copy the job from the table, run its stage, then store the result or
// hand the failure to handleFailure. No lock is held while a stage runs, so the runner's currency
// is tested again after each step that may take long.
void ReleaseEngine::drive(const Uuid& jobID, std::uint64_t generation, std::stop_token stop) {
    const RunnerScope runner{jobID, generation, stop};
    auto isCurrent = [&] {
        std::lock_guard lock(mutex_);
        return isCurrentLocked(runner);
    };

    for (;;) {
        ReleaseJob stepJob;
        {
            std::lock_guard lock(mutex_);
            auto it = jobs_.find(jobID);
            if (!isCurrentLocked(runner) || it == jobs_.end())
                break;
            stepJob = it->second;
        }
        // A retrying overlay does not stop the loop; only one that needs the user does.
        if (isHalted(stepJob.stage) || waitsForUserOverlay(stepJob))
            break;

        std::optional<StageFailure> failure;
        try {
            ReleaseJob result = runStage(stepJob, runner);
            // persist repeats this test under the lock and throws Superseded, which covers a
            // runner replaced between the two.
            if (!isCurrent())
                break;
            persist(result, &runner);
            // Any other result goes round again, including waitingForApple returned unchanged,
            // which leads to the next poll.
            if (result.stage == JobStage::completed)
                break;
            continue;
        } catch (const Superseded&) {
            break;
        } catch (const CancellationError&) {
            break;
        } catch (const StageFailure& f) {
            // Copied out of the handler so that handleFailure, which may sleep through a retry
            // delay, runs after the catch block has ended.
            failure = f;
        } catch (const std::exception& e) {
            failure = fallbackFailure(stepJob.stage, e.what());
        } catch (...) {
            failure = fallbackFailure(stepJob.stage, "The operation couldn't be completed.");
        }
        // handleFailure returns true only once a retry delay is over and the cleared overlay is in
        // the table; otherwise the job rests and this runner ends.
        if (!isCurrent() || !handleFailure(*failure, stepJob, runner))
            break;
    }

    std::lock_guard lock(mutex_);
    if (!isCurrentLocked(runner))
        return; // the entry belongs to a successor
    auto it = runners_.find(jobID);
    if (it != runners_.end()) {
        // The runner can't join its own thread, which destroying the jthread here would attempt,
        // so the entry moves to retired_ to be joined later.
        retired_.push_back(std::move(it->second));
        runners_.erase(it);
    }
}

bool ReleaseEngine::waitsForUserOverlay(const ReleaseJob& job) {
    return job.overlay && !job.overlay->isRetrying();
}

// Works on its own copy of the job and returns it changed; apart from the start time below,
// storing the result is left to drive.
ReleaseJob ReleaseEngine::runStage(ReleaseJob job, const RunnerScope& runner) {
    const JobStage stage = job.stage;
    // A retry or another poll finds the entry present, so the stage keeps its first start time.
    if (!job.stageStartedAt.contains(stage)) {
        job.stageStartedAt[stage] = now();
        persist(job, &runner); // the user sees the stage begin
    }

    StageContext context = makeStageContext(job, runner.stop);
    switch (stage) {
    case JobStage::preparing: {
        PreflightReport report = services_.preflight(context);
        job.xcodeVersion = report.xcodeVersion;
        job.gitBranch = report.gitBranch;
        job.gitCommit = report.gitCommit;
        job.gitDirty = report.gitDirty;
        break;
    }
    case JobStage::updatingProject:
        job.versionWrittenToProject = services_.writeVersion(context);
        break;
    case JobStage::archiving:
        job.archivePath = services_.archive(context);
        break;
    case JobStage::exporting:
        job.exportedAppPath = services_.exportApp(context);
        break;
    case JobStage::verifyingApp:
        job.appInfo = services_.verifyApp(context);
        break;
    case JobStage::packaging:
        job.submissionPackagePath = services_.packageApp(context);
        break;
    case JobStage::submitting:
        // A job that already has a submission is never sent again.
        if (!job.submissionID) {
            job.submissionID = services_.submitToNotary(context);
            // waitForNotary measures the age of the submission from this time to choose its poll
            // interval.
            job.submittedAt = now();
            job.notaryStatus = "In Progress";
        }
        break;
    case JobStage::waitingForApple:
        // Returns past the common advance below, because a poll that is still in progress must
        // stay in this stage and a verdict sets the next stage itself.
        return waitForNotary(std::move(job), context, runner);
    case JobStage::stapling:
        job.finalArchivePath = services_.staple(context);
        break;
    case JobStage::sparkleSigning:
        job.signedArchive = services_.signUpdate(context);
        break;
    case JobStage::writingAppcast:
        job.appcastPath = services_.writeAppcast(context);
        break;
    case JobStage::stagingFiles: {
        StagedUpload staged = services_.stageFiles(context);
        job.staged = staged;
        // Saves the release before the job reaches completed, and throws Superseded instead if the
        // job was taken from this runner meanwhile.
        recordRelease(job, staged, context.project, runner);
        break;
    }
    case JobStage::buildFailed:
    case JobStage::stoppedWaiting:
    case JobStage::notarizationRejected:
    case JobStage::completed:
    case JobStage::failed:
    case JobStage::discarded:
        return job;
    }

    if (auto next = JobStateMachine::nextStage(stage)) {
        job.stageFinishedAt[stage] = now();
        job.stage = *next;
        // Each stage gets the full number of retries. With retryAttempts at 3, two failures in
        // archiving leave exporting its own three retries, and a fourth failure there becomes
        // recoverableFailed.
        job.retryCount = 0;
        if (*next == JobStage::completed) {
            job.stageFinishedAt[JobStage::completed] = now();
            try {
                // The release is already recorded at this point, so a failed clean-up is only
                // logged and the job still completes.
                services_.cleanUp(job);
            } catch (const std::exception& e) {
                diagnostics_.error("clean-up failed for job " + job.id.text(), {{"error", e.what()}});
            }
            store_.removeWorkspace(job.id);
        }
    }
    return job;
}

} // namespace qm
