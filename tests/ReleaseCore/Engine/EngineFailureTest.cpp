/*
 * Scripts failures into the stage calls of a running engine and checks how it reacts: it retries
 * with growing waits, stops for the user or halts the job, and a runner that has been superseded
 * writes nothing more. Failures are queued with failNext or throwNext before the call they should
 * hit. Retry waits run on the manual clock, so a test waits until the runner is asleep, inspects
 * the job, then advances the clock by the sleeper's duration. Counts of saves and calls are final
 * once stopEngine has joined the runner, which is why it often comes before the last checks.
 */
#include "EngineFixture.hpp"

#include <stdexcept>

namespace qm::testing {
namespace {

using fakes::StageOp;
using namespace std::chrono_literals;

Problem problemTitled(std::string title, std::string details = "tool output") {
    Problem p;
    p.title = std::move(title);
    p.message = "Try again.";
    p.details = std::move(details);
    return p;
}

// All kinds share one title, so a test can tell that the problem was carried through unchanged.
// Without resumeAt the engine chooses the resume stage itself.
StageFailure failure(StageFailure::Kind kind, std::optional<JobStage> resumeAt = std::nullopt) {
    return StageFailure(kind, problemTitled("The network dropped"), resumeAt);
}

// True once the engine has reacted to a failure, by overlay or by halting. A retry wait also sets
// an overlay, so this suits failures that are not retried.
bool settled(const ReleaseJob& job) {
    return job.overlay.has_value() || isHalted(job.stage);
}

class EngineFailureTest : public EngineFixture {};

TEST_F(EngineFailureTest, BackOffDoublesToTheCapThenGivesUpAfterTwentyRetries) {
    makeEngine();
    // 21 failures are the first attempt plus 20 retries, so the last allowed retry fails too.
    services.failNext(StageOp::archive, failure(StageFailure::Kind::transient), 21);
    ReleaseJob job = start();

    // The wait for attempt n is 5 s times 2^(n-1), at most 600 s. Attempt 7 waits 320 s; attempt 8
    // would wait 640 s and is capped, and resize fills attempts 8 to 20 with the cap.
    std::vector<Clock::Duration> expected{5s, 10s, 20s, 40s, 80s, 160s, 320s};
    expected.resize(20, 600s);
    for (int attempt = 1; attempt <= 20; ++attempt) {
        SCOPED_TRACE(attempt);
        // A parked sleeper means the runner has recorded the retry and is idle, so the job can be
        // read without racing it.
        ASSERT_TRUE(clock.waitForSleepers(1));
        ManualClock::Sleeper sleeper = clock.sleepers().front();
        EXPECT_EQ(sleeper.duration, expected[attempt - 1]);
        ReleaseJob waiting = *engine->job(job.id);
        EXPECT_EQ(waiting.stage, JobStage::archiving);
        EXPECT_EQ(waiting.retryCount, attempt);
        ASSERT_TRUE(waiting.overlay && waiting.overlay->isRetrying());
        const auto& retrying = std::get<JobOverlay::Retrying>(waiting.overlay->value);
        EXPECT_EQ(retrying.attempt, attempt);
        // The overlay holds the absolute time of the next attempt, computed from the clock before
        // it is advanced.
        EXPECT_EQ(retrying.nextAttempt, time::toTimestamp(clock.now()) + sleeper.duration);
        clock.advance(sleeper.duration);
    }
    ReleaseJob gaveUp = waitForJob([](const ReleaseJob& j) {
        return j.overlay && std::holds_alternative<JobOverlay::RecoverableFailed>(j.overlay->value);
    });
    stopEngine();

    EXPECT_EQ(gaveUp.stage, JobStage::archiving);
    // The last failure is counted although no retry follows it, so the count is 21 while there are
    // only 20 waits.
    EXPECT_EQ(gaveUp.retryCount, 21);
    EXPECT_EQ(gaveUp.resumeStage, JobStage::archiving);
    EXPECT_EQ(clock.requestedDurations(), expected);
    EXPECT_EQ(services.calls(StageOp::archive), 21);
}

TEST_F(EngineFailureTest, RetryCountStartsOverAfterASuccessfulStage) {
    makeEngine();
    services.failNext(StageOp::archive, failure(StageFailure::Kind::transient));
    services.failNext(StageOp::exportApp, failure(StageFailure::Kind::transient));
    // The manual clock moves only through advance, so this is exactly the time at which archiving
    // starts.
    const Timestamp firstAttempt = time::toTimestamp(clock.now());
    start();
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(5s);
    ReleaseJob exporting = waitForJob([](const ReleaseJob& j) { return j.stage == JobStage::exporting; });
    // The reset comes with the move to the next stage: the first event that shows exporting
    // already has a count of 0.
    EXPECT_EQ(exporting.retryCount, 0);
    // The retried stage keeps the start of its first attempt and finishes when the retry succeeds.
    EXPECT_EQ(exporting.stageStartedAt.at(JobStage::archiving), firstAttempt);
    EXPECT_EQ(exporting.stageFinishedAt.at(JobStage::archiving), firstAttempt + 5s);
    ASSERT_TRUE(clock.waitForSleepers(1));
    // Export's first failure waits 5 s. Had archiving's failure still counted, this would be
    // attempt 2 with 10 s.
    EXPECT_EQ(clock.sleepers().front().duration, 5s); // attempt 1 again
    clock.advance(5s);
    ReleaseJob done = waitForStage(JobStage::completed);
    EXPECT_EQ(done.retryCount, 0);
}

TEST_F(EngineFailureTest, FailureKindsDecideStageOverlayAndResumeStage) {
    enum class Overlay { none, needsUserAction };
    struct Case {
        const char* name;
        StageOp op;
        std::function<void(fakes::ScriptedStageServices&)> fail;
        JobStage stage;
        Overlay overlay;
        std::optional<JobStage> resumeStage;
        // Tells where the problem is kept: on the job itself for halted stages, otherwise inside
        // the overlay.
        bool problemOnJob;
        std::string title;
    };
    auto throwing = [](StageOp op, StageFailure f) {
        // Captures by value, because the returned function runs later, from the table, when the
        // arguments are gone.
        return [op, f](fakes::ScriptedStageServices& s) { s.failNext(op, f); };
    };
    // A fatal failure at packaging leaves the job there with an overlay. While polling or
    // stapling, after the submission, it moves the job to failed and keeps the failing stage as
    // resumeStage, even when the failure asked for archiving. A failed build or a rejection sets
    // no resumeStage.
    const std::vector<Case> cases{
        {"needs the user, resume elsewhere", StageOp::exportApp,
         throwing(StageOp::exportApp, failure(StageFailure::Kind::needsUserAction, JobStage::archiving)),
         JobStage::exporting, Overlay::needsUserAction, JobStage::archiving, false, "The network dropped"},
        {"fatal before submission", StageOp::packageApp,
         throwing(StageOp::packageApp, failure(StageFailure::Kind::fatal)), JobStage::packaging,
         Overlay::needsUserAction, JobStage::packaging, false, "The network dropped"},
        {"fatal after submission ignores resumeAt", StageOp::staple,
         throwing(StageOp::staple, failure(StageFailure::Kind::fatal, JobStage::archiving)), JobStage::failed,
         Overlay::none, JobStage::stapling, true, "The network dropped"},
        {"fatal while waiting for Apple", StageOp::pollNotary,
         throwing(StageOp::pollNotary, failure(StageFailure::Kind::fatal)), JobStage::failed, Overlay::none,
         JobStage::waitingForApple, true, "The network dropped"},
        {"build failed", StageOp::archive, throwing(StageOp::archive, failure(StageFailure::Kind::buildFailed)),
         JobStage::buildFailed, Overlay::none, std::nullopt, true, "The network dropped"},
        {"rejected", StageOp::packageApp,
         throwing(StageOp::packageApp, failure(StageFailure::Kind::notarizationRejected)),
         JobStage::notarizationRejected, Overlay::none, std::nullopt, true, "The network dropped"},
        {"plain error", StageOp::exportApp,
         [](fakes::ScriptedStageServices& s) { s.throwNext(StageOp::exportApp, std::runtime_error("exit code 70")); },
         JobStage::exporting, Overlay::needsUserAction, JobStage::exporting, false,
         "Something went wrong while exporting with developer id signing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases leave unfinished jobs behind in the shared store, and such a job would block
        // another start for the same project.
        project = makeProject();
        store.putProject(project);
        c.fail(services);
        makeEngine();
        ReleaseJob job = start();
        ReleaseJob after = waitForJob(settled);
        stopEngine();

        EXPECT_EQ(after.stage, c.stage);
        EXPECT_EQ(after.resumeStage, c.resumeStage);
        EXPECT_EQ(after.overlay.has_value(), c.overlay == Overlay::needsUserAction);
        EXPECT_EQ(after.problem.has_value(), c.problemOnJob);
        ASSERT_TRUE(after.currentProblem());
        EXPECT_EQ(after.currentProblem()->title, c.title);
        // The job announced in the event must be the very one that was stored, so a later recovery
        // starts from the same state.
        EXPECT_EQ(store.storedJob(job.id), after);
    }
    // The plain error became the fallback problem with the error's own text.
    auto fallback = store.savedJobs().back().currentProblem();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->message, "Nothing was published. Try again, or discard this release.");
    EXPECT_EQ(fallback->details, "exit code 70");
    EXPECT_EQ(fallback->mainAction, Problem::Action::tryAgain);
    EXPECT_FALSE(fallback->secondaryAction);

    auto lines = systemLog.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "stage packaging failed: The network dropped"), lines.end());
}

TEST_F(EngineFailureTest, CheckNowRunsTheRetryAtOnceWithTheSameAttempt) {
    makeEngine();
    services.failNext(StageOp::archive, failure(StageFailure::Kind::transient), 2);
    ReleaseJob job = start();
    ASSERT_TRUE(clock.waitForSleepers(1));
    auto before = clock.now();
    engine->checkNow(job.id);
    ASSERT_TRUE(clock.waitForSleepers(1)); // the retry ran and failed again: attempt 2 waits
    // The wait of 10 s is that of attempt 2: checkNow ends the current wait but keeps the retry
    // count, whereas a resume sets it back to 0.
    EXPECT_EQ(clock.sleepers().front().duration, 10s);
    // The retry ran because of checkNow and not because the 5 s had passed.
    EXPECT_EQ(clock.now(), before);
    EXPECT_EQ(services.calls(StageOp::archive), 2);
}

// A runner that a discard, stop or resume superseded while it was inside a stage call or a wait stores nothing
// when that call returns.
TEST_F(EngineFailureTest, SupersededRunnersStoreNothing) {
    struct Case {
        const char* name;
        // The stage call in which the runner is parked while the job is taken away from it.
        StageOp held;
        std::function<void(EngineFailureTest&, const Uuid&)> supersede;
        JobStage expected;
    };
    const std::vector<Case> cases{
        {"discard during archiving", StageOp::archive,
         [](EngineFailureTest& t, const Uuid& id) { t.engine->discardJob(id); }, JobStage::discarded},
        {"stop waiting during a poll", StageOp::pollNotary,
         [](EngineFailureTest& t, const Uuid& id) {
             t.services.queuePolls({NotaryPoll::inProgress}); // the in-progress store must not happen
             t.engine->stopWaiting(id);
         },
         JobStage::stoppedWaiting},
        {"discard during staging", StageOp::stageFiles,
         [](EngineFailureTest& t, const Uuid& id) { t.engine->discardJob(id); }, JobStage::discarded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project = makeProject();
        store.putProject(project);
        makeEngine();
        auto gate = services.holdNext(c.held);
        // The store is shared by all cases, so releases are compared with a count taken before
        // this start.
        std::size_t releasesBefore = store.releases().size();
        ReleaseJob job = start();
        ASSERT_TRUE(gate->waitUntilEntered());
        c.supersede(*this, job.id);
        // Includes the save made by the discard or stop itself; anything above this number would
        // come from the stale runner.
        std::size_t savesAfterSupersede = store.saveCount();
        ReleaseJob superseded = *store.storedJob(job.id);
        EXPECT_EQ(superseded.stage, c.expected);

        // The gate opens first so that the stale runner gets its result and has its chance to
        // store it. The join then proves that it did not.
        gate->release();
        stopEngine(); // joins the stale runner

        EXPECT_EQ(store.saveCount(), savesAfterSupersede);
        EXPECT_EQ(store.storedJob(job.id), superseded);
        EXPECT_EQ(store.releases().size(), releasesBefore);
        EXPECT_EQ(clock.sleeperCount(), 0u);
        // Checked for the archive case alone, since the other two are held after archiving, when
        // the path has rightly been stored.
        EXPECT_FALSE(superseded.archivePath && c.held == StageOp::archive);
    }
    // Across all cases no runner asked for a wait, so the in-progress poll answer did not lead to
    // another polling round either.
    EXPECT_TRUE(clock.requestedDurations().empty());
}

TEST_F(EngineFailureTest, DiscardDuringARetryWaitLeavesTheJobAsDiscarded) {
    makeEngine();
    services.failNext(StageOp::archive, failure(StageFailure::Kind::transient));
    ReleaseJob job = start();
    ASSERT_TRUE(clock.waitForSleepers(1));
    engine->discardJob(job.id);
    std::size_t saves = store.saveCount();
    // The clock is never advanced here, so the join can return only if the retry wait itself ends
    // early.
    stopEngine();
    EXPECT_EQ(store.saveCount(), saves);
    EXPECT_EQ(store.storedJob(job.id)->stage, JobStage::discarded);
    // The ended wait must not be taken for one that ran out, which would call archive a second
    // time.
    EXPECT_EQ(services.calls(StageOp::archive), 1);
}

TEST_F(EngineFailureTest, CancellationBeforeTheToolStartsStillStopsTheStage) {
    makeEngine();
    // With endsOnStop the held call ends when its runner is told to stop, so the gate needs no
    // release.
    auto gate = services.holdNext(StageOp::archive, /*endsOnStop=*/true);
    ReleaseJob job = start();
    ASSERT_TRUE(gate->waitUntilEntered());
    engine->discardJob(job.id); // the held call ends with a cancellation at once
    stopEngine();
    ReleaseJob stored = *store.storedJob(job.id);
    EXPECT_EQ(stored.stage, JobStage::discarded);
    // A cancellation is not a failure: handled like a plain error, it would have left the fallback
    // problem on the discarded job.
    EXPECT_FALSE(stored.currentProblem());
}

} // namespace
} // namespace qm::testing
