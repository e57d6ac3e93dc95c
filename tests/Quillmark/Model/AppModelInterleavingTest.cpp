// Two operations of the model meeting on the main queue: one waits off the main thread (held by the test) while
// the other runs to its end, then the first goes on.
#include "InterleavingFixtures.hpp"
#include "OperationFixtures.hpp"
#include "UploadFixtures.hpp"

#include "Platform/Crypto/Base64.hpp"
#include "Platform/Crypto/Random.hpp"
#include "SparkleSigning/SparkleTools.hpp"

#include <gtest/gtest.h>
#include <tuple>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

/// Runs a task of the model up to its first wait off the main thread and gives a slot for its outcome.
std::shared_ptr<std::optional<TaskOutcome<void>>> startHeld(ModelHarness& h, Task<void> task) {
    // The slot is shared with the callback, which may run long after this function has returned.
    // It stays empty until the task ends, so has_value() tells whether the operation is done, and
    // the TaskOutcome inside tells how.
    auto outcome = std::make_shared<std::optional<TaskOutcome<void>>>();
    std::ignore =
        spawn<void>(h.queue, std::move(task), [outcome](TaskOutcome<void> done) { outcome->emplace(std::move(done)); });
    // Returns once the main queue has nothing ready, even though the task is still held on a
    // worker. Callers then wait on the gate to be sure the worker has got there.
    h.queue.runUntilIdle();
    return outcome;
}

/// Runs the main queue until no task waits for a worker any more.
void settle(ModelHarness& h) {
    // A failed ASSERT leaves only this helper; the calling test goes on, with the failure
    // recorded.
    ASSERT_TRUE(runUntilSettled(h.queue));
}

TEST(AppModelInterleavingTest, AStartedJobKeepsTheNewerStateItsEventsBroughtMeanwhile) {
    ModelHarness h;
    ScriptedEngine engine(h);
    auto project = h.makeProject("Tally", h.root() / "Tally.xcodeproj");
    h.run(h->saveProject(project));
    h.run(h->load()); // the event task waits on the engine's stream

    auto started = std::make_shared<std::optional<TaskOutcome<void>>>();
    // Spawned and not run to its end, because the test has to step in between the engine's answer
    // and the model taking it.
    std::ignore = spawn<void>(h.queue, h->startRelease(project.id, "1.0", "1", "", std::nullopt),
                              [started](TaskOutcome<void> done) { started->emplace(std::move(done)); });
    h.queue.runPending(); // asks the engine, off the main thread
    // The gate is entered only once the engine has been asked, so from here on the answer is on
    // its way.
    ASSERT_TRUE(engine.gates[0]->waitUntilEntered());
    // The main thread is busy: the event task's wake-up for the new job and the engine's answer both wait.
    ASSERT_TRUE(h.queue.waitUntilPending(2));
    // The engine knows the job before the model has handled the answer. This copy with an overlay
    // is therefore newer than the job in that answer.
    ReleaseJob stopped = *h.env().engine->activeJob(project.id);
    Problem problem;
    problem.title = "The project has changes that aren't committed";
    stopped.overlay = JobOverlay::needsUserAction(problem);
    // Sent while the older answer still waits in the queue, so the model gets both in the same
    // run.
    h.env().engine->events().send(EngineEvent::jobChanged(stopped)); // preflight stopped for the user

    ASSERT_TRUE(h.runUntil([&] { return started->has_value(); }));
    (*started)->value();
    // The comparison covers the overlay. Had the start's answer overwritten the event's job, the
    // overlay would be lost and the job would look busy.
    EXPECT_EQ(h->jobs.get().at(stopped.id), stopped);
    EXPECT_EQ(h->screen(project.id), ProjectScreen::progress(stopped.id));
    EXPECT_FALSE(h->busyJob(project.id)) << "the ring would spin for good";
    EXPECT_FALSE(h->settingsLock(project.id));
    // Whatever the start held of the harness's activity must be given back once the job waits for
    // the user.
    EXPECT_EQ(h.activity->held, 0);
}

/// The model's tool runner and update-key store behind holds, and the sample project Pebble copied in.
struct WaitingWorld {
    WaitingWorld() {
        privateTrashHome();
        // The harness is built before this body runs, so its own runner and key store exist and
        // can be wrapped. The model reaches the wrappers through env, while the members here let a
        // test arm them.
        runner = std::make_shared<HeldToolRunner>(h->env.runner);
        h->env.runner = runner;
        keys = std::make_shared<HeldKeyStore>(h->env.keyStore);
        h->env.keyStore = keys;
        folder = h.copySampleProject("Pebble");
    }
    // Gives an unsaved project. Its bundle identifier is the account name that bind() and
    // unboundPebble() create their key under.
    Project pebble() {
        auto project = h.makeProject("Pebble", folder / "Pebble.xcodeproj");
        project.bundleIdentifier = "com.example.Pebble";
        return project;
    }
    /// Binds the project to a new key of the key store.
    void bind(Project& project) {
        // Changes only the caller's copy, which still has to be saved.
        const auto publicKey = keys->createKey("com.example.Pebble");
        project.sparkle = SparkleBinding{"com.example.Pebble", publicKey, SparkleBinding::fingerprintOf(publicKey)};
    }
    /// A project still to set up whose Info.plist names a key the key store holds: a setup check binds it.
    Project unboundPebble() {
        auto project = pebble();
        project.readiness = Readiness::needsSetup();
        const auto publicKey = keys->createKey("com.example.Pebble");
        const auto plist = folder / "Pebble" / "Info.plist";
        auto text = files::read(plist);
        // Swaps the sample's public key in Info.plist for the one just created, so that the file
        // and the key store agree. The project's own sparkle binding stays empty, which leaves the
        // check something to find.
        const auto at = text.find(sampleKey);
        EXPECT_NE(at, std::string::npos);
        text.replace(at, std::string(sampleKey).size(), publicKey);
        files::writeAtomically(plist, text);
        return project;
    }
    /// unboundPebble() uploading to R2 under the key OLDKEY, stored.
    Project storedUnboundPebbleOnR2() {
        auto project = unboundPebble();
        project.uploadFolder = "https://dl.example.com/pebble/";
        project.r2 = R2UploadSettings{"0123456789abcdef0123456789abcdef", "releases", "OLDKEY", false};
        // The secret comes first and the key ID second. Saving it under OLDKEY lets a test see
        // whether it is dropped when the project moves to another key.
        h->env.r2Secrets->save("old-secret", "OLDKEY");
        h.run(h->saveProject(project));
        return project;
    }
    fs::path backupFile() const { return h.root() / "Pebble Update Key Backup.txt"; }

    ModelHarness h;
    std::shared_ptr<HeldToolRunner> runner;
    std::shared_ptr<HeldKeyStore> keys;
    fs::path folder;
};

/// An operation that saves the project after waiting for something outside the model.
struct WaitingOperation {
    // Names the case in the trace of a failed check.
    std::string name;
    /// Makes the project as the operation needs it (it is stored afterwards).
    std::function<Project(WaitingWorld&)> project;
    /// Arms the hold the operation will wait in.
    std::function<std::shared_ptr<fakes::Gate>(WaitingWorld&)> hold;
    // Only creates the task; startHeld() is what sets it going. The world is passed in, as with
    // the other functions here, because each run of a case builds a new one.
    std::function<Task<void>(WaitingWorld&, const Project&)> start;
    /// Whether a stored record carries the operation's own change.
    std::function<bool(WaitingWorld&, const Project&)> madeItsChange;
};

// Lists the operations with the place where each one waits: those that run a tool are held in the
// runner, those that save or restore a key in the key store. A new entry needs a hold the
// operation really reaches, or the test stops at its gate.
std::vector<WaitingOperation> waitingOperations() {
    const auto runnerHold = [](WaitingWorld& w) { return w.runner->holdNext(); };
    const auto keyStoreHold = [](WaitingWorld& w) { return w.keys->holdNext(); };
    return {
        {"a setup check", [](WaitingWorld& w) { return w.unboundPebble(); }, runnerHold,
         [](WaitingWorld& w, const Project& p) { return w.h->runSetupCheck(p.id); },
         [](WaitingWorld&, const Project& stored) {
             // unboundPebble() has no binding, so one found here can only come from the check.
             return stored.sparkle && stored.sparkle->account == "com.example.Pebble";
         }},
        {"adding the updater file",
         [](WaitingWorld& w) {
             auto project = w.pebble();
             project.uploadFolder = "https://updates.example.com/pebble/";
             return project;
         },
         runnerHold, [](WaitingWorld& w, const Project& p) { return w.h->addUpdaterFile(p.id); },
         [](WaitingWorld&, const Project& stored) {
             // Counting to exactly one also catches the item being added twice.
             return std::count(stored.pendingSetup.begin(), stored.pendingSetup.end(),
                               PendingSetupItem::updaterHookup) == 1;
         }},
        {"saving the key backup",
         [](WaitingWorld& w) {
             auto project = w.pebble();
             w.bind(project);
             project.keyBackup = KeyBackupState::pending();
             // The step is pending beforehand, so an empty list afterwards proves that the
             // operation removed it.
             project.pendingSetup = {PendingSetupItem::keyBackup};
             return project;
         },
         keyStoreHold, [](WaitingWorld& w, const Project& p) { return w.h->saveKeyBackup(p.id, w.backupFile()); },
         [](WaitingWorld&, const Project& stored) {
             return stored.keyBackup.kind == KeyBackupState::Case::saved && stored.pendingSetup.empty();
         }},
        {"restoring the key backup",
         [](WaitingWorld& w) {
             auto project = w.pebble();
             w.bind(project);
             // The test calls this function before it arms the hold, so this export passes through
             // and the restore is the call that gets held.
             w.keys->exportBackup(project.sparkle->account, w.backupFile());
             project.keyBackup = KeyBackupState::pending();
             project.pendingSetup = {PendingSetupItem::keyBackup};
             return project;
         },
         keyStoreHold, [](WaitingWorld& w, const Project& p) { return w.h->restoreKeyBackup(p.id, w.backupFile()); },
         [](WaitingWorld&, const Project& stored) {
             return stored.keyBackup.kind == KeyBackupState::Case::saved && stored.pendingSetup.empty();
         }},
        {"locating the moved project",
         [](WaitingWorld& w) {
             auto project = w.pebble();
             // Nothing is created at this path. It only has to differ from the real folder, so
             // that locating the project changes the record.
             project.containerPath = (w.h.root() / "Old place" / "Pebble.xcodeproj").string();
             return project;
         },
         runnerHold,
         [](WaitingWorld& w, const Project& p) { return w.h->locateProject(p.id, w.folder / "Pebble.xcodeproj"); },
         [](WaitingWorld& w, const Project& stored) {
             return stored.containerPath == (w.folder / "Pebble.xcodeproj").string();
         }},
    };
}

// Runs each operation twice, in a new world each time: once with the app removed during the wait
// and once with it renamed. An operation that wrote back the whole record it had read before
// waiting would bring the app back in the first run and undo the new name in the second.
TEST(AppModelInterleavingTest, AnOperationThatWaitedSavesOnlyItsOwnChangeAndNothingForARemovedApp) {
    for (const auto& operation : waitingOperations()) {
        SCOPED_TRACE(operation.name);
        {
            SCOPED_TRACE("the app is removed meanwhile");
            WaitingWorld w;
            const Project project = operation.project(w);
            w.h.run(w.h->saveProject(project));
            // Armed after the project is saved and before the operation starts, so the operation's
            // own call is the one that waits.
            const auto hold = operation.hold(w);
            const auto done = startHeld(w.h, operation.start(w, project));
            ASSERT_TRUE(hold->waitUntilEntered());
            w.h.run(w.h->removeProject(*w.h->project(project.id)));
            hold->release();
            ASSERT_TRUE(w.h.runUntil([&] { return done->has_value(); }));
            // Finding the app gone isn't an error: the operation ends without throwing.
            EXPECT_TRUE((*done)->hasValue());
            EXPECT_FALSE(w.h->project(project.id)) << "back in the sidebar";
            EXPECT_FALSE(w.h.store().loadProject(project.id)) << "back on disk";
            EXPECT_FALSE(fs::exists(w.h.store().projectFolder(project.id)));
        }
        {
            SCOPED_TRACE("the app is renamed meanwhile");
            WaitingWorld w;
            const Project project = operation.project(w);
            w.h.run(w.h->saveProject(project));
            const auto hold = operation.hold(w);
            const auto done = startHeld(w.h, operation.start(w, project));
            ASSERT_TRUE(hold->waitUntilEntered());
            // The name is a field that none of these operations is meant to change, so losing it
            // shows that an older copy was saved whole.
            w.h.run(w.h->renameProject("Pebble Pro", project.id));
            hold->release();
            ASSERT_TRUE(w.h.runUntil([&] { return done->has_value(); }));
            EXPECT_TRUE((*done)->hasValue());
            settle(w.h); // saves the operation started without waiting for them
            const auto stored = w.h.store().loadProject(project.id);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->name, "Pebble Pro");
            EXPECT_TRUE(operation.madeItsChange(w, *stored));
            // The model and the store must end up with the same record, not just each with the
            // right name.
            EXPECT_EQ(w.h->project(project.id), stored);
        }
    }
}

TEST(AppModelInterleavingTest, ASetupCheckKeepsTheUploadKeyChosenWhileItRan) {
    WaitingWorld w;
    const Project project = w.storedUnboundPebbleOnR2();

    const auto hold = w.runner->holdNext();
    const auto done = startHeld(w.h, w.h->runSetupCheck(project.id));
    ASSERT_TRUE(hold->waitUntilEntered());
    // Taken while the check is held, as a settings sheet would take it, so this copy has no
    // binding yet.
    Project edited = *w.h->project(project.id);
    edited.r2->keyID = "NEWKEY";
    // Stores the secret under NEWKEY and drops the one under OLDKEY. If the check then saved its
    // earlier copy, the project would name a key whose secret is gone.
    w.h.run(w.h->saveUploadSettings(edited, AppModel::NewR2Secret{"new-secret", "NEWKEY"}));
    EXPECT_FALSE(w.h->env.r2Secrets->exists("OLDKEY")) << "no app uses the old key any more";
    hold->release();
    ASSERT_TRUE(w.h.runUntil([&] { return done->has_value(); }));

    const auto stored = *w.h.store().loadProject(project.id);
    ASSERT_TRUE(stored.r2);
    EXPECT_EQ(stored.r2->keyID, "NEWKEY");
    // Reading through the stored key ID ties the two together: the record must name a key that
    // still has its secret.
    EXPECT_EQ(w.h->env.r2Secrets->read(stored.r2->keyID), "new-secret") << "every upload would fail";
    EXPECT_TRUE(stored.sparkle) << "the check's own finding is kept too";
    EXPECT_EQ(w.h->project(project.id), stored);
}

TEST(AppModelInterleavingTest, UploadSettingsSavedOverTheSetupChecksSaveKeepBothChanges) {
    // App Settings takes the project while the check's save is on its way: the check's finding must survive the
    // sheet's Save, and the sheet's key the check's save, whichever lands first.
    WaitingWorld w;
    const Project project = w.storedUnboundPebbleOnR2();

    const auto hold = w.runner->holdNext();
    const auto done = startHeld(w.h, w.h->runSetupCheck(project.id));
    ASSERT_TRUE(hold->waitUntilEntered());
    hold->release();
    // Stops as soon as the check reports itself finished, which happens before its save has
    // landed. Waiting for done instead would miss the moment this test is about.
    ASSERT_TRUE(w.h.runUntil([&] {
        const auto checks = w.h->setupChecks.get();
        return checks.contains(project.id) && checks.at(project.id).kind == SetupCheckState::Kind::finished;
    })); // its save started
    Project edited = *w.h->project(project.id);
    // Guards the order the test relies on: with the binding already in this copy, the sheet's save
    // could not show whether it erases the finding.
    ASSERT_FALSE(edited.sparkle) << "the check's save landed before the sheet took the project";
    edited.r2->keyID = "NEWKEY";
    w.h.run(w.h->saveUploadSettings(edited, AppModel::NewR2Secret{"new-secret", "NEWKEY"}));
    ASSERT_TRUE(w.h.runUntil([&] { return done->has_value(); }));
    // Saves may still be on their way after the check has ended, and the store is read next.
    settle(w.h);

    const auto stored = *w.h.store().loadProject(project.id);
    ASSERT_TRUE(stored.r2);
    EXPECT_EQ(stored.r2->keyID, "NEWKEY") << "the sheet's Save was undone";
    EXPECT_TRUE(stored.sparkle) << "the check's finding was undone";
    EXPECT_EQ(w.h->project(project.id), stored);
}

TEST(AppModelInterleavingTest, StagingAFeedAgainLeavesTheUploadRunningUnderItsKeyAlone) {
    privateTrashHome();
    UploadWorld w;
    ModelHarness& h = w.h;
    const Project project = w.addProject("Sample");
    const StagedFeed first = h.run(h->stageFeedUpdate(project.id, std::nullopt));
    const Uuid key = project.id; // no release is live yet: the feed goes up under the project

    // Set before the upload starts, so that its first put is the one that waits.
    w.r2->holdNext = true;
    const auto done = startHeld(h, h->uploadStagedFeed(project.id, first));
    ASSERT_TRUE(w.r2->gate.waitUntilEntered());
    // Lets the model take in everything the upload has reported so far; otherwise the snapshot
    // below could change by itself.
    h.queue.runUntilIdle();
    const HostUploadState running = *w.entry(key);

    h.clock->advance(std::chrono::seconds(1)); // a folder of its own
    const StagedFeed second = h.run(h->stageFeedUpdate(project.id, std::nullopt));
    // Staging again must leave the running upload's entry as it was, although both belong to the
    // same key.
    EXPECT_EQ(w.entry(key), running);
    EXPECT_TRUE(h->isUploading(project.id));
    EXPECT_EQ(h->settingsLock(project.id), "Sample is uploading. Its settings can't change until the upload finishes.");
    // The removal is turned down without an exception, so only the project still being there shows
    // it.
    h.run(h->removeProject(project));
    EXPECT_TRUE(h->project(project.id)) << "removed mid-upload";
    // This returns without throwing as well. The one put counted below is the held one of the
    // first upload.
    h.run(h->uploadStagedFeed(project.id, second));
    EXPECT_EQ(w.r2->puts().size(), 1u) << "a second upload started at once";

    w.r2->gate.release();
    ASSERT_TRUE(w.runAdvancing([&] { return done->has_value(); }));
    // The entry must still be that of the first upload, or its end would have nowhere to be
    // recorded.
    EXPECT_TRUE(w.entry(key)->finished) << "the first upload's result was lost";
}

TEST(AppModelInterleavingTest, AStagedReleaseIsNotCancelledWhileItUploadsOrIsChecked) {
    privateTrashHome();
    UploadWorld w;
    ModelHarness& h = w.h;
    // Wraps the fetcher before anything is uploaded, so the check that follows an upload can be
    // held too.
    const auto fetcher = std::make_shared<HeldFetcher>(h->env.fetcher);
    h->env.fetcher = fetcher;
    const Project project = w.addProject("Sample");
    const Release release = w.stageRelease(project, "1.0", "10");
    // Gives the refusal's sentence, or an empty string if the cancel went through, in which case
    // the comparisons below fail.
    const auto cancelRefusal = [&]() -> std::string {
        try {
            h.run(h->cancelStagedRelease(release));
        } catch (const ReleaseLock& lock) {
            return lock.what();
        }
        return "";
    };

    w.r2->holdNext = true;
    const auto done = startHeld(h, h->uploadRelease(project.id, release.id, false));
    ASSERT_TRUE(w.r2->gate.waitUntilEntered());
    EXPECT_EQ(cancelRefusal(), "Sample 1.0 is uploading. It can't be cancelled until the upload finishes.");
    // A refused cancel must not have deleted anything before it was refused.
    EXPECT_TRUE(fs::exists(*release.stagedFolder));

    // Armed while the upload is still held. If the gate opened first, the check could fetch before
    // there was a hold to stop it.
    const auto check = fetcher->holdNext();
    w.r2->gate.release();
    // First the model has to say it is checking, then the fetch has to reach its hold. Only after
    // both is the cancel tried in the middle of a check.
    ASSERT_TRUE(h.runUntil([&] { return w.check(release.id) == UploadCheckState::checking(); }));
    ASSERT_TRUE(check->waitUntilEntered());
    EXPECT_EQ(cancelRefusal(),
              "Sample 1.0 is being checked on your host. It can't be cancelled until the check finishes.");
    EXPECT_TRUE(fs::exists(*release.stagedFolder));

    check->release();
    ASSERT_TRUE(w.runAdvancing([&] { return done->has_value(); }));
    EXPECT_EQ(w.check(release.id), UploadCheckState::live());
    // The outcome has to reach the release's own record and not only the state of the check.
    EXPECT_EQ(h->release(release.id, project.id)->uploadStatus, UploadStatus::verifiedLive);
}

TEST(AppModelInterleavingTest, AReloadNeverPutsBackARecordOlderThanTheOneTheModelHolds) {
    ModelHarness h;
    const fs::path folder = h.copySampleProject("Pebble");
    const Project project = h.makeProject("Pebble", folder / "Pebble.xcodeproj");
    h.run(h->saveProject(project));

    auto reloaded = std::make_shared<std::optional<TaskOutcome<void>>>();
    // Spawned here and not through startHeld(), whose run until idle could already deliver the
    // reload's answer. That answer has to stay in the queue while the model changes.
    std::ignore = spawn<void>(h.queue, h->reloadHistory(project.id),
                              [reloaded](TaskOutcome<void> done) { reloaded->emplace(std::move(done)); });
    h.queue.runPending();                     // reads the store off the main thread
    ASSERT_TRUE(h.queue.waitUntilPending(1)); // read, waiting for the busy main thread
    // Meanwhile the model learns the project's Sparkle version and saves it.
    h->refreshSparkleVersion(project.id);
    // The refresh sets the version in the model at once, so the record waiting in the queue is now
    // the older one.
    const auto version = h->project(project.id)->sparkleVersion;
    ASSERT_TRUE(version);

    h.queue.runPending(); // the reload's answer, read before the version was known
    EXPECT_EQ(h->project(project.id)->sparkleVersion, version) << "the older record came back";
    ASSERT_TRUE(runUntilSettled(h.queue));
    ASSERT_TRUE(reloaded->has_value());
    // Checked again after all saves have landed: the older record must not have replaced the newer
    // one in the store either.
    EXPECT_EQ(h.store().loadProject(project.id)->sparkleVersion, version);
    EXPECT_EQ(h->project(project.id)->sparkleVersion, version);
}

} // namespace
} // namespace qm::testing
