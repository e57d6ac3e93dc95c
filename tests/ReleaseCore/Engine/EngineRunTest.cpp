/*
 * Runs whole release jobs through the engine against fake services and a fake store, then compares
 * the announced events with what was stored. A test arranges the project and the faults first,
 * creates the engine, starts a job and waits for a stage; the events met on the way are in seen.
 * Tests that loop over cases build a new engine each time but keep the same store and services, so
 * they look at differences in counts or at the newest record.
 */
#include "EngineFixture.hpp"

#include "Diagnostics/Redactor.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

namespace qm::testing {
namespace {

using fakes::StageOp;
using fakes::StoreOp;

/// "J <stage>", "L <message>" or "R" per event, so a whole run reads as one list.
std::vector<std::string> describe(const std::vector<EngineEvent>& events) {
    std::vector<std::string> out;
    for (const EngineEvent& e : events) {
        // Each event is asked for every kind in turn; the accessors of the other kinds yield
        // something that tests false, so an event adds only its own line.
        if (auto j = e.asJobChanged())
            out.push_back("J " + std::string(json::rawValue(j->job.stage)));
        if (auto l = e.asLog())
            out.push_back("L " + l->entry.message);
        if (e.asReleaseRecorded())
            out.push_back("R");
    }
    return out;
}

class EngineRunTest : public EngineFixture {};

TEST_F(EngineRunTest, NormalPathStoresAndAnnouncesEveryStepInOrder) {
    makeEngine();
    ReleaseJob started = start();
    ReleaseJob done = waitForStage(JobStage::completed);

    // One working stage with the log lines expected while it runs, in writing order.
    struct Step {
        JobStage stage;
        std::vector<std::string> lines;
    };
    const std::vector<Step> path{
        {JobStage::preparing, {"preflight ran"}},
        {JobStage::updatingProject, {"writeVersion ran"}},
        {JobStage::archiving, {"archive ran"}},
        {JobStage::exporting, {"exportApp ran"}},
        {JobStage::verifyingApp, {"verifyApp ran"}},
        {JobStage::packaging, {"packageApp ran"}},
        {JobStage::submitting, {"submitToNotary ran"}},
        {JobStage::waitingForApple, {"pollNotary ran", "Apple approved it", "fetchNotaryLog ran"}},
        {JobStage::stapling, {"staple ran"}},
        {JobStage::sparkleSigning, {"signUpdate ran"}},
        {JobStage::writingAppcast, {"writeAppcast ran"}},
        {JobStage::stagingFiles, {"stageFiles ran"}},
    };
    // Stages show up twice in a row: once when the job moves on to them and once more before their
    // own lines. Around exporting the list reads "L archive ran", "J exporting", "J exporting", "L
    // exportApp ran". For preparing, the first of the two is this entry, the job as created.
    std::vector<std::string> expected{"J preparing"};
    std::vector<std::string> allLines;
    for (std::size_t i = 0; i < path.size(); ++i) {
        expected.push_back("J " + std::string(json::rawValue(path[i].stage)));
        for (const auto& line : path[i].lines) {
            expected.push_back("L " + line);
            allLines.push_back(line);
        }
        if (i + 1 < path.size()) {
            expected.push_back("J " + std::string(json::rawValue(path[i + 1].stage)));
        } else {
            expected.push_back("R"); // the release is announced before the job shows completed
            expected.push_back("J completed");
        }
    }
    EXPECT_EQ(describe(seen), expected);

    // The first announcement is the new job as created.
    const ReleaseJob& first = seen.front().asJobChanged()->job;
    EXPECT_EQ(first, started);
    EXPECT_EQ(first.retryCount, 0);
    EXPECT_TRUE(first.log.empty());
    EXPECT_EQ(first.createdAt, first.updatedAt);

    // The stored job is the last announced one and carries every line in writing order.
    EXPECT_EQ(store.storedJob(started.id), done);
    std::vector<std::string> stored;
    for (const auto& entry : done.log)
        stored.push_back(entry.message);
    EXPECT_EQ(stored, allLines);
    EXPECT_EQ(done.log.front().stage, JobStage::preparing);
    // Every working stage needs both a start and a finish time; for completed, which does no work,
    // only the finish is checked.
    for (JobStage s : workStages)
        EXPECT_TRUE(done.stageStartedAt.contains(s) && done.stageFinishedAt.contains(s));
    EXPECT_TRUE(done.stageFinishedAt.contains(JobStage::completed));
    EXPECT_EQ(done.submissionID, "submission-100");
    EXPECT_EQ(done.notaryStatus, "Accepted");
    EXPECT_EQ(done.xcodeVersion, "16.2");
    EXPECT_TRUE(done.versionWrittenToProject);

    // Clean-up happens once and is handed the job in its completed state, not the last working
    // stage.
    ASSERT_EQ(services.cleanedUp().size(), 1u);
    EXPECT_EQ(services.cleanedUp()[0].stage, JobStage::completed);
    EXPECT_TRUE(store.removedWorkspaces().contains(started.id));
    EXPECT_EQ(store.notaryLogs().size(), 1u);

    ASSERT_EQ(store.releases().size(), 1u);
    const Release release = store.releases()[0];
    const EngineEvent::ReleaseRecorded* recorded = nullptr;
    // The loop variable has to be a reference: recorded points into the event, and a copy would be
    // gone after each turn. For the same reason seen must not change before the last use of
    // recorded.
    for (const auto& e : seen) {
        if (e.asReleaseRecorded())
            recorded = e.asReleaseRecorded();
    }
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->release, release);
    EXPECT_EQ(recorded->job.stage, JobStage::completed);
    // The release takes over the job's id, so a job has at most one record to look for.
    EXPECT_EQ(release.id, started.id);
    EXPECT_EQ(release.build, "100");
    EXPECT_EQ(release.archiveFilename, "MyApp-1.0.zip");
    EXPECT_EQ(release.latestFilename, "MyApp-latest.zip");
    EXPECT_EQ(release.enclosureURL, "https://updates.example.com/myapp/MyApp-1.0.zip");
    EXPECT_EQ(release.stagedFolder, "/releases/MyApp/100");
    EXPECT_EQ(release.notarySubmissionID, "submission-100");
    EXPECT_EQ(release.sparkleVersion, "2.6.0");
    EXPECT_EQ(release.length, 1048576);
    // The engine's work ends with files staged for upload: the release is already in the feed
    // file, yet it is neither uploaded nor verified.
    EXPECT_EQ(release.feedStatus, FeedStatus::inFeed);
    EXPECT_EQ(release.uploadStatus, UploadStatus::staged);
    EXPECT_FALSE(release.channel);
    EXPECT_FALSE(release.verifiedAt);
    EXPECT_EQ(store.keptArchives(), (std::vector<std::filesystem::path>{"/releases/MyApp/100/MyApp-1.0.zip"}));

    // The first release on the main feed pins what users' copies rely on.
    auto pinned = store.storedProject(project.id)->pinned;
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->bundleIdentifier, "dev.example.MyApp");
    EXPECT_EQ(pinned->publicKey, "APP-PUBLIC-KEY");
    EXPECT_EQ(pinned->feedURL, "https://updates.example.com/myapp/appcast.xml");
}

TEST_F(EngineRunTest, TracksDecideChannelFeedAddressAndPinning) {
    // One kind of destination with the addresses and pinning it must lead to. No destination means
    // the job is started without a track.
    struct Case {
        const char* name;
        std::optional<TrackDestination> destination;
        bool alreadyPinned;
        std::optional<std::string> channel;
        std::optional<std::string> separateFeedURL;
        std::string enclosureURL;
        bool pins;
    };
    const std::string main = "https://updates.example.com/myapp/";
    const std::string beta = "https://updates.example.com/myapp/beta/";
    // A channel lives inside the main feed, so it keeps the main address and pins the identity on
    // its first release. A separate feed puts the appcast and the archive below its own address,
    // for example beta + "appcast.xml", and leaves the project unpinned.
    const std::vector<Case> cases{
        {"main feed, already pinned", std::nullopt, true, std::nullopt, std::nullopt, main + "MyApp-1.0.zip", false},
        {"channel track", TrackDestination::channel("beta"), false, "beta", std::nullopt, main + "MyApp-1.0.zip", true},
        {"separate feed", TrackDestination::separateFeed(beta), false, std::nullopt, beta + "appcast.xml",
         beta + "MyApp-1.0.zip", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project = makeProject();
        // Key and bundle identifier differ from those a run would pin, so overwriting them would
        // be noticed.
        PinnedIdentity earlier{"dev.example.Old", "OLD-KEY", main + "appcast.xml"};
        if (c.alreadyPinned)
            project.pinned = earlier;
        store.putProject(project);
        std::optional<Track> track;
        if (c.destination) {
            Track t;
            t.id = Uuid::random();
            t.name = "Beta";
            t.scheme = "MyApp";
            t.configuration = "Release";
            t.destination = *c.destination;
            track = t;
        }
        makeEngine();
        // Counted after the test has put the project, so the difference taken below holds only the
        // engine's own saves: one if it pins, none otherwise.
        int savesBefore = store.projectSaves();
        ReleaseJob job =
            engine->startJob(project.id, "1.0", "100", "Notes", NotesFormat::markdown, track, ArchiveFormat::zip, true);
        waitForStage(JobStage::completed);
        stopEngine();

        // Earlier cases left their releases in the same store; the newest one belongs to this
        // case.
        Release release = store.releases().back();
        EXPECT_EQ(release.id, job.id);
        EXPECT_EQ(release.channel, c.channel);
        EXPECT_EQ(release.separateFeedURL, c.separateFeedURL);
        EXPECT_EQ(release.enclosureURL, c.enclosureURL);
        EXPECT_EQ(release.trackName, track ? std::optional<std::string>("Beta") : std::nullopt);
        EXPECT_TRUE(release.simulated);
        EXPECT_EQ(store.projectSaves() - savesBefore, c.pins ? 1 : 0);
        auto pinned = store.storedProject(project.id)->pinned;
        // A case that pins has no branch here; the save count above covers it.
        if (c.alreadyPinned) {
            EXPECT_EQ(pinned, earlier);
        } else if (!c.pins) {
            EXPECT_FALSE(pinned);
        }
    }
}

TEST_F(EngineRunTest, ReleaseRecordFailuresStopBeforeCompletion) {
    // A fault to set up before the engine exists, and the problem the job must end with. The
    // fixture is passed in because the table's functions capture nothing.
    struct Case {
        const char* name;
        std::function<void(EngineRunTest&)> arrange;
        std::string problemTitle;
        std::string problemDetails;
    };
    const std::vector<Case> cases{
        {"no upload folder",
         [](EngineRunTest& t) {
             // The changed project has to be put again, since the store was given its copy before
             // arrange ran.
             t.project.uploadFolder.reset();
             t.store.putProject(t.project);
         },
         "The release record is incomplete", ""},
        {"release can't be saved", [](EngineRunTest& t) { t.store.failNext(StoreOp::saveRelease); },
         "Something went wrong while preparing the files to upload", "The disk is full."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project = makeProject();
        store.putProject(project);
        c.arrange(*this);
        makeEngine();
        std::size_t releasesBefore = store.releases().size();
        std::size_t cleanUpsBefore = services.cleanedUp().size();
        ReleaseJob job = start();
        ReleaseJob failed = waitForStage(JobStage::failed);
        stopEngine();
        // The job can be taken up again at staging, which is why the checks below insist that its
        // workspace is kept and no clean-up has run.
        EXPECT_EQ(failed.resumeStage, JobStage::stagingFiles);
        ASSERT_TRUE(failed.problem);
        EXPECT_EQ(failed.problem->title, c.problemTitle);
        EXPECT_EQ(failed.problem->details, c.problemDetails);
        // This is a final failure: the problem sits on the job itself and its stage is failed. A
        // job that is only parked keeps its working stage and carries an overlay instead.
        EXPECT_FALSE(failed.overlay);
        EXPECT_EQ(store.releases().size(), releasesBefore);
        EXPECT_EQ(services.cleanedUp().size(), cleanUpsBefore);
        EXPECT_FALSE(store.removedWorkspaces().contains(job.id));
        EXPECT_EQ(store.storedJob(job.id), failed);
        for (const auto& e : seen)
            EXPECT_FALSE(e.asReleaseRecorded());
        // seen belongs to the fixture and outlives the engine, so the next case would otherwise
        // find this one's events.
        seen.clear();
    }
}

TEST_F(EngineRunTest, SavedReleaseCompletesEvenWhenKeepingTheArchiveOrPinningFails) {
    // Both operations belong to a release that is already saved, so an error in either must
    // neither fail the job nor suppress or repeat the announcement.
    for (StoreOp op : {StoreOp::keepArchive, StoreOp::saveProject}) {
        SCOPED_TRACE(static_cast<int>(op));
        project = makeProject();
        store.putProject(project);
        store.failNext(op);
        makeEngine();
        start();
        waitForStage(JobStage::completed);
        stopEngine();
        int recorded = 0;
        for (const auto& e : seen)
            recorded += e.asReleaseRecorded() ? 1 : 0;
        EXPECT_EQ(recorded, 1);
        // Without this the second turn would count the first turn's announcement too and arrive at
        // 2.
        seen.clear();
    }
    // Only the failed pinning is looked for in the log, by the start of its line, which leaves the
    // rest of the wording free.
    bool logged = false;
    for (const auto& line : systemLog.lines())
        logged |= line.starts_with("couldn't pin the app's identity");
    EXPECT_TRUE(logged);
}

TEST_F(EngineRunTest, FailedJobStoreSendsNoEventAndTheNextStoreCarriesEveryLine) {
    makeEngine();
    // The gate is set before the job starts; set later, the runner might already be past
    // archiving.
    auto gate = services.holdNext(StageOp::archive);
    ReleaseJob job = start();
    ASSERT_TRUE(gate->waitUntilEntered());
    // The stage has written "archive ran"; storing its result will fail.
    store.failNext(StoreOp::saveJob);
    gate->release();
    // The store refused one write only, so the job with its problem can be stored and announced.
    ReleaseJob parked = waitForJob(hasOverlay);
    stopEngine();

    // The failed store (moving on to exporting) was never announced; only the problem stored after it was.
    for (const auto& e : seen) {
        if (auto j = e.asJobChanged()) {
            // Exporting with an overlay is the parked job and is allowed; exporting without one
            // would mean that the refused write was announced.
            EXPECT_FALSE(j->job.stage == JobStage::exporting && !j->job.overlay);
        }
    }
    // The failure became the fallback problem on archiving, and the store that succeeded carries every line.
    EXPECT_EQ(parked.stage, JobStage::exporting) << "the table had already moved on when the write failed";
    ASSERT_TRUE(parked.overlay);
    EXPECT_EQ(parked.overlay->problem().details, "The disk is full.");
    std::vector<std::string> lines;
    for (const auto& entry : parked.log)
        lines.push_back(entry.message);
    // "archive ran" was due in the write that failed. Finding each line once, in order, shows that
    // the failure neither lost nor doubled what had been buffered.
    EXPECT_EQ(lines, (std::vector<std::string>{"preflight ran", "writeVersion ran", "archive ran"}));
    EXPECT_EQ(store.storedJob(job.id), parked);
}

TEST_F(EngineRunTest, ALateLineKeepsTheStageItsContextWasMadeFor) {
    makeEngine();
    std::optional<StageContext> archiving;
    // The context is copied out of the stage so that the test can still log through it after the
    // stage has returned.
    services.script(StageOp::archive, [&](const StageContext& c) { archiving = c; });
    ReleaseJob job = start();
    waitForStage(JobStage::completed);
    ASSERT_TRUE(archiving);
    archiving->log("written after the stage ended");
    // The wait above has read everything up to the completed job, so the next event can only be
    // the late line.
    EngineEvent late = nextEvent();
    ASSERT_TRUE(late.asLog());
    EXPECT_EQ(late.asLog()->jobID, job.id);
    EXPECT_EQ(late.asLog()->entry.stage, JobStage::archiving);
    EXPECT_EQ(late.asLog()->entry.message, "written after the stage ended");
    // Buffered until the job's next store, which never comes for a completed job.
    EXPECT_EQ(store.storedJob(job.id)->log.size(), engine->job(job.id)->log.size());
}

TEST_F(EngineRunTest, LogLinesAreRedactedBeforeTheyLeaveTheEngine) {
    // Registration is a static call that does not go through the engine; it has to come before the
    // line is logged, or nothing would be replaced.
    Redactor::registerSecret("hunter2-hunter2");
    makeEngine();
    services.script(StageOp::preflight, [](const StageContext& c) { c.log("password is hunter2-hunter2"); });
    start();
    ReleaseJob done = waitForStage(JobStage::completed);
    std::string expected = "password is " + std::string(Redactor::placeholder);
    bool found = false;
    // The whole message is compared, so the text around the secret must survive unchanged.
    for (const auto& entry : done.log)
        found |= entry.message == expected;
    EXPECT_TRUE(found);
    // Events reach listeners apart from the stored log and are checked too. Searching for half of
    // the secret also catches a partly replaced one.
    for (const auto& e : seen) {
        if (auto l = e.asLog()) {
            EXPECT_EQ(l->entry.message.find("hunter2"), std::string::npos);
        }
    }
}

} // namespace
} // namespace qm::testing
