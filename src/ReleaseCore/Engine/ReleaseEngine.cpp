/*
 * Runs release jobs, each on its own thread, and lets the user start, resume, stop or discard them
 * from other threads. mutex_ guards the tables in memory; a separate lock per job puts that job's
 * writes to the store in order and is taken before mutex_, never while holding it. Each takeover
 * of a job raises its generation, so a runner or launch that began under an older number can tell
 * it is out of date. Cancelled runners are set aside and joined later, because joining under
 * mutex_ could deadlock.
 */
#include "ReleaseCore/Engine/ReleaseEngine.hpp"

#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Engine/EngineError.hpp"
#include "ReleaseCore/Records/ReleaseInputValidation.hpp"

#include <utility>

namespace qm {

namespace {

// The warning put on a job that was found unfinished at start-up; its two actions are to resume or
// to discard.
Problem interruptedProblem(JobStage stage) {
    Problem p;
    p.kind = Problem::Kind::interrupted;
    p.severity = Problem::Severity::warning;
    p.title = "This release was interrupted";
    p.message =
        "Quillmark quit while it was " + text::lowercased(plainName(stage)) + ". Resume to pick up where it stopped.";
    p.mainAction = Problem::Action::resume;
    p.secondaryAction = Problem::Action::discard;
    return p;
}

} // namespace

ReleaseEngine::ReleaseEngine(ReleaseStageServices& services, ReleaseStore& store, EngineTiming timing, Clock& clock)
    : ReleaseEngine(services, store, timing, clock, DiagnosticLog("engine")) {}

ReleaseEngine::ReleaseEngine(ReleaseStageServices& services, ReleaseStore& store, EngineTiming timing, Clock& clock,
                             DiagnosticLog diagnostics)
    : services_(services), store_(store), timing_(timing), clock_(clock), diagnostics_(std::move(diagnostics)),
      events_(std::make_shared<Channel<EngineEvent>>()), pendingLogs_(std::make_shared<LogBuffer>()) {}

// Shuts down in a fixed order: bar new launches, ask each runner to stop, wake those that wait,
// join them all, then close the event stream. The runners are moved to a local list so that the
// joins happen after mutex_ is released; a runner may need it to finish.
ReleaseEngine::~ReleaseEngine() {
    std::vector<Runner> ending;
    {
        std::lock_guard lock(mutex_);
        // From here on launchLocked does nothing, so no thread can start that the joins below
        // would miss.
        shuttingDown_ = true;
        for (auto& [id, runner] : runners_)
            ending.push_back(std::move(runner));
        runners_.clear();
        for (auto& runner : retired_)
            ending.push_back(std::move(runner));
        retired_.clear();
        for (auto& runner : ending)
            runner.thread.request_stop();
        // After the stop requests, so that a runner finds its stop token set as soon as it wakes.
        for (auto& [id, wait] : waits_)
            wait.wakeup->wake();
        waits_.clear();
    }
    ending.clear(); // joins: every runner sees its stop token and ends
    // Only after the joins, when no runner is left to send an event.
    events_->close();
}

Timestamp ReleaseEngine::now() const {
    return time::toTimestamp(clock_.now());
}

// --- Reading ------------------------------------------------------------------------------------------------

std::optional<ReleaseJob> ReleaseEngine::job(const Uuid& jobID) const {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(jobID);
    if (it == jobs_.end())
        return std::nullopt;
    return it->second;
}

std::optional<ReleaseJob> ReleaseEngine::activeJob(const Uuid& projectID) const {
    std::lock_guard lock(mutex_);
    return activeJobLocked(projectID);
}

// The caller holds mutex_. Gives a copy of an unfinished job of the project; startJob refuses a
// second one while there is one.
std::optional<ReleaseJob> ReleaseEngine::activeJobLocked(const Uuid& projectID) const {
    for (const auto& [id, job] : jobs_) {
        if (job.projectID == projectID && !isTerminal(job.stage))
            return job;
    }
    return std::nullopt;
}

// --- Recovery -----------------------------------------------------------------------------------------------

std::vector<ReleaseJob> ReleaseEngine::recoverJobs() {
    // Read before mutex_ is taken, so the lock isn't held while the store loads.
    std::vector<ReleaseJob> loaded = store_.loadJobs();
    std::vector<ReleaseJob> interrupted;
    std::vector<ReleaseJob> all;
    {
        std::lock_guard lock(mutex_);
        for (ReleaseJob& job : loaded) {
            Uuid id = job.id;
            if (isTerminal(job.stage) || runners_.contains(id) || isHalted(job.stage)) {
                jobs_[id] = std::move(job);
            } else if (job.stage == JobStage::waitingForApple && job.submissionID) {
                // Apple already has this submission, and its ID is enough to go on asking about
                // it. The job therefore continues by itself, without the user and without a new
                // upload.
                job.overlay.reset();
                jobs_[id] = std::move(job);
                launchLocked(id);
            } else if (!job.overlay) {
                // Any other unfinished work waits for the user. resumeStage records where
                // resumeJob is to pick up.
                job.overlay = JobOverlay::needsUserAction(interruptedProblem(job.stage));
                job.resumeStage = job.stage;
                jobs_[id] = job;
                interrupted.push_back(std::move(job));
            } else {
                // An overlay stored earlier already says why the job rests, so it is kept and
                // nothing needs writing.
                jobs_[id] = std::move(job);
            }
        }
        for (const auto& [id, job] : jobs_)
            all.push_back(job);
    }
    // The writes come after mutex_ is released, one job at a time under that job's write lock.
    for (const ReleaseJob& job : interrupted) {
        auto writeLock = persistLockFor(job.id);
        std::lock_guard ordered(*writeLock);
        {
            // An operation that changed the job since has stored its own, newer copy.
            std::lock_guard lock(mutex_);
            auto it = jobs_.find(job.id);
            if (it == jobs_.end() || it->second != job)
                continue;
        }
        try {
            store_.saveJob(job);
        } catch (const std::exception& e) {
            // Only logged, so one failed write doesn't keep the other jobs from being recovered.
            // The job in memory keeps its interrupted state.
            diagnostics_.error("couldn't store interrupted job " + job.id.text(), {{"error", e.what()}});
        }
    }
    return all;
}

// --- Starting -----------------------------------------------------------------------------------------------

ReleaseJob ReleaseEngine::startJob(const Uuid& projectID, std::string_view version, std::string_view build,
                                   std::string_view notes, NotesFormat notesFormat, const std::optional<Track>& track,
                                   ArchiveFormat format, bool simulated) {
    if (!store_.loadProject(projectID))
        throw EngineError::unknownProject();
    {
        std::lock_guard lock(mutex_);
        // An early refusal that saves loading the history; the check that counts is made again
        // below, in the same locked step that adds the job.
        if (activeJobLocked(projectID))
            throw EngineError::jobAlreadyRunning();
    }
    FeedHistory history = store_.loadHistory(projectID);

    std::string cleanNotes;
    std::string cleanVersion;
    // The notes are checked first, then the version, then the build, and the first to fail decides
    // the error. The build is checked but used as given, whereas notes and version are replaced by
    // the cleaned text.
    try {
        cleanNotes = ReleaseInputValidation::notes(notes);
        cleanVersion = ReleaseInputValidation::version(version);
        ReleaseInputValidation::build(build, history.allBuilds());
    } catch (const InputProblem& problem) {
        throw EngineError::invalidInput(problem);
    }

    ReleaseJob job(Uuid::random(), projectID, std::move(cleanVersion), std::string(build), std::move(cleanNotes),
                   notesFormat, track, format, simulated, now());
    std::uint64_t generation = 0;
    {
        // Taken before the job enters the table: a discard of the new job then stores after this first write.
        auto writeLock = persistLockFor(job.id);
        std::lock_guard ordered(*writeLock);
        {
            std::lock_guard lock(mutex_);
            // Checked again: another start may have slipped in while the history loaded.
            if (activeJobLocked(projectID))
                throw EngineError::jobAlreadyRunning();
            jobs_[job.id] = job;
            // Remembered so that the launch below can tell whether another operation took over the
            // job during the write.
            generation = generationLocked(job.id);
        }
        store_.saveJob(job); // a failure leaves the job in the table, unlaunched, with no event
        // Sent once the job is stored and still under its write lock, so no other ordered write of
        // this job can come in between.
        events_->send(EngineEvent::jobChanged(job));
    }
    diagnostics_.notice("start job " + job.id.text() + " build " + job.build);
    {
        std::lock_guard lock(mutex_);
        // A discard during the gap has raised the number, and then the job must not start.
        if (generationLocked(job.id) == generation)
            launchLocked(job.id);
    }
    return job;
}

// --- User operations ----------------------------------------------------------------------------------------

void ReleaseEngine::resumeJob(const Uuid& jobID) {
    // Held from the decision to the write (here and in stop and discard), so a concurrent operation on the job
    // comes wholly before or after this one and never decides on a copy this one is about to replace.
    auto writeLock = persistLockFor(jobID);
    std::lock_guard ordered(*writeLock);
    ReleaseJob resumed;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = jobs_.find(jobID);
        if (it == jobs_.end())
            throw EngineError::unknownJob();
        resumed = it->second;
        // The job is already running and nothing holds it up, so the call changes nothing and the
        // runner carries on.
        if (runners_.contains(jobID) && !resumed.overlay && !isHalted(resumed.stage))
            return;

        // Makes the old runner out of date before it is cancelled and woken, so it fails
        // isCurrentLocked from now on.
        bumpGenerationLocked(jobID);
        cancelRunnerLocked(jobID);
        wakeLocked(jobID, std::nullopt);

        switch (resumed.stage) {
        case JobStage::buildFailed:
            resumed.stage = JobStage::archiving;
            resumed.problem.reset();
            break;
        case JobStage::stoppedWaiting:
            resumed.stage = JobStage::waitingForApple;
            break;
        case JobStage::notarizationRejected:
        case JobStage::completed:
        case JobStage::failed:
        case JobStage::discarded:
            throw EngineError::notRetryable();
        default:
            // An interrupted job goes back to its recorded stage; without a record it repeats the
            // stage it is in.
            resumed.stage = resumed.resumeStage.value_or(resumed.stage);
            break;
        }
        resumed.overlay.reset();
        resumed.resumeStage.reset();
        // The resumed job gets its full number of retries again.
        resumed.retryCount = 0;
        generation = generationLocked(jobID);
    }
    // Called with the job's write lock held but not mutex_, so other jobs aren't blocked during
    // the write.
    persistWriteLocked(resumed);
    std::lock_guard lock(mutex_);
    // A later resume, stop or discard has taken over when the generation moved on meanwhile.
    if (generationLocked(jobID) == generation)
        launchLocked(jobID);
}

// Asks for a check ahead of time. A runner that is waiting is woken; otherwise the wish is kept in
// pendingChecks_, but only for a job that waits for Apple, so it isn't lost when it arrives
// between two waits.
void ReleaseEngine::checkNow(const Uuid& jobID) {
    std::lock_guard lock(mutex_);
    if (waits_.contains(jobID)) {
        wakeLocked(jobID, std::nullopt);
        return;
    }
    auto it = jobs_.find(jobID);
    if (it != jobs_.end() && it->second.stage == JobStage::waitingForApple)
        pendingChecks_.insert(jobID);
}

void ReleaseEngine::stopWaiting(const Uuid& jobID) {
    auto writeLock = persistLockFor(jobID);
    std::lock_guard ordered(*writeLock);
    ReleaseJob stopped;
    {
        std::lock_guard lock(mutex_);
        auto it = jobs_.find(jobID);
        // An unknown job or one in another stage is left alone without an error, unlike in
        // resumeJob.
        if (it == jobs_.end() || it->second.stage != JobStage::waitingForApple)
            return;
        cancelRunnerLocked(jobID);
        // Drops a check asked for earlier, so it can't carry over to a later resume.
        pendingChecks_.erase(jobID);
        wakeLocked(jobID, std::nullopt);
        stopped = it->second;
        stopped.stage = JobStage::stoppedWaiting;
        bumpGenerationLocked(jobID);
    }
    persistWriteLocked(stopped);
}

void ReleaseEngine::discardJob(const Uuid& jobID) {
    // Declared outside the block because the clean-up needs the job after both locks are released.
    ReleaseJob discarded;
    {
        auto writeLock = persistLockFor(jobID);
        std::lock_guard ordered(*writeLock);
        {
            std::lock_guard lock(mutex_);
            auto it = jobs_.find(jobID);
            // A finished job is left as it is, so discarding twice does nothing the second time.
            if (it == jobs_.end() || isTerminal(it->second.stage))
                return;
            bumpGenerationLocked(jobID);
            cancelRunnerLocked(jobID);
            wakeLocked(jobID, std::nullopt);
            discarded = it->second;
        }
        discarded.stage = JobStage::discarded;
        discarded.overlay.reset();
        discarded.stageFinishedAt[JobStage::discarded] = now();
        persistWriteLocked(discarded);
    }
    // Comes after the discard is stored. A failing clean-up is logged and doesn't undo the discard
    // or keep the workspace from being removed.
    try {
        services_.cleanUp(discarded);
    } catch (const std::exception& e) {
        diagnostics_.error("clean-up failed for job " + jobID.text(), {{"error", e.what()}});
    }
    store_.removeWorkspace(jobID);
    diagnostics_.notice("discarded job " + jobID.text());
}

// --- Runners ------------------------------------------------------------------------------------------------

std::uint64_t ReleaseEngine::generationLocked(const Uuid& jobID) const {
    auto it = generations_.find(jobID);
    return it == generations_.end() ? 0 : it->second;
}

void ReleaseEngine::bumpGenerationLocked(const Uuid& jobID) {
    generations_[jobID] = generationLocked(jobID) + 1;
}

// Both tests are needed: the stop token tells of a cancelled thread, the generation of a job that
// another operation has taken over.
bool ReleaseEngine::isCurrentLocked(const RunnerScope& runner) const {
    return !runner.stop.stop_requested() && generationLocked(runner.jobID) == runner.generation;
}

// The caller holds mutex_. The new thread gets the generation of this moment and works under it
// until it ends.
void ReleaseEngine::launchLocked(const Uuid& jobID) {
    if (shuttingDown_)
        return;
    reapRunnersLocked();
    std::uint64_t generation = generationLocked(jobID);
    // Shared by the thread and its Runner, since the Runner is moved between tables while the
    // thread runs.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    Runner runner{std::jthread([this, jobID, generation, finished](std::stop_token stop) {
                      drive(jobID, generation, stop);
                      finished->store(true); // the thread's last touch of the engine
                  }),
                  finished};
    auto existing = runners_.find(jobID);
    if (existing != runners_.end()) {
        // Its caller has already cancelled it and bumped the generation.
        retired_.push_back(std::move(existing->second));
        // The old thread was moved out the line before, so this assignment has nothing to join and
        // can't block under mutex_.
        existing->second = std::move(runner);
    } else {
        runners_.emplace(jobID, std::move(runner));
    }
}

// Asks the runner to stop but doesn't wait for it. Destroying a jthread joins it, and the runner
// might be waiting for the mutex_ held here, so it goes to retired_ instead of being erased
// outright.
void ReleaseEngine::cancelRunnerLocked(const Uuid& jobID) {
    auto it = runners_.find(jobID);
    if (it == runners_.end())
        return;
    it->second.thread.request_stop();
    retired_.push_back(std::move(it->second));
    runners_.erase(it);
}

// Runners still at work stay in the list for a later launch or the destructor.
void ReleaseEngine::reapRunnersLocked() {
    // Joining a finished runner is immediate: it no longer needs the lock.
    std::erase_if(retired_, [](Runner& r) { return r.finished->load(); });
}

// Takes mutex_ itself, so it must not be called with that lock held. The table keeps one mutex per
// job, so callers that name the same job get the same one and wait for each other.
std::shared_ptr<std::mutex> ReleaseEngine::persistLockFor(const Uuid& jobID) {
    std::lock_guard lock(mutex_);
    auto& slot = persistLocks_[jobID];
    if (!slot)
        slot = std::make_shared<std::mutex>();
    return slot;
}

} // namespace qm
