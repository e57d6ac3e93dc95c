// Waiting for Apple's notary service, and the per-job interruptible sleep that retries use as well.
#include "ReleaseCore/Engine/ReleaseEngine.hpp"

#include "Platform/Text/Sentence.hpp"
#include "ReleaseCore/Tools/ToolOutput.hpp"

#include <chrono>

namespace qm {

namespace {

// Turns every failure into an empty result, so a verdict already received is not lost: an approval
// goes on without notes and a rejection gets a general message.
std::optional<NotaryLogReport> fetchLog(ReleaseStageServices& services, const StageContext& context) {
    try {
        return services.fetchNotaryLog(context);
    } catch (...) {
        return std::nullopt; // the verdict stands without Apple's log
    }
}

} // namespace

// Makes one poll per call. In progress, it sleeps and returns the job in the same stage, so drive
// calls it again; a verdict returns at once with the next stage set. An exception from the poll
// leaves through drive to handleFailure, which may retry it.
ReleaseJob ReleaseEngine::waitForNotary(ReleaseJob job, const StageContext& context, const RunnerScope& runner) {
    NotaryPoll poll = services_.pollNotary(context);
    job.lastPolledAt = now();
    // Any answer from the service clears the count, so only failed polls in a row use up the
    // retries.
    job.retryCount = 0;
    job.overlay.reset();

    switch (poll) {
    case NotaryPoll::inProgress: {
        job.notaryStatus = "In Progress";
        // Stored before the sleep, so the poll time and status show during the wait.
        persist(job, &runner);
        // Seconds since the submission: ten minutes gives 600. Without a submission time it stays
        // 0, as if just sent.
        double elapsed = 0;
        if (job.submittedAt)
            elapsed = std::chrono::duration<double>(now() - *job.submittedAt).count();
        wait(runner, timing_.pollInterval(elapsed));
        // The table may have changed during the sleep, and drive stores whatever is returned here,
        // so the copy from before the sleep would undo those changes.
        std::lock_guard lock(mutex_);
        auto it = jobs_.find(job.id);
        return it != jobs_.end() ? it->second : job;
    }
    case NotaryPoll::accepted: {
        job.notaryStatus = "Accepted";
        context.log("Apple approved it");
        if (auto report = fetchLog(services_, context)) {
            // Keeping the log is optional; a store error must not turn an approval into a failed
            // stage.
            try {
                store_.saveNotaryLog(report->json, job.projectID, job.build);
            } catch (...) {
            }
            for (const NotaryIssue& issue : report->issues) {
                if (issue.severity != "error")
                    context.log("Apple's note: " + issue.message);
            }
        }
        job.stageFinishedAt[JobStage::waitingForApple] = now();
        job.stage = JobStage::stapling;
        return job;
    }
    case NotaryPoll::invalid: {
        job.notaryStatus = "Invalid";
        auto report = fetchLog(services_, context);
        if (report) {
            try {
                store_.saveNotaryLog(report->json, job.projectID, job.build);
            } catch (...) {
            }
        }
        job.problem = rejectionProblem(report, context);
        job.stageFinishedAt[JobStage::waitingForApple] = now();
        // A rejection is a normal result, not an exception: drive stores it with its problem like
        // any finished stage.
        job.stage = JobStage::notarizationRejected;
        return job;
    }
    }
    return job;
}

Problem ReleaseEngine::rejectionProblem(const std::optional<NotaryLogReport>& report,
                                        const StageContext& context) const {
    Problem p;
    p.kind = Problem::Kind::notarizationRejected;
    p.severity = Problem::Severity::error;
    p.title = text::sentence("Apple didn't notarize {}", context.project.name);
    p.message = report ? report->summary : "Apple rejected the archive. Nothing was published.";
    // Only the first issue shapes the problem. If it has a path, the main button shows that file;
    // with no report, no issues or no path, it shows the details instead.
    const NotaryIssue* first = report && !report->issues.empty() ? &report->issues.front() : nullptr;
    p.mainAction = first && first->path ? Problem::Action::showFile : Problem::Action::showDetails;
    p.secondaryAction = Problem::Action::startOver;
    // The lossy decoding lets a log with invalid UTF-8 still appear in the details.
    p.details = report ? decodeUtf8Lossy(report->json.data(), report->json.size()) : std::string();
    if (first && first->path)
        p.filePath = first->path;
    return p;
}

// Parks a wakeup in waits_ under the job's ID, where wakeLocked can find it. The test for a
// pending check and the parking share one lock, so nothing that takes the lock can come between
// them.
void ReleaseEngine::wait(const RunnerScope& runner, Clock::Duration duration) {
    const Uuid& jobID = runner.jobID;
    Uuid token = Uuid::random();
    auto wakeup = std::make_shared<Wakeup>();
    {
        std::lock_guard lock(mutex_);
        // A superseded runner must neither take a "check now" meant for its successor nor cut the successor's
        // sleep short.
        if (!isCurrentLocked(runner))
            return;
        if (pendingChecks_.erase(jobID) > 0)
            return;                      // "check now" came first
        wakeLocked(jobID, std::nullopt); // an older sleeper of the job returns as if woken
        waits_[jobID] = ParkedWait{token, wakeup};
    }
    // Slept without the lock, so other jobs and user operations go on. The local shared_ptr keeps
    // the wakeup alive even after its entry is erased.
    clock_.sleepFor(duration, runner.stop, wakeup.get());
    std::lock_guard lock(mutex_);
    // The time-out's own wake: harmless when the sleep was already woken and replaced.
    wakeLocked(jobID, token);
}

// The caller holds mutex_. Without a token it wakes whichever sleep is parked; with one, only that
// sleep. If sleep A was replaced by B, A's closing call brings A's token, finds B's and leaves B
// asleep.
void ReleaseEngine::wakeLocked(const Uuid& jobID, const std::optional<Uuid>& token) {
    auto it = waits_.find(jobID);
    if (it == waits_.end())
        return;
    if (token && *token != it->second.token)
        return;
    it->second.wakeup->wake();
    waits_.erase(it);
}

} // namespace qm
