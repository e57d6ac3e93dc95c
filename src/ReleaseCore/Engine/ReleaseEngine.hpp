#pragma once

#include "Diagnostics/DiagnosticLog.hpp"
#include "Platform/Concurrency/Channel.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "ReleaseCore/Records/ArchiveFormat.hpp"
#include "ReleaseCore/Engine/EngineEvent.hpp"
#include "ReleaseCore/Engine/EngineTiming.hpp"
#include "ReleaseCore/Engine/LogBuffer.hpp"
#include "ReleaseCore/Records/NotesFormat.hpp"
#include "ReleaseCore/Records/ReleaseJob.hpp"
#include "ReleaseCore/Engine/ReleaseStageServices.hpp"
#include "ReleaseCore/Engine/ReleaseStore.hpp"
#include "ReleaseCore/Engine/StageFailure.hpp"
#include "ReleaseCore/Records/Track.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string_view>
#include <thread>
#include <vector>

namespace qm {

/// Owns every release job while the app runs and drives each one through its stages on a runner thread of its
/// own. A monitor object: every public operation is thread-safe; no store, stage, clock or event call is made
/// while the engine's lock is held, and the engine re-reads a job after each such call. Each job has a
/// generation; only the runner launched with the current generation may store anything of the job.
class ReleaseEngine final {
public:
    ReleaseEngine(ReleaseStageServices& services, ReleaseStore& store, EngineTiming timing, Clock& clock);
    ReleaseEngine(ReleaseStageServices& services, ReleaseStore& store, EngineTiming timing, Clock& clock,
                  DiagnosticLog diagnostics);
    /// Cancels every runner and waits for them to end.
    ~ReleaseEngine();
    ReleaseEngine(const ReleaseEngine&) = delete;
    ReleaseEngine& operator=(const ReleaseEngine&) = delete;

    /// The stream of job changes, log lines and recorded releases; one reader, from any thread.
    Channel<EngineEvent>& events() { return *events_; }

    /// Loads the stored jobs once at launch: jobs waiting for Apple are polled again, jobs a quit interrupted
    /// wait for the user. Returns every job the engine knows. Sends no events.
    std::vector<ReleaseJob> recoverJobs();
    std::optional<ReleaseJob> job(const Uuid& jobID) const;
    /// The job of that app that is neither completed nor discarded.
    std::optional<ReleaseJob> activeJob(const Uuid& projectID) const;

    /// Checks the input, stores a new job and starts driving it. Throws EngineError (unknownProject,
    /// jobAlreadyRunning, invalidInput) or the store's error.
    ReleaseJob startJob(const Uuid& projectID, std::string_view version, std::string_view build, std::string_view notes,
                        NotesFormat notesFormat, const std::optional<Track>& track, ArchiveFormat format,
                        bool simulated);
    /// Continues a job that waits for the user. Throws EngineError (unknownJob, notRetryable) or the store's error.
    void resumeJob(const Uuid& jobID);
    /// Ends the current wait for Apple (or retry delay) at once, or skips the next one.
    void checkNow(const Uuid& jobID);
    /// Parks a job that waits for Apple in stoppedWaiting, keeping its submission. Throws the store's error.
    void stopWaiting(const Uuid& jobID);
    /// Ends an unfinished job for good. Throws the store's error.
    void discardJob(const Uuid& jobID);

private:
    /// Who is storing: a runner (with the generation it was launched with) or a user operation.
    struct RunnerScope {
        Uuid jobID;
        std::uint64_t generation = 0;
        std::stop_token stop;
    };
    struct Runner {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    struct ParkedWait {
        Uuid token;
        std::shared_ptr<Wakeup> wakeup;
    };
    /// Thrown inside a runner that finds itself superseded before it stores; it then ends quietly.
    struct Superseded {};

    Timestamp now() const;

    // Job control (under the lock).
    bool isCurrentLocked(const RunnerScope& runner) const;
    std::uint64_t generationLocked(const Uuid& jobID) const;
    void bumpGenerationLocked(const Uuid& jobID);
    void launchLocked(const Uuid& jobID);
    void cancelRunnerLocked(const Uuid& jobID);
    void reapRunnersLocked();
    std::optional<ReleaseJob> activeJobLocked(const Uuid& projectID) const;
    std::shared_ptr<std::mutex> persistLockFor(const Uuid& jobID);

    // Driving a job (on its runner thread).
    void drive(const Uuid& jobID, std::uint64_t generation, std::stop_token stop);
    ReleaseJob runStage(ReleaseJob job, const RunnerScope& runner);
    StageFailure fallbackFailure(JobStage stage, const std::string& details) const;
    /// needsUserAction or recoverableFailed: the job is not driven until resumed.
    static bool waitsForUserOverlay(const ReleaseJob& job);

    // Waiting for Apple and the interruptible sleep.
    ReleaseJob waitForNotary(ReleaseJob job, const StageContext& context, const RunnerScope& runner);
    Problem rejectionProblem(const std::optional<NotaryLogReport>& report, const StageContext& context) const;
    /// Sleeps the runner's job for `duration`, or less when woken, stopped or superseded.
    void wait(const RunnerScope& runner, Clock::Duration duration);
    void wakeLocked(const Uuid& jobID, const std::optional<Uuid>& token);

    // Failures and retries.
    bool handleFailure(const StageFailure& failure, const ReleaseJob& job, const RunnerScope& runner);

    // Recording, persistence and events.
    StageContext makeStageContext(const ReleaseJob& job, std::stop_token stop);
    /// Stores the job with every buffered log line and sends jobChanged. With a runner, stores nothing and throws
    /// Superseded once that runner is no longer current. A store failure is thrown after the table took the job.
    void persist(ReleaseJob job, const RunnerScope* runner = nullptr);
    /// persist for a caller that already holds the job's write lock (persistLockFor).
    void persistWriteLocked(ReleaseJob job, const RunnerScope* runner = nullptr);
    /// persist for failure handling: store errors ignored; false when the runner was superseded.
    bool persistIgnoringErrors(const ReleaseJob& job, const RunnerScope& runner);
    void recordRelease(const ReleaseJob& job, const StagedUpload& staged, const Project& project,
                       const RunnerScope& runner);
    void pinIdentity(const ReleaseJob& job, const Project& project);

    ReleaseStageServices& services_;
    ReleaseStore& store_;
    const EngineTiming timing_;
    Clock& clock_;
    const DiagnosticLog diagnostics_;
    // Shared with the log sinks, which may outlive a stage run and never enter the engine.
    const std::shared_ptr<Channel<EngineEvent>> events_;
    const std::shared_ptr<LogBuffer> pendingLogs_;

    mutable std::mutex mutex_;
    std::map<Uuid, ReleaseJob> jobs_;
    std::map<Uuid, Runner> runners_;
    std::vector<Runner> retired_; ///< superseded or ended runners, joined once finished
    std::map<Uuid, std::uint64_t> generations_;
    std::map<Uuid, ParkedWait> waits_;
    std::set<Uuid> pendingChecks_;
    /// Orders the store writes of one job the same way as its table updates. A user operation holds it from its
    /// decision to its write, so a second operation on the job decides on what the first one stored.
    std::map<Uuid, std::shared_ptr<std::mutex>> persistLocks_;
    bool shuttingDown_ = false;
};

} // namespace qm
