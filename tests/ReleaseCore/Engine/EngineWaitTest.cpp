/*
 * Tests how the engine waits for the notary: polling intervals, checking early, stopping and
 * resuming, skipped retry delays, and what an accepted or rejected answer leaves on the job. Time
 * is virtual, so a sleeping runner stays asleep until a test advances the clock or the engine ends
 * the wait. waitForSleepers therefore marks the moment when a runner has come to rest and its
 * calls can be counted. Gates hold a runner inside a service call, a store write or a clock
 * reading, so that a call from the test lands at a known step; they are set before the runner gets
 * there.
 */
#include "EngineFixture.hpp"

#include <future>
#include <thread>
#include <utility>

namespace qm::testing {
namespace {

using fakes::StageOp;
using fakes::StoreOp;
using namespace std::chrono_literals;

class EngineWaitTest : public EngineFixture {};

/// Virtual time of a ManualClock, except that one thread's next reading of the time can be held at a gate: the
/// only way to stop a runner between two steps that call nothing else out.
class HoldingClock final : public Clock {
public:
    // Only a reference is kept, so inner must outlive this clock.
    explicit HoldingClock(ManualClock& inner) : inner_(inner) {}

    // Arms one reading by one thread. Only one gate fits at a time: a second call before the first
    // gate is reached replaces it, and nobody would ever enter the first.
    std::shared_ptr<fakes::Gate> holdNextReadingBy(std::thread::id thread) {
        std::lock_guard lock(mutex_);
        held_ = {thread, std::make_shared<fakes::Gate>()};
        return held_.second;
    }

    TimePoint now() const override {
        std::shared_ptr<fakes::Gate> gate;
        {
            std::lock_guard lock(mutex_);
            // The exchange empties held_, so the thread's following readings pass freely. Readings
            // by other threads leave the gate armed.
            if (held_.second && held_.first == std::this_thread::get_id())
                gate = std::exchange(held_, {}).second;
        }
        // Blocks only after the mutex is released; held any longer, it would stop every other
        // thread that reads the time.
        if (gate)
            gate->hold({});
        return inner_.now();
    }

protected:
    // Sleeps are handed to the inner clock, so its list of sleepers and requested durations also
    // covers an engine running on this one.
    bool sleepUntilStopped(Duration duration, std::stop_token token) override {
        return inner_.sleepFor(duration, std::move(token)) == SleepEnd::elapsed;
    }

private:
    ManualClock& inner_;
    // Mutable because now() is const and yet has to lock and to use up the gate.
    mutable std::mutex mutex_;
    mutable std::pair<std::thread::id, std::shared_ptr<fakes::Gate>> held_;
};

// A runner stopped and replaced between storing an in-progress poll and going to sleep must not take the "check
// now" that its successor was given.
TEST_F(EngineWaitTest, ARunnerSupersededOnItsWayToSleepLeavesItsSuccessorsCheckAlone) {
    // Declared ahead of the guard below and therefore destroyed after it, when no runner can read
    // this clock any more.
    HoldingClock holding(clock);
    std::vector<std::shared_ptr<fakes::Gate>> gates;
    // Runs on every way out, including a failed ASSERT. It frees the held runners first, since
    // ending the engine joins them, and then ends the engine while the local clock and gates still
    // exist. The engine is a fixture member and would otherwise outlive both.
    struct EndsRunnersFirst {
        EngineWaitTest& test;
        std::vector<std::shared_ptr<fakes::Gate>>& gates;
        ~EndsRunnersFirst() {
            for (auto& gate : gates)
                gate->release();
            test.engine.reset();
        }
    } endsRunnersFirst{*this, gates};
    engine = std::make_unique<ReleaseEngine>(services, store, EngineTiming::standard(), holding,
                                             DiagnosticLog("engine", systemLog, logFile));

    services.queuePolls({NotaryPoll::inProgress, NotaryPoll::inProgress, NotaryPoll::inProgress});
    // Carries the runner's thread id and the gate on its next save from the runner to the test.
    // set_value may be called only once, so the script must serve a single poll.
    std::promise<std::pair<std::thread::id, std::shared_ptr<fakes::Gate>>> firstPoll;
    services.script(StageOp::pollNotary, [&](const StageContext&) {
        // The poll's own store of the in-progress answer is the next one.
        firstPoll.set_value({std::this_thread::get_id(), store.holdNext(StoreOp::saveJob)});
    });
    ReleaseJob job = start();
    auto polled = firstPoll.get_future();
    // A bounded wait in real time, so that a runner which never polls fails the test instead of
    // hanging it.
    ASSERT_EQ(polled.wait_for(60s), std::future_status::ready);
    auto [staleRunner, inProgressSave] = polled.get();
    gates.push_back(inProgressSave);
    ASSERT_TRUE(inProgressSave->waitUntilEntered());
    // Armed while the runner is still held in its save, which makes the reading after that save
    // the one that stops.
    auto onItsWay = holding.holdNextReadingBy(staleRunner);
    gates.push_back(onItsWay);
    inProgressSave->release();
    ASSERT_TRUE(onItsWay->waitUntilEntered()); // stored, and about to work out how long to sleep

    // From here on the held runner is stale, though it has not noticed yet; resuming gives the job
    // a second runner beside it.
    engine->stopWaiting(job.id);
    auto successorPoll = services.holdNext(StageOp::pollNotary);
    gates.push_back(successorPoll);
    engine->resumeJob(job.id);
    ASSERT_TRUE(successorPoll->waitUntilEntered());
    engine->checkNow(job.id); // the successor is polling: its next wait is skipped
    onItsWay->release();
    successorPoll->release();

    ASSERT_TRUE(clock.waitForSleepers(1));
    // Poll 1 was the stale runner's. The successor's poll 2 finds the mark, skips its wait and
    // goes straight to poll 3, then sleeps 30 s. Had the stale runner taken the mark, the count
    // would stop at 2. The single requested duration also shows that the stale runner never went
    // to sleep.
    EXPECT_EQ(services.calls(StageOp::pollNotary), 3) << "the successor polled again at once";
    EXPECT_EQ(clock.requestedDurations(), (std::vector<Clock::Duration>{30s}));
}

TEST_F(EngineWaitTest, PollsEveryThirtySecondsUntilTenMinutesAfterSubmissionThenEveryTwoMinutes) {
    makeEngine();
    // The test uses 25 answers: the first poll, 22 after the advances, one for checkNow and one
    // after resuming. The surplus keeps the job from being accepted midway.
    services.queuePolls(std::vector<NotaryPoll>(40, NotaryPoll::inProgress));
    ReleaseJob job = start();
    ReleaseJob waiting = waitForJob([](const ReleaseJob& j) { return j.notaryStatus == "In Progress"; });
    ASSERT_TRUE(waiting.submittedAt);
    const Timestamp submitted = *waiting.submittedAt;

    // Polls at 0, 30, …, 570 s wait 30 s; the poll at exactly 600 s already waits 120 s.
    for (int poll = 0; poll < 22; ++poll) {
        SCOPED_TRACE(poll);
        ASSERT_TRUE(clock.waitForSleepers(1));
        auto elapsed = time::toTimestamp(clock.now()) - submitted;
        EXPECT_EQ(clock.sleepers().front().duration, elapsed < 600s ? Clock::Duration(30s) : Clock::Duration(120s));
        ReleaseJob current = *engine->job(job.id);
        EXPECT_EQ(current.lastPolledAt, time::toTimestamp(clock.now()));
        EXPECT_EQ(current.notaryStatus, "In Progress");
        // Advancing by exactly the requested time wakes the runner at the moment it is due, so the
        // polls fall on round offsets from the submission.
        clock.advance(clock.sleepers().front().duration);
    }
    // Index 19 belongs to the poll at 19 * 30 = 570 s, index 20 to the one at 600 s.
    EXPECT_EQ(clock.requestedDurations()[19], Clock::Duration(30s));
    EXPECT_EQ(clock.requestedDurations()[20], Clock::Duration(120s));

    // Check now: the parked wait ends at once and the next poll follows without time passing.
    ASSERT_TRUE(clock.waitForSleepers(1));
    // Read while the runner sleeps, so no poll is under way that could change the count.
    int polls = services.calls(StageOp::pollNotary);
    auto before = clock.now();
    engine->checkNow(job.id);
    ASSERT_TRUE(clock.waitForSleepers(1));
    EXPECT_EQ(services.calls(StageOp::pollNotary), polls + 1);
    EXPECT_EQ(clock.now(), before);

    // Stop waiting: the job rests with its submission and nothing polls any more.
    engine->stopWaiting(job.id);
    ReleaseJob stopped = *store.storedJob(job.id);
    EXPECT_EQ(stopped.stage, JobStage::stoppedWaiting);
    EXPECT_EQ(stopped.submissionID, waiting.submissionID);
    // Checked without waiting first: the sleep has to be over by the time stopWaiting returns.
    EXPECT_EQ(clock.sleeperCount(), 0u);

    // Resume: polling goes on with the same submission, at the slow rate since the window counts from submission.
    engine->resumeJob(job.id);
    ASSERT_TRUE(clock.waitForSleepers(1));
    EXPECT_EQ(clock.sleepers().front().duration, Clock::Duration(120s));
    EXPECT_EQ(engine->job(job.id)->stage, JobStage::waitingForApple);
    EXPECT_EQ(engine->job(job.id)->submittedAt, submitted);
    // Resuming must not send the archive to Apple a second time.
    EXPECT_EQ(services.calls(StageOp::submitToNotary), 1);
}

TEST_F(EngineWaitTest, CheckNowDuringAPollSkipsOnlyTheNextWait) {
    makeEngine();
    services.queuePolls({NotaryPoll::inProgress, NotaryPoll::inProgress});
    auto gate = services.holdNext(StageOp::pollNotary);
    ReleaseJob job = start();
    ASSERT_TRUE(gate->waitUntilEntered());
    engine->checkNow(job.id);
    engine->checkNow(job.id); // the mark is held once
    gate->release();
    ASSERT_TRUE(clock.waitForSleepers(1)); // the second in-progress answer waits as usual
    // The first answer's wait is skipped by the mark and the second one sleeps 30 s. If the two
    // calls had been counted separately, the second wait would have been skipped as well.
    EXPECT_EQ(services.calls(StageOp::pollNotary), 2);
    EXPECT_EQ(clock.requestedDurations(), (std::vector<Clock::Duration>{30s}));
}

TEST_F(EngineWaitTest, CheckNowMarkLeftByAnAcceptedPollSkipsTheNextRetryDelay) {
    makeEngine();
    auto gate = services.holdNext(StageOp::pollNotary);
    // A transient failure is retried after a delay. The accepted poll had no wait to spend the
    // mark on, so the mark is still there when that delay comes up.
    services.failNext(StageOp::staple, StageFailure(StageFailure::Kind::transient, Problem{}));
    ReleaseJob job = start();
    ASSERT_TRUE(gate->waitUntilEntered());
    engine->checkNow(job.id);
    gate->release(); // accepted
    // Nothing advances the clock in this test, so the job can complete only if the retry delay is
    // skipped.
    waitForStage(JobStage::completed);
    EXPECT_TRUE(clock.requestedDurations().empty());
    EXPECT_EQ(services.calls(StageOp::staple), 2);
}

TEST_F(EngineWaitTest, CheckNowOutsideWaitingForAppleDoesNothing) {
    makeEngine();
    // Parks the job on a problem during archiving, a state in which there is no wait to cut short.
    services.failNext(StageOp::archive, StageFailure(StageFailure::Kind::needsUserAction, Problem{}));
    ReleaseJob job = start();
    waitForJob(hasOverlay);
    engine->checkNow(job.id);
    // An id the engine doesn't know is ignored here without an exception.
    engine->checkNow(Uuid::random());
    services.queuePolls({NotaryPoll::inProgress});
    engine->resumeJob(job.id);
    // No mark was left: the first in-progress answer waits its full interval.
    ASSERT_TRUE(clock.waitForSleepers(1));
    EXPECT_EQ(clock.requestedDurations(), (std::vector<Clock::Duration>{30s}));
}

TEST_F(EngineWaitTest, AcceptedSubmissionWritesNotesOfEveryIssueButPlainErrors) {
    makeEngine();
    NotaryLogReport report{"Accepted", "Ready", {}, Bytes{'{', '}'}};
    // The severity is compared with its case: "error" gets no note, while "Error" is treated like
    // any other severity and gets one.
    report.issues = {{std::nullopt, "Uses an old SDK", "warning"},
                     {"MyApp.app/Contents/MacOS/MyApp", "Not signed", "error"},
                     {std::nullopt, "Hardened runtime is off", "Error"}};
    services.setNotaryReport(report);
    ReleaseJob job = start();
    // This is the job as it first reaches stapling, so its last four lines all come from waiting
    // for Apple.
    ReleaseJob stapling = waitForStage(JobStage::stapling);
    std::vector<std::string> lines;
    for (const auto& e : stapling.log)
        lines.push_back(e.message);
    std::vector<std::string> tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"Apple approved it", "fetchNotaryLog ran", "Apple's note: Uses an old SDK",
                                        "Apple's note: Hardened runtime is off"}));
    EXPECT_EQ(stapling.notaryStatus, "Accepted");
    EXPECT_TRUE(stapling.stageFinishedAt.contains(JobStage::waitingForApple));
    ASSERT_EQ(store.notaryLogs().size(), 1u);
    // Apple's log is kept byte for byte, filed under the project and the build.
    EXPECT_EQ(store.notaryLogs()[0], (fakes::MemoryReleaseStore::NotaryLog{Bytes{'{', '}'}, project.id, job.build}));
}

TEST_F(EngineWaitTest, RejectedSubmissionGetsItsProblemFromAppleLog) {
    struct Case {
        const char* name;
        std::optional<NotaryLogReport> report; ///< none: fetching the log fails
        std::string message;
        Problem::Action mainAction;
        std::optional<std::string> filePath;
        std::string details;
    };
    // The byte 0xFF can't occur in UTF-8. In the problem's details it must appear as the
    // replacement character, the bytes EF BF BD.
    const Bytes json{'{', '"', 'a', '"', ':', 0xFF, '}'};
    // Only the first issue decides whether a file is offered. In the second case the path sits on
    // issue two, so the action falls back to showing details.
    const std::vector<Case> cases{
        {"first issue names a file",
         NotaryLogReport{"Invalid", "The binary is not signed.", {{"MyApp.app/MyApp", "Not signed", "error"}}, json},
         "The binary is not signed.", Problem::Action::showFile, "MyApp.app/MyApp", "{\"a\":\xEF\xBF\xBD}"},
        {"only a later issue names a file",
         NotaryLogReport{"Invalid", "Two problems.", {{std::nullopt, "x", "error"}, {"b", "y", "error"}}, json},
         "Two problems.", Problem::Action::showDetails, std::nullopt, "{\"a\":\xEF\xBF\xBD}"},
        {"no log", std::nullopt, "Apple rejected the archive. Nothing was published.", Problem::Action::showDetails,
         std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project = makeProject();
        store.putProject(project);
        makeEngine();
        services.queuePolls({NotaryPoll::invalid});
        if (c.report) {
            services.setNotaryReport(*c.report);
        } else {
            // Failing to fetch the log must not change the outcome: the job is still rejected,
            // with a general message and empty details.
            services.throwNext(StageOp::fetchNotaryLog, std::runtime_error("offline"));
        }
        std::size_t logsBefore = store.notaryLogs().size();
        start();
        ReleaseJob rejected = waitForStage(JobStage::notarizationRejected);
        stopEngine();
        ASSERT_TRUE(rejected.problem);
        const Problem& p = *rejected.problem;
        EXPECT_EQ(p.kind, Problem::Kind::notarizationRejected);
        EXPECT_EQ(p.title, "Apple didn't notarize MyApp");
        EXPECT_EQ(p.message, c.message);
        EXPECT_EQ(p.mainAction, c.mainAction);
        EXPECT_EQ(p.secondaryAction, Problem::Action::startOver);
        EXPECT_EQ(p.filePath, c.filePath);
        EXPECT_EQ(p.details, c.details);
        EXPECT_EQ(rejected.notaryStatus, "Invalid");
        EXPECT_FALSE(rejected.overlay);
        // A log is stored only if it could be fetched; the difference leaves out those of earlier
        // cases.
        EXPECT_EQ(store.notaryLogs().size() - logsBefore, c.report ? 1u : 0u);
        // Notes are written for accepted submissions only; here the issues reach the user through
        // the problem.
        for (const auto& entry : rejected.log)
            EXPECT_EQ(entry.message.find("Apple's note"), std::string::npos);
    }
}

} // namespace
} // namespace qm::testing
