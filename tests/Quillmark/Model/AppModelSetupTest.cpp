/*
 * Tests the setup side of the model: the setup check, adding the updater file, the sandbox fix,
 * undoing a backup, and continuing a stopped release. Tests save a project first, run the model's
 * operation on the harness queue, and then read the stored record along with observed state such
 * as setupChecks, attention and hostUploads. An upload or a release job planted in that state
 * makes file-changing operations throw ReleaseLock, and it has to be cleared before the same
 * operation can succeed. The last test swaps in an engine with scripted stages, so that the stops
 * of a release come in a known order.
 */
#include "OperationFixtures.hpp"

#include "ProjectIntegration/BackupManager.hpp"
#include "ProjectIntegration/ProjectWriter.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"
#include "ReleasePipeline/Problems.hpp"

#include <gtest/gtest.h>
#include <tuple>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

/// A sample project copied into the harness and connected as it stands.
Project sample(ModelHarness& h, const std::string& name, Readiness readiness = Readiness::ready()) {
    // The bundle identifier set below is also the account name under which tests create keys, for
    // example "com.example.Pebble". The project is saved at the end because the model's operations
    // are given only its id.
    const auto copy = h.copySampleProject(name);
    auto project = h.makeProject(name, copy / (name + ".xcodeproj"));
    project.bundleIdentifier = "com.example." + name;
    project.readiness = readiness;
    h.run(h->saveProject(project));
    return project;
}

/// Runs until the engine has the job at rest (finished, or waiting for the user); a parked sleep (a wait for Apple)
/// is moved to its end.
ReleaseJob continuedJobAtRest(ModelHarness& h, const Uuid& jobID) {
    // A job the engine doesn't know counts as not at rest, so the loop keeps waiting for it.
    const auto resting = [&] {
        const auto job = h->env.engine->job(jobID);
        return job && (!job->isActive() || job->isWaitingOnUser());
    };
    // The limit uses real time, since the harness clock moves only when it is told to.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The clock is advanced only after the queue had 20 ms to bring the job to rest and something
    // is sleeping. Work that is ready to run therefore gets its turn before time jumps ahead.
    while (!resting() && std::chrono::steady_clock::now() < limit)
        if (!h.queue.runUntil(resting, std::chrono::milliseconds(20)) && h.clock->sleeperCount() > 0)
            h.clock->advanceToNextDeadline();
    EXPECT_TRUE(resting()) << "the job never came to rest";
    return *h->env.engine->job(jobID);
}

// Replaces the first match only. When the text isn't found, the assertion returns from this helper
// before anything is written, and the calling test carries on with the file unchanged.
void replaceInFile(const fs::path& file, const std::string& from, const std::string& to) {
    auto text = files::read(file);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << file;
    text.replace(at, from.size(), to);
    files::writeAtomically(file, text);
}

// Reads the backups from the project's folder on disk, so it shows what was really kept. An empty
// list means no backup was made.
std::vector<std::string> reasons(ModelHarness& h, const Uuid& projectID) {
    std::vector<std::string> list;
    for (const auto& backup : BackupManager(h.store().backupsFolder(projectID)).list())
        list.push_back(backup.reason);
    return list;
}

// An entry in hostUploads is enough to make the model refuse with ReleaseLock; no real upload
// runs. Tests lift the lock again with hostUploads.set({}).
void lockByUpload(ModelHarness& h, const Project& project) {
    HostUploadState upload;
    upload.files = {"appcast.xml"};
    h->hostUploads.mutate([&](auto& all) { all[project.id] = upload; });
}

TEST(AppModelSetupTest, TheSetupCheckBindsTheKeyFoundInTheProject) {
    ModelHarness h;
    auto project = sample(h, "Pebble", Readiness::needsSetup());
    // The key store keeps the new key and returns its public half. Writing that half into
    // Info.plist in place of the sample's key lets the check match the project to an account in
    // the store.
    const auto publicKey = h->env.keyStore->createKey("com.example.Pebble");
    replaceInFile(fs::path(project.containerPath).parent_path() / "Pebble" / "Info.plist", sampleKey, publicKey);
    project.pendingSetup = {PendingSetupItem::setupCheck};
    h.run(h->saveProject(project));

    h.run(h->runSetupCheck(project.id));
    const auto checked = *h.store().loadProject(project.id);
    ASSERT_TRUE(checked.sparkle);
    EXPECT_EQ(checked.sparkle->account, "com.example.Pebble");
    EXPECT_EQ(checked.sparkle->publicKey, publicKey);
    EXPECT_EQ(checked.sparkle->fingerprint, SparkleBinding::fingerprintOf(publicKey));
    // The saved project had no upload folder, so this value was filled in by the check.
    EXPECT_EQ(checked.uploadFolder, "https://updates.example.com/pebble/");
    EXPECT_TRUE(checked.readiness.isReady());

    const auto state = h->setupChecks.get().at(project.id);
    ASSERT_EQ(state.kind, SetupCheckState::Kind::finished);
    // Log lines may arrive after the check itself has ended, so the queue runs on until there are
    // some.
    h.runUntil([&] { return !h->setupCheckLogs.get()[project.id].empty(); });
    EXPECT_FALSE(h->setupCheckLogs.get().at(project.id).empty());
    // Either result is accepted here, but each has its rule: only a check that passed in full
    // clears the pending steps and records the time. Otherwise the steps stay as they were and no
    // time is set.
    if (state.result->allPassed()) {
        EXPECT_TRUE(checked.pendingSetup.empty());
        EXPECT_TRUE(checked.lastCheckedAt);
    } else {
        EXPECT_EQ(checked.pendingSetup, project.pendingSetup);
        EXPECT_FALSE(checked.lastCheckedAt);
    }
}

TEST(AppModelSetupTest, AnEmbeddedSparkleTooOldKeepsTheAppFromBeingReady) {
    ModelHarness h;
    const auto copy = h.copySampleProject("Studio");
    auto project = h.makeProject("Studio", copy / "Studio.xcworkspace");
    // In a workspace the container and the project file are different paths, so both have to be
    // given.
    project.containerKind = ContainerKind::workspace;
    project.projectFilePath = (copy / "Studio" / "Studio.xcodeproj").string();
    project.bundleIdentifier = "com.example.Studio";
    project.readiness = Readiness::needsSetup();
    project.sparkleVersion = "2.3.2";
    project.uploadFolder = "https://updates.example.com/studio/";
    project.pendingSetup = {PendingSetupItem::setupCheck};
    // Everything else is in place: the key is found, so only Sparkle's age stands between the app and a release.
    replaceInFile(copy / "Studio" / "Studio" / "Info.plist", "pQzMvW3nR8sYk2TfB6cL0aJdH5xUe9oG1iNqVtZrEw4=",
                  h->env.keyStore->createKey("com.example.Studio"));
    h.run(h->saveProject(project));

    // The card names the versions instead of promising that Set Up adds Sparkle.
    const auto card = h->readinessProblem(project);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, "Studio needs Sparkle setup");
    EXPECT_EQ(card->message,
              "Sparkle 2.3.2 is older than 2.4. Set Up shows the steps left, then Quillmark checks the setup once.");
    EXPECT_EQ(card->mainAction, Problem::Action::setUp);
    // 2.4 itself is new enough, and an unknown version can't be called too old. Both get the
    // general message rather than the one that names versions.
    for (const auto& version : {std::optional<std::string>("2.4"), std::optional<std::string>()}) {
        auto other = project;
        other.sparkleVersion = version;
        EXPECT_EQ(h->readinessProblem(other)->message,
                  "Set Up adds Sparkle, an update key, and the update address in one step.");
    }

    h.run(h->runSetupCheck(project.id));
    const auto checked = *h.store().loadProject(project.id);
    // The key is bound even though the check doesn't pass. The old Sparkle version holds back
    // readiness and keeps the pending steps, but not the binding.
    ASSERT_TRUE(checked.sparkle);
    EXPECT_EQ(checked.sparkle->account, "com.example.Studio");
    EXPECT_EQ(checked.readiness, Readiness::needsSetup());
    EXPECT_EQ(checked.pendingSetup, project.pendingSetup);
    const auto state = h->setupChecks.get().at(project.id);
    ASSERT_EQ(state.kind, SetupCheckState::Kind::finished);
    ASSERT_TRUE(state.result);
    EXPECT_FALSE(state.result->allPassed());
}

TEST(AppModelSetupTest, APassingCheckLeavesAnOwedKeyBackupOwed) {
    struct Case {
        KeyBackupState backup;
        std::vector<PendingSetupItem> pending;
        std::vector<PendingSetupItem> after;
    };
    // A passing check removes the setup check and the updater hookup from the list. The key backup
    // stays only while its state is pending: three steps shrink to just keyBackup in the first
    // case, while a dismissed backup leaves none.
    const std::vector<Case> cases = {
        {KeyBackupState::pending(),
         {PendingSetupItem::keyBackup, PendingSetupItem::updaterHookup, PendingSetupItem::setupCheck},
         {PendingSetupItem::keyBackup}},
        {KeyBackupState::dismissed(), {PendingSetupItem::keyBackup, PendingSetupItem::setupCheck}, {}},
        {KeyBackupState::notNeeded(), {PendingSetupItem::setupCheck}, {}},
    };
    for (const auto& c : cases) {
        // A new harness for each case, so keys and records from the one before can't affect it.
        ModelHarness h;
        auto project = sample(h, "Pebble", Readiness::needsSetup());
        const auto publicKey = h->env.keyStore->createKey("com.example.Pebble");
        replaceInFile(fs::path(project.containerPath).parent_path() / "Pebble" / "Info.plist", sampleKey, publicKey);
        project.keyBackup = c.backup;
        project.pendingSetup = c.pending;
        h.run(h->saveProject(project));

        h.run(h->runSetupCheck(project.id));
        const auto state = h->setupChecks.get().at(project.id);
        // The expectations below hold only for a check that passed, so the test stops here if it
        // didn't.
        ASSERT_TRUE(state.result && state.result->allPassed());
        const auto checked = *h.store().loadProject(project.id);
        EXPECT_EQ(checked.pendingSetup, c.after);
        // The check reads the backup state to decide what is still owed, but must not change it.
        EXPECT_EQ(checked.keyBackup, c.backup);
        EXPECT_TRUE(checked.readiness.isReady());
    }
}

TEST(AppModelSetupTest, TheSetupCheckKeepsAnUploadFolderAndPassesOverAnUnknownKey) {
    {
        ModelHarness h;
        auto project = sample(h, "Pebble", Readiness::needsSetup());
        const auto publicKey = h->env.keyStore->createKey("com.example.Pebble");
        replaceInFile(fs::path(project.containerPath).parent_path() / "Pebble" / "Info.plist", sampleKey, publicKey);
        // Set before the check, so the address found in the project must not replace it.
        project.uploadFolder = "https://mine.example.com/pebble/";
        h.run(h->saveProject(project));
        h.run(h->runSetupCheck(project.id));
        const auto checked = *h.store().loadProject(project.id);
        EXPECT_TRUE(checked.sparkle);
        EXPECT_EQ(checked.uploadFolder, "https://mine.example.com/pebble/");
    }
    {
        ModelHarness h;
        const auto project = sample(h, "Pebble", Readiness::needsSetup());
        h.run(h->runSetupCheck(project.id)); // the sample's own key is in no key store here
        const auto checked = *h.store().loadProject(project.id);
        // Without a known key nothing is taken over from the project: no binding, no upload
        // folder, and the app still needs setup.
        EXPECT_FALSE(checked.sparkle);
        EXPECT_FALSE(checked.uploadFolder);
        EXPECT_EQ(checked.readiness, Readiness::needsSetup());
    }
}

TEST(AppModelSetupTest, AddingTheUpdaterFileAsksForTheRemainingSteps) {
    ModelHarness h;
    auto project = sample(h, "Pebble");
    h.run(h->addUpdaterFile(project.id)); // no upload location: nothing at all
    EXPECT_TRUE(h.store().loadProject(project.id)->pendingSetup.empty());

    project.uploadFolder = "https://updates.example.com/pebble/";
    h.run(h->saveProject(project));
    lockByUpload(h, project);
    EXPECT_THROW(h.run(h->addUpdaterFile(project.id)), ReleaseLock);
    // With the lock still in place the calls below would throw as well.
    h->hostUploads.set({});

    // Planted so the test can see that asking for new steps also drops the state of an earlier
    // check.
    h->setupChecks.mutate([&](auto& all) { all[project.id] = SetupCheckState::running(); });
    // Pebble already has its updater file: nothing is written, the steps are still asked for, once each.
    h.run(h->addUpdaterFile(project.id));
    h.run(h->addUpdaterFile(project.id));
    EXPECT_EQ(h.store().loadProject(project.id)->pendingSetup,
              (std::vector<PendingSetupItem>{PendingSetupItem::updaterHookup, PendingSetupItem::setupCheck}));
    EXPECT_FALSE(h->setupChecks.get().contains(project.id));
    // Backups go with written files, and here no file was changed.
    EXPECT_TRUE(reasons(h, project.id).empty());
}

TEST(AppModelSetupTest, TheSandboxFixIsPlannedAppliedAndRechecked) {
    ModelHarness h;
    const auto inkwell = sample(h, "Inkwell", Readiness::needsSetup());
    // The recheck reads the project's settings and raises the problem itself; nothing was put into
    // attention beforehand.
    h.run(h->recheckSandbox(inkwell));
    ASSERT_TRUE(h->attention.get().contains(inkwell.id));
    EXPECT_EQ(h->attention.get().at(inkwell.id).kind, Problem::Kind::sandboxSettings);

    lockByUpload(h, inkwell);
    EXPECT_THROW(h.run(h->planSandboxFix(inkwell.id, std::nullopt)), ReleaseLock);
    h->hostUploads.set({});
    // Caught by hand because an unknown app and a locked one throw the same type, and only the
    // text tells them apart.
    try {
        h.run(h->planSandboxFix(Uuid::random(), std::nullopt));
        ADD_FAILURE() << "planned for no app";
    } catch (const ReleaseLock& lock) {
        EXPECT_EQ(std::string(lock.what()), "Quillmark can't find this app anymore.");
    }

    const auto plan = h.run(h->planSandboxFix(inkwell.id, std::nullopt));
    EXPECT_FALSE(plan.changes.empty());
    // Applying takes the plan made just above, stores a backup under its own reason and clears the
    // sandbox problem. The recheck that follows confirms that the files really changed, as it
    // would raise the problem again otherwise.
    h.run(h->applySandboxFix(plan, inkwell.id, std::nullopt));
    EXPECT_FALSE(h->attention.get().contains(inkwell.id));
    EXPECT_EQ(reasons(h, inkwell.id), (std::vector<std::string>{"Fix Sandbox Settings"}));
    h.run(h->recheckSandbox(inkwell));
    EXPECT_FALSE(h->attention.get().contains(inkwell.id));

    // A project that can't be read leaves the attention as it was.
    Problem other;
    other.kind = Problem::Kind::keyMissing;
    h->attention.mutate([&](auto& all) { all[inkwell.id] = other; });
    auto missing = inkwell;
    missing.containerPath = (h.root() / "Gone.xcodeproj").string();
    h.run(h->recheckSandbox(missing));
    EXPECT_EQ(h->attention.get().at(inkwell.id), other);
    // A fix keeps problems of other kinds.
    h.run(h->applySandboxFix(SetupPlan::empty(SetupPlanner::placeholderLocation()), inkwell.id, std::nullopt));
    EXPECT_EQ(h->attention.get().at(inkwell.id), other);
}

TEST(AppModelSetupTest, UndoingABackupRestoresFilesAndSetupState) {
    struct Case {
        std::string reason;
        Readiness readiness;
        std::vector<PendingSetupItem> pending;
    };
    // The reason stored with a backup decides which setup state comes back. From three pending
    // steps, undoing "Set Up" leaves none and asks for setup again, undoing "Add Check for
    // Updates" drops only updaterHookup, and undoing the sandbox fix keeps all three.
    const std::vector<Case> cases{
        {"Set Up", Readiness::needsSetup(), {}},
        {"Add Check for Updates", Readiness::ready(), {PendingSetupItem::keyBackup, PendingSetupItem::setupCheck}},
        {"Fix Sandbox Settings",
         Readiness::ready(),
         {PendingSetupItem::keyBackup, PendingSetupItem::updaterHookup, PendingSetupItem::setupCheck}},
    };
    for (const auto& c : cases) {
        ModelHarness h;
        auto project = h.makeProject("Pebble", h.root() / "Pebble.xcodeproj");
        project.pendingSetup = {PendingSetupItem::keyBackup, PendingSetupItem::updaterHookup,
                                PendingSetupItem::setupCheck};
        h.run(h->saveProject(project));
        const auto file = h.root() / "Info.plist";
        files::writeAtomically(file, "before");
        auto plan = SetupPlan::empty(SetupPlanner::placeholderLocation());
        // The plan holds the new text and the text now on disk. Applying it writes "after" and
        // returns the backup that undoBackup needs.
        plan.files[file.string()] = "after";
        plan.originals[file.string()] = "before";
        const auto backup = ProjectWriter(BackupManager(h.store().backupsFolder(project.id))).apply(plan, c.reason);

        ReleaseJob job(Uuid::random(), project.id, "1.4", "57", "", std::nullopt, std::nullopt, ArchiveFormat::zip,
                       true, Timestamp{});
        // Putting the job into the model's list is enough to lock the project; the engine never
        // sees it.
        h->jobs.mutate([&](auto& all) { all[job.id] = job; });
        EXPECT_THROW(h.run(h->undoBackup(backup, project.id)), ReleaseLock) << c.reason;
        // The refusal has to come before any file is restored, so the new text must still be
        // there.
        EXPECT_EQ(files::read(file), "after") << c.reason;
        h->jobs.set({});

        h.run(h->undoBackup(backup, project.id));
        EXPECT_EQ(files::read(file), "before") << c.reason;
        const auto stored = *h.store().loadProject(project.id);
        EXPECT_EQ(stored.readiness, c.readiness) << c.reason;
        EXPECT_EQ(stored.pendingSetup, c.pending) << c.reason;
    }
}

TEST(AppModelSetupTest, ContinuingARelease) {
    ModelHarness h;
    auto project = h.makeProject("Pebble", h.root() / "Pebble.xcodeproj");
    h.run(h->saveProject(project));
    ReleaseJob job(Uuid::random(), project.id, "1.4", "57", "", std::nullopt, std::nullopt, ArchiveFormat::zip, true,
                   Timestamp{});
    h.run(h->continueRelease(job)); // the engine doesn't know the job: its refusal is shown
    // The choice to skip the updater check is saved although the engine then refuses the job, so
    // it isn't lost with the failed attempt.
    EXPECT_EQ(h.store().loadProject(project.id)->updaterCheckDismissed, true);
    ASSERT_EQ(h.alerts.alerts.size(), 1u);
    EXPECT_EQ(h.alerts.alerts.front().informativeText, "That release no longer exists.");
}

// A press carries the job as it was when the card was drawn, so it may be out of date once it
// reaches the model. Only a press that matches the current stop may continue the release. Both
// ways to get this wrong are tried: several presses at once, and one that comes after the release
// has moved to its next stop.
TEST(AppModelSetupTest, AContinueGoesOnceAndNeverPastAStopTheUserHasNotSeen) {
    struct Case {
        const char* name;
        bool latePress; ///< the second press reaches the model once the release has stopped again
    };
    for (const Case& c : {Case{"three presses at once", false}, Case{"a press arriving after the next stop", true}}) {
        ModelHarness h;
        auto stages = std::make_shared<fakes::ScriptedStageServices>();
        // Replaced before the release starts, so the job runs on the scripted stages whose calls
        // are counted below.
        h->env.engine = std::make_shared<ReleaseEngine>(*stages, *h->env.store, EngineTiming::standard(), *h.clock);
        h->env.stages = stages;
        const auto project = placedProject(h, "Pebble", "https://updates.example.com/pebble/");
        // The release stops at the updater check, and once continued at a stop of its own.
        stages->failNext(fakes::StageOp::preflight,
                         StageFailure(StageFailure::Kind::needsUserAction, Problems::updaterNotStarted("Pebble")));
        // The two failures are used up in order: the start meets the first, and the continued
        // release meets this one. A further continue would find no failure waiting and run past
        // the stop.
        stages->failNext(fakes::StageOp::preflight,
                         StageFailure(StageFailure::Kind::needsUserAction, Problems::keychainDenied()));
        h.run(h->startRelease(project.id, "1.1", std::nullopt, "", std::nullopt));
        const Uuid jobID = *h->screens.get().at(project.id).jobID();
        // Kept as a snapshot of the first stop and reused for each press, even after the release
        // has moved on.
        const ReleaseJob stopped = continuedJobAtRest(h, jobID);
        ASSERT_TRUE(stopped.currentProblem()) << c.name;
        ASSERT_EQ(stopped.currentProblem()->secondaryAction, Problem::Action::continueRelease) << c.name;

        // Each press carries the job as the card showed it.
        int ended = 0;
        // Spawned without waiting, so that several presses can be under way together. Using h.run
        // would finish one before the next begins. The counter tells when they have all ended.
        const auto press = [&] {
            std::ignore = spawn<void>(h.queue, h->continueRelease(stopped), [&ended](TaskOutcome<void>) { ++ended; });
        };
        if (c.latePress) {
            press();
            ASSERT_TRUE(h.runUntil([&] { return ended == 1; })) << c.name;
            // The release must already be waiting at the second stop, or the next press wouldn't
            // be a late one.
            ASSERT_TRUE(continuedJobAtRest(h, jobID).isWaitingOnUser()) << c.name;
            press();
            ASSERT_TRUE(h.runUntil([&] { return ended == 2; })) << c.name;
        } else {
            press();
            press();
            press();
            ASSERT_TRUE(h.runUntil([&] { return ended == 3; })) << c.name;
        }
        const ReleaseJob job = continuedJobAtRest(h, jobID);
        ASSERT_TRUE(job.currentProblem()) << c.name << ": the release went past the stop";
        EXPECT_EQ(job.currentProblem()->title, Problems::keychainDenied().title) << c.name;
        // One call from the start and one from the single continue that counted. A third would
        // mean that another press got through.
        EXPECT_EQ(stages->calls(fakes::StageOp::preflight), 2) << c.name;
        // The mark that guards against double presses has to be taken off again, or later stops of
        // this job could not be continued.
        EXPECT_TRUE(h->continuingJobs.get().empty()) << c.name;
        // Surplus presses are dropped silently; the user gets no error for pressing twice.
        EXPECT_TRUE(h.alerts.alerts.empty()) << c.name;
        EXPECT_EQ(h.store().loadProject(project.id)->updaterCheckDismissed, true) << c.name;
    }
}

} // namespace
} // namespace qm::testing
