/*
 * Drives a real ReleaseEngine through its control calls (start, recover, resume, discard, stop
 * waiting) and checks what each leaves in memory, in the store, in the event stream and in the
 * log. Jobs from an earlier run are put into the memory store first, then an engine is made over
 * that store and recoverJobs picks them up. Gates from holdNext park a store or stage call, so a
 * test can act while a runner or a second thread stands at a known point. A gate has to be queued
 * before the call it should catch, and released before the runner behind it can finish.
 */
#include "EngineFixture.hpp"

#include "ReleaseCore/Engine/EngineError.hpp"

#include <thread>

namespace qm::testing {
namespace {

using fakes::StageOp;
using fakes::StoreOp;

class EngineControlTest : public EngineFixture {
public:
    /// A stored job of this project as a quit left it.
    ReleaseJob storedJob(JobStage stage) {
        // Takes the owner from the fixture's current project at the time of the call, so a test
        // that replaces `project` must do so first. The job is not stored here; the caller adjusts
        // it and then calls putJob.
        ReleaseJob job(Uuid::random(), project.id, "1.0", "100", "Notes", NotesFormat::plainText, std::nullopt,
                       ArchiveFormat::zip, false, time::toTimestamp(clock.now()));
        job.stage = stage;
        return job;
    }

    // Turns a start into a value that can be compared: the refusal's kind, or nullopt when the job
    // really started. Exceptions other than EngineError, such as a store failure, pass through to
    // the caller.
    std::optional<EngineError::Kind> startError(const std::string& version, const std::string& build,
                                                const std::string& notes, const Uuid& projectID) {
        try {
            engine->startJob(projectID, version, build, notes, NotesFormat::plainText, std::nullopt, ArchiveFormat::zip,
                             false);
        } catch (const EngineError& e) {
            lastError = e.what();
            return e.kind();
        }
        return std::nullopt;
    }

    // Written on a refusal and not cleared by a later successful start, so read it right after a
    // startError that returned a kind.
    std::string lastError;
};

TEST_F(EngineControlTest, StartChecksInTheirOrder) {
    // The history has two sources of used builds: a release with build 120 on a named track and an
    // imported feed item with build 150. A new build has to be above both.
    Release shipped;
    shipped.projectID = project.id;
    shipped.build = "120";
    Track beta;
    beta.name = "Beta";
    shipped.setTrack(beta); // builds of every track count
    ImportedItem item;
    item.build = "150";
    ImportedFeed imported;
    imported.items = {item};
    store.putHistory(project.id, FeedHistory{{shipped}, imported});
    makeEngine();

    struct Case {
        const char* name;
        bool knownProject;
        std::string version, build, notes;
        std::optional<EngineError::Kind> error;
        // Set just for refusals caused by the input; none means the error must carry the fixed
        // text about the app instead.
        std::optional<InputProblem::Kind> input;
    };
    // Rows carry several faults at once to pin the order of the checks. The first has an unknown
    // project, an empty version, build "x" and a control character in the notes, yet
    // unknownProject must win. The second has bad notes and an empty version, and the notes are
    // reported. Build 130 is above the release's 120 but below the imported 150, so it is refused.
    const std::vector<Case> cases{
        {"unknown app comes first", false, "", "x", "\x01", EngineError::Kind::unknownProject, std::nullopt},
        {"notes before version", true, "", "200", "\x01", EngineError::Kind::invalidInput,
         InputProblem::Kind::notesControlCharacters},
        {"version", true, "one", "200", "Notes", EngineError::Kind::invalidInput,
         InputProblem::Kind::versionNotNumeric},
        {"build below an imported item", true, "1.0", "130", "Notes", EngineError::Kind::invalidInput,
         InputProblem::Kind::buildNotHigher},
        {"build not higher than another track's release", true, "1.0", "120", "Notes", EngineError::Kind::invalidInput,
         InputProblem::Kind::buildNotHigher},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            engine->startJob(c.knownProject ? project.id : Uuid::random(), c.version, c.build, c.notes,
                             NotesFormat::plainText, std::nullopt, ArchiveFormat::zip, false);
            ADD_FAILURE() << "started";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.kind(), c.error);
            if (c.input) {
                ASSERT_TRUE(e.inputProblem());
                EXPECT_EQ(e.inputProblem()->kind(), *c.input);
                // For input errors the exception's text is the problem's own description, so
                // callers can show either one.
                EXPECT_EQ(std::string(e.what()), e.inputProblem()->description());
            } else {
                EXPECT_STREQ(e.what(), "That app is no longer connected.");
            }
        }
    }
    // Refusals come before any side effect: after all five rows there is no event and no save.
    EXPECT_TRUE(drainEvents().empty());
    EXPECT_EQ(store.saveCount(), 0u);

    // A valid start keeps the cleaned version and the build as given.
    ReleaseJob job = engine->startJob(project.id, "  2.0 ", "151", "\r\nNew things\r\n", NotesFormat::plainText,
                                      std::nullopt, ArchiveFormat::zip, false);
    // Spaces around the version and line breaks around the notes are trimmed, while build 151
    // passes because it is one above the highest known build, 150.
    EXPECT_EQ(job.version, "2.0");
    EXPECT_EQ(job.build, "151");
    EXPECT_EQ(job.notes, "New things");
    // The returned job is a copy from the moment of the start, so it still reads preparing however
    // far the runner has got since.
    EXPECT_EQ(job.stage, JobStage::preparing);
    auto lines = systemLog.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "start job " + job.id.text() + " build 151"), lines.end());
}

TEST_F(EngineControlTest, AnUnfinishedJobBlocksANewStartEvenWhenFailed) {
    // A failed job can still be resumed or discarded, so it keeps its project occupied until the
    // user decides.
    ReleaseJob failed = storedJob(JobStage::failed);
    store.putJob(failed);
    makeEngine();
    engine->recoverJobs();
    EXPECT_EQ(startError("1.1", "200", "Notes", project.id), EngineError::Kind::jobAlreadyRunning);
    EXPECT_EQ(lastError, "A release of this app is already in progress.");
    // Discarding ends the hold on the project: the same arguments that were refused above now
    // start a job, shown by nullopt.
    engine->discardJob(failed.id);
    EXPECT_EQ(startError("1.1", "200", "Notes", project.id), std::nullopt);
}

TEST_F(EngineControlTest, TwoQuickStartsNeverMakeTwoActiveJobs) {
    makeEngine();
    // Parks the first start inside its history load, after it has begun but before it has
    // registered a job. The second start then runs to its end in that gap, so the first must
    // notice the new job once its load returns.
    auto historyGate = store.holdNext(StoreOp::loadHistory);
    std::optional<EngineError::Kind> firstError;
    std::thread first([&] { firstError = startError("1.0", "100", "Notes", project.id); });
    // Without this wait the main thread's start could reach loadHistory first and be caught by the
    // gate itself, leaving nobody to release it.
    ASSERT_TRUE(historyGate->waitUntilEntered());
    // Keeps the second job unfinished at archiving, so it still counts as active when the first
    // start continues.
    auto holdArchive = services.holdNext(StageOp::archive);
    ReleaseJob second = start("100");
    historyGate->release();
    // firstError is written by the other thread, so it may be read only after the join.
    first.join();
    EXPECT_EQ(firstError, EngineError::Kind::jobAlreadyRunning);
    EXPECT_EQ(engine->activeJob(project.id)->id, second.id);
    // The losing start must not have stored its job before it was refused.
    EXPECT_EQ(store.loadJobs().size(), 1u);
    holdArchive->release();
}

TEST_F(EngineControlTest, StoreFailureOnStartLeavesTheJobUnlaunchedAndUnannounced) {
    makeEngine();
    store.failNext(StoreOp::saveJob);
    EXPECT_THROW(start(), fakes::StoreFailure);
    // The job stays registered in memory although its save threw, but no runner was launched for
    // it.
    ASSERT_TRUE(engine->activeJob(project.id));
    // Stopping moves unread events into `seen` and ends any runner, so the two checks below see
    // final values rather than ones that merely have not changed yet.
    stopEngine();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(services.calls(StageOp::preflight), 0);
}

TEST_F(EngineControlTest, RecoveryAfterAQuit) {
    // The six jobs cover three outcomes: packaging and waitingUnsent become interrupted, waiting
    // is relaunched, and retrying, buildFailed and completed come back unchanged.
    ReleaseJob packaging = storedJob(JobStage::packaging);
    ReleaseJob waiting = storedJob(JobStage::waitingForApple);
    // The submission ID decides between relaunch and interruption: with it the engine can ask for
    // the result again, without it (waitingUnsent) there is nothing to poll.
    waiting.submissionID = "sub-1";
    waiting.stageStartedAt[JobStage::waitingForApple] = time::toTimestamp(clock.now());
    // A stale retry overlay on a job that is polled again must be dropped, whereas the same kind
    // of overlay on the archiving job below is kept.
    waiting.overlay = JobOverlay::retrying(Problem{}, 2, time::toTimestamp(clock.now()));
    ReleaseJob waitingUnsent = storedJob(JobStage::waitingForApple);
    ReleaseJob retrying = storedJob(JobStage::archiving);
    retrying.overlay = JobOverlay::retrying(Problem{}, 3, time::toTimestamp(clock.now()));
    ReleaseJob buildFailed = storedJob(JobStage::buildFailed);
    ReleaseJob completed = storedJob(JobStage::completed);
    for (const auto& j : {packaging, waiting, waitingUnsent, retrying, buildFailed, completed})
        store.putJob(j);
    store.failNext(StoreOp::saveJob); // storing the first interrupted job fails: it is interrupted all the same

    // Queued before recovery because the relaunched runner may poll immediately. While it is held,
    // the waiting job cannot move on under the checks.
    auto pollGate = services.holdNext(StageOp::pollNotary);
    makeEngine();
    std::vector<ReleaseJob> recovered = engine->recoverJobs();
    ASSERT_EQ(recovered.size(), 6u);
    ASSERT_TRUE(pollGate->waitUntilEntered()); // the submission is polled again at once

    // An interrupted job keeps its stage and names that same stage as resumeStage; the
    // interruption itself shows up only in the overlay.
    auto interruptedAt = [&](const ReleaseJob& original, const std::string& stageText) {
        ReleaseJob now = *engine->job(original.id);
        ASSERT_TRUE(now.overlay);
        const Problem& p = now.overlay->problem();
        EXPECT_EQ(p.kind, Problem::Kind::interrupted);
        EXPECT_EQ(p.severity, Problem::Severity::warning);
        EXPECT_EQ(p.title, "This release was interrupted");
        EXPECT_EQ(p.message, "Quillmark quit while it was " + stageText + ". Resume to pick up where it stopped.");
        EXPECT_EQ(p.mainAction, Problem::Action::resume);
        EXPECT_EQ(p.secondaryAction, Problem::Action::discard);
        EXPECT_EQ(now.resumeStage, original.stage);
        EXPECT_EQ(now.stage, original.stage);
    };
    interruptedAt(packaging, "packaging for apple");
    interruptedAt(waitingUnsent, "waiting for apple's check");
    EXPECT_FALSE(engine->job(waiting.id)->overlay);
    EXPECT_EQ(engine->job(retrying.id), retrying);
    EXPECT_EQ(engine->job(buildFailed.id), buildFailed);
    EXPECT_EQ(engine->job(completed.id), completed);
    // Memory and store differ here on purpose: the engine holds the interrupted overlay while the
    // store still has the job as it was before recovery. The next job's save works, so its two
    // copies agree.
    EXPECT_EQ(store.storedJob(packaging.id), packaging) << "its store failed";
    EXPECT_EQ(store.storedJob(waitingUnsent.id), engine->job(waitingUnsent.id));
    EXPECT_EQ(services.calls(StageOp::archive), 0); // the retrying job waits for its user
    for (const EngineEvent& e : drainEvents()) {
        // Recovery itself announces nothing; only the relaunched poll has written its line.
        ASSERT_TRUE(e.asLog());
        EXPECT_EQ(e.asLog()->jobID, waiting.id);
    }
    pollGate->release();
}

TEST_F(EngineControlTest, ResumeChoosesWhereToGoOn) {
    struct Case {
        const char* name;
        std::function<void(ReleaseJob&)> arrange;
        JobStage from;
        // The stage expected right after the resume, before the runner has completed any stage
        // call.
        std::optional<JobStage> to; ///< none: refused
        std::optional<EngineError::Kind> error;
    };
    const std::vector<Case> cases{
        {"build failed goes back to archiving", [](ReleaseJob& j) { j.problem = Problem{}; }, JobStage::buildFailed,
         JobStage::archiving, std::nullopt},
        {"stopped waiting polls the same submission", [](ReleaseJob& j) { j.submissionID = "sub-9"; },
         JobStage::stoppedWaiting, JobStage::waitingForApple, std::nullopt},
        {"a problem card resumes at its stage",
         [](ReleaseJob& j) {
             // Stage and resumeStage differ so the row shows which one wins: the job rests at
             // exporting but goes on at packaging. The retry count of 4 must drop to 0, giving the
             // resumed stage its full set of retries.
             j.overlay = JobOverlay::needsUserAction(Problem{});
             j.resumeStage = JobStage::packaging;
             j.retryCount = 4;
         },
         JobStage::exporting, JobStage::packaging, std::nullopt},
        {"completed", [](ReleaseJob&) {}, JobStage::completed, std::nullopt, EngineError::Kind::notRetryable},
        {"rejected", [](ReleaseJob&) {}, JobStage::notarizationRejected, std::nullopt, EngineError::Kind::notRetryable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A project takes one unfinished job at a time, so each case gets its own. It is replaced
        // before storedJob, which reads its ID.
        project = makeProject();
        store.putProject(project);
        ReleaseJob job = storedJob(c.from);
        c.arrange(job);
        store.putJob(job);
        makeEngine();
        engine->recoverJobs();
        // Hold the resumed runner at its first stage call so the job stays where resume put it.
        auto gates = std::vector{services.holdNext(StageOp::archive), services.holdNext(StageOp::pollNotary),
                                 services.holdNext(StageOp::packageApp)};
        if (c.error) {
            try {
                engine->resumeJob(job.id);
                ADD_FAILURE() << "resumed";
            } catch (const EngineError& e) {
                EXPECT_EQ(e.kind(), *c.error);
                EXPECT_STREQ(e.what(), "This release can't be retried. Start a new one.");
            }
            // A refused resume leaves the job equal to what was stored, including its stage and
            // overlay.
            EXPECT_EQ(engine->job(job.id), job);
        } else {
            engine->resumeJob(job.id);
            // Earlier cases' jobs are in the same store and come back with recovery: read this job's events only.
            ReleaseJob resumed = waitForJob([&](const ReleaseJob& j) { return j.id == job.id; });
            EXPECT_EQ(resumed.stage, *c.to);
            EXPECT_FALSE(resumed.overlay);
            EXPECT_FALSE(resumed.resumeStage);
            EXPECT_EQ(resumed.retryCount, 0);
            // The submission ID survives the resume, which is what lets a stopped wait go on with
            // the same submission.
            EXPECT_EQ(resumed.submissionID, job.submissionID);
            if (c.from == JobStage::buildFailed) {
                EXPECT_FALSE(resumed.problem);
            }
        }
        // All three gates are released, reached or not, because stopEngine waits for the runner
        // and would hang on a held call.
        for (auto& g : gates)
            g->release();
        stopEngine();
        // Gates that were not reached stay queued, already released: later calls pass them at once.
        seen.clear();
    }
    // An unknown ID is an error here, unlike in discardJob and stopWaiting, which ignore it.
    EXPECT_THROW(
        {
            makeEngine();
            engine->resumeJob(Uuid::random());
        },
        EngineError);
}

TEST_F(EngineControlTest, AResumedSubmissionIsNeverSentTwice) {
    ReleaseJob submitted = storedJob(JobStage::submitting);
    // The ID was already stored when the quit came, although the stage still says submitting.
    // Going by the stage alone would submit the same build again.
    submitted.submissionID = "sub-7";
    // Set an hour back so that a newly written time would differ from the stored one and fail the
    // comparison below.
    submitted.submittedAt = time::toTimestamp(clock.now()) - std::chrono::hours(1);
    submitted.notaryStatus = "In Progress";
    store.putJob(submitted);
    makeEngine();
    engine->recoverJobs(); // a quit while submitting: the job waits for its user
    // Holds the first poll, so its answer cannot replace the stored notary status before it is
    // compared.
    auto pollGate = services.holdNext(StageOp::pollNotary);
    engine->resumeJob(submitted.id);
    ReleaseJob waiting = waitForStage(JobStage::waitingForApple);
    EXPECT_EQ(services.calls(StageOp::submitToNotary), 0);
    EXPECT_EQ(waiting.submissionID, "sub-7");
    EXPECT_EQ(waiting.submittedAt, submitted.submittedAt);
    EXPECT_EQ(waiting.notaryStatus, "In Progress");
    pollGate->release();
}

TEST_F(EngineControlTest, ResumeOfAJobThatIsBeingDrivenChangesNothing) {
    makeEngine();
    auto gate = services.holdNext(StageOp::archive);
    ReleaseJob job = start();
    ASSERT_TRUE(gate->waitUntilEntered());
    // Counted once the runner is parked inside archive, so any later save could come only from the
    // resume.
    std::size_t saves = store.saveCount();
    ReleaseJob before = *engine->job(job.id);
    engine->resumeJob(job.id);
    EXPECT_EQ(store.saveCount(), saves);
    EXPECT_EQ(engine->job(job.id), before);
    gate->release();
    ReleaseJob done = waitForStage(JobStage::completed);
    // The archive path comes from the call that was held during the resume. A superseded runner
    // would have thrown that result away.
    EXPECT_TRUE(done.archivePath) << "the original runner is still current";
}

TEST_F(EngineControlTest, DiscardAndStopWaitingIgnoreJobsInTheWrongStage) {
    ReleaseJob completed = storedJob(JobStage::completed);
    ReleaseJob resting = storedJob(JobStage::buildFailed);
    resting.problem = Problem{};
    store.putJob(completed);
    store.putJob(resting);
    makeEngine();
    engine->recoverJobs();
    // Taken after recovery, so saves made by recovery do not count against the calls below.
    std::size_t saves = store.saveCount();
    // Four calls that must do nothing: a finished job cannot be discarded, a job at buildFailed
    // has no wait to stop, and unknown IDs are ignored without an error.
    engine->discardJob(completed.id);
    engine->discardJob(Uuid::random());
    engine->stopWaiting(resting.id);
    engine->stopWaiting(Uuid::random());
    EXPECT_EQ(store.saveCount(), saves);
    EXPECT_TRUE(services.cleanedUp().empty());
    EXPECT_TRUE(drainEvents().empty());

    engine->discardJob(resting.id);
    ReleaseJob discarded = *store.storedJob(resting.id);
    EXPECT_EQ(discarded.stage, JobStage::discarded);
    EXPECT_TRUE(discarded.problem) << "the problem stays";
    // Discarded is an end stage, so its own finish time is set at the moment of the discard.
    EXPECT_EQ(discarded.stageFinishedAt.at(JobStage::discarded), time::toTimestamp(clock.now()));
    ASSERT_EQ(services.cleanedUp().size(), 1u);
    // Clean-up receives the job already marked as discarded, so it runs after the stage change and
    // not before.
    EXPECT_EQ(services.cleanedUp()[0].stage, JobStage::discarded);
    EXPECT_TRUE(store.removedWorkspaces().contains(resting.id));
    auto lines = systemLog.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "discarded job " + resting.id.text()), lines.end());
}

TEST_F(EngineControlTest, DiscardWhoseStoreFailsSkipsCleanUp) {
    ReleaseJob resting = storedJob(JobStage::failed);
    store.putJob(resting);
    makeEngine();
    engine->recoverJobs();
    store.failNext(StoreOp::saveJob);
    // The order is memory, store, clean-up. The failed save reaches the caller, the job in memory
    // is already discarded, and the workspace stays because the store does not yet know of the
    // discard.
    EXPECT_THROW(engine->discardJob(resting.id), fakes::StoreFailure);
    EXPECT_EQ(engine->job(resting.id)->stage, JobStage::discarded);
    EXPECT_TRUE(services.cleanedUp().empty());
    EXPECT_FALSE(store.removedWorkspaces().contains(resting.id));
}

} // namespace
} // namespace qm::testing
