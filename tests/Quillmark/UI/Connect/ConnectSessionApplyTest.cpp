// Setting a project up with a backup, connecting it for setup by hand, and what both carry over.
#include "ConnectFixtures.hpp"

#include "ProjectIntegration/BackupManager.hpp"
#include "ProjectIntegration/ProjectWriter.hpp"
#include "Quillmark/UI/Connect/ConnectSheetState.hpp"
#include "SparkleSigning/EdSignature.hpp"

#include <map>
#include <tuple>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ConnectSession::Phase::Kind;
using Item = PendingSetupItem;

// The slash at the end matters: the tests append "appcast.xml" to it directly to get the feed's
// address.
const std::string typedFolder = "https://cdn.example.com/tally/";

/// Every regular file below the folder (the git folder aside) with its bytes.
std::map<std::string, std::string> treeContents(const fs::path& folder) {
    // Keyed by the path relative to the folder, so comparing two of these maps finds added,
    // removed and changed files alike. Empty folders don't show up in it.
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename() == ".git") {
            // Skipping the entry alone wouldn't be enough, because the iterator would still go
            // down into the folder at the next step.
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            out[fs::relative(it->path(), folder).string()] = files::read(it->path());
    }
    return out;
}

/// A claim whose settle action records what it was asked to do with the key.
std::shared_ptr<CloudflareKeyClaim> recordingClaim(ModelHarness& h, const std::string& keyID,
                                                   std::shared_ptr<std::vector<bool>> runs) {
    // The list is shared, so a test can read it even after the claim is gone. An entry of true
    // means the key was kept, false that it was discarded, and an empty list that the claim wasn't
    // settled.
    return std::make_shared<CloudflareKeyClaim>(keyID, h.queue, [runs](bool keep) -> Task<void> {
        runs->push_back(keep);
        co_return;
    });
}

R2HostingResult hosting(const std::string& folder, const std::string& keyID,
                        std::shared_ptr<CloudflareKeyClaim> claim = nullptr) {
    // The secret is made from the key ID, so KEY1 goes with "secret-of-KEY1" and a test can tell
    // whose secret was stored. Without a claim the result stands for a key the user typed.
    return R2HostingResult{folder, R2UploadSettings{"0123456789abcdef0123456789abcdef", "tally", keyID, true},
                           "secret-of-" + keyID, std::move(claim)};
}

// Starts where the sheet does once it has read a project: Tally is copied, read and found in need
// of setup. A test that passes the ID of a project it stored earlier sets that project up again.
struct TallyFixture : SessionFixture {
    explicit TallyFixture(ModelHarness& h, Uuid projectID = Uuid::random())
        : SessionFixture(h, sampleContainer(h, "Tally"), projectID) {
        read();
        EXPECT_EQ(phase().kind, Kind::needsSetup);
    }
    // The session's address is the project container itself, so its parent is the folder that
    // holds the sources.
    fs::path folder() const { return session->url.parent_path(); }
    fs::path infoPlist() const { return folder() / "Tally" / "Info.plist"; }
    fs::path projectFile() const { return folder() / "Tally.xcodeproj" / "project.pbxproj"; }
    std::vector<BackupRecord> backups() const {
        return BackupManager(h.store().backupsFolder(session->projectID)).list();
    }
};

TEST(ConnectSessionApply, WritesTheSetupWithABackupThatUndoesIt) {
    ModelHarness h;
    TallyFixture f(h);
    // Taken before the apply, as the state that undoing the backup has to bring back byte for
    // byte.
    const auto original = treeContents(f.folder());
    f.typeFolder(typedFolder);
    // Copied before the apply, so the backup is compared with what the user was shown. Reading the
    // plan needs typeFolder above, which waits for it; setting the text alone doesn't.
    const auto reviewed = *f.session->plan.get();

    ASSERT_TRUE(f.apply()) << f.session->applyError.get().value_or("");
    EXPECT_EQ(f.phase(), ConnectSession::Phase::done(f.session->projectID));
    const auto project = *f.stored();
    EXPECT_EQ(project.uploadFolder, typedFolder);
    EXPECT_TRUE(project.readiness.isReady());
    // The key is filed under the app's bundle identifier, and the binding stored with the project
    // has to name that same account.
    const auto key = h.env().keyStore->publicKey("com.example.Tally");
    ASSERT_TRUE(key);
    EXPECT_EQ(project.sparkle, (SparkleBinding{"com.example.Tally", *key, EdSignature::fingerprint(*key)}));
    EXPECT_EQ(project.keyBackup, KeyBackupState::pending());
    EXPECT_EQ(project.pendingSetup, (std::vector{Item::keyBackup, Item::updaterHookup, Item::setupCheck}));
    // All files are joined into one text, so the checks don't depend on which file the setup puts
    // the key and the feed address in.
    std::string written;
    for (const auto& [path, text] : treeContents(f.folder()))
        written += text;
    EXPECT_NE(written.find(*key), std::string::npos);
    EXPECT_NE(written.find(typedFolder + "appcast.xml"), std::string::npos);
    EXPECT_EQ(h->selectedProjectID.get(), f.session->projectID);

    // The review showed every file the setup wrote.
    std::set<std::string> reviewedFiles;
    // The comparison goes one way: each file in the backup must have been in the review, but a
    // reviewed file missing from the backup wouldn't fail here.
    for (const auto& change : reviewed.changes)
        reviewedFiles.insert(change.filePath);
    const auto backups = f.backups();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].reason, "Set Up");
    for (const auto& entry : backups[0].entries)
        EXPECT_TRUE(reviewedFiles.contains(entry.originalPath)) << entry.originalPath;

    // The writer is a new one that shares only the backups folder with the session, so the record
    // and the files kept there must be enough to undo the setup. Files the setup added have to go
    // as well, or the maps would differ.
    ProjectWriter(BackupManager(h.store().backupsFolder(f.session->projectID))).undo(backups[0]);
    EXPECT_EQ(treeContents(f.folder()), original);
}

TEST(ConnectSessionApply, WithoutAUsableFolderNothingStarts) {
    struct Case {
        std::string typed;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"", "Enter the web address of the folder you upload to."},
        {"   ", "Enter the web address of the folder you upload to."},
        {"http://cdn.example.com/tally/", "Sparkle needs an https:// address."},
        {"https://cdn.example.com/?x", "Use a plain folder address, without ? or #."},
    };
    // One session serves all rows. That works because a refused apply leaves it in need of setup,
    // ready for the next try.
    ModelHarness h;
    TallyFixture f(h);
    const auto original = treeContents(f.folder());
    for (const auto& c : cases) {
        f.session->setUploadFolderText(c.typed);
        EXPECT_FALSE(f.apply());
        EXPECT_EQ(f.session->applyError.get(), c.error) << c.typed;
        EXPECT_EQ(f.phase().kind, Kind::needsSetup);
    }
    EXPECT_EQ(treeContents(f.folder()), original);
    // No key may be left behind either, so the address has to be checked before the update key is
    // made.
    EXPECT_TRUE(h.env().keyStore->listAccounts().empty());
}

// Which key an apply ends up with, and whether its backup is owed. Only a key made by this setup
// owes one; a key found in the store is taken as it is. When the project declares a key that the
// store lacks, the apply is refused, since a new key wouldn't match the declared one.
TEST(ConnectSessionApply, SettlesTheUpdateKey) {
    struct Case {
        const char* name;
        std::function<void(ModelHarness&, TallyFixture&)> prepare;
        std::optional<std::string> error;
        KeyBackupState backup;
        std::vector<Item> pending;
    };
    // This key is written to the property list but not put in the key store, which is what the
    // last row depends on.
    const std::string otherKey = "pQzMvW3nR8sYk2TfB6cL0aJdH5xUe9oG1iNqVtZrEw4=";
    const std::vector<Case> cases = {
        {"no key anywhere: a new one, whose backup is owed",
         [](auto&, auto&) {},
         std::nullopt,
         KeyBackupState::pending(),
         {Item::keyBackup, Item::updaterHookup, Item::setupCheck}},
        {"a key under the app's name: reused, nothing owed",
         [](ModelHarness& h, auto&) { h.env().keyStore->createKey("com.example.Tally"); },
         std::nullopt,
         KeyBackupState::notNeeded(),
         {Item::updaterHookup, Item::setupCheck}},
        {"a declared key this Mac lacks",
         [&](ModelHarness&, TallyFixture& f) {
             // The new entry goes in front of an existing key, which the replacement text repeats,
             // so the list still has a value for every key.
             editFile(f.infoPlist(), "<key>NSMainNibFile</key>",
                      "<key>SUPublicEDKey</key>\n\t<string>" + otherKey + "</string>\n\t<key>NSMainNibFile</key>");
             // The fixture read the project before this edit, so the session has to read it again
             // to know of the declared key.
             f.read();
         },
         "Tally already has an update key (SUPublicEDKey), but it isn't in this Mac's Keychain. Restore it from its "
         "backup first.",
         KeyBackupState::notNeeded(),
         {}},
    };
    for (const auto& c : cases) {
        // A new harness for each row, since a key left in the store by one row would be found and
        // reused by the next.
        ModelHarness h;
        TallyFixture f(h);
        c.prepare(h, f);
        // Taken after the preparation, so the row's own edit doesn't count as a change made by the
        // apply.
        const auto original = treeContents(f.folder());
        f.session->setUploadFolderText(typedFolder);
        const bool applied = f.apply();
        EXPECT_EQ(f.session->applyError.get(), c.error) << c.name;
        // A refused apply stores no project, so the backup and pending columns have nothing to be
        // compared with in that row.
        if (!applied) {
            EXPECT_EQ(f.phase().kind, Kind::needsSetup) << c.name;
            EXPECT_EQ(treeContents(f.folder()), original) << c.name;
            EXPECT_FALSE(f.stored()) << c.name;
            continue;
        }
        const auto project = *f.stored();
        EXPECT_EQ(project.keyBackup, c.backup) << c.name;
        EXPECT_EQ(project.pendingSetup, c.pending) << c.name;
        EXPECT_EQ(project.sparkle->publicKey, h.env().keyStore->publicKey("com.example.Tally")) << c.name;
    }
}

TEST(ConnectSessionApply, RefusesAFeedAnotherAppWrites) {
    ModelHarness h;
    TallyFixture f(h);
    // The other app is given the same upload folder, so both feeds would be the same appcast.xml.
    placedProject(h, "Other", typedFolder);
    const auto original = treeContents(f.folder());
    f.session->setUploadFolderText(typedFolder);
    EXPECT_FALSE(f.apply());
    EXPECT_EQ(f.session->applyError.get(),
              "Other's feed goes to the same place. Two apps can't share a feed, or each release would replace the "
              "other's: choose another folder.");
    EXPECT_EQ(f.phase().kind, Kind::needsSetup);
    EXPECT_EQ(treeContents(f.folder()), original);

    // Connecting by hand refuses it too, and leaves the phase alone.
    EXPECT_EQ(f.connectByHand(), std::nullopt);
    EXPECT_EQ(f.phase().kind, Kind::needsSetup);
    EXPECT_FALSE(f.stored());
}

// An apply that wrote the project and then failed to store it: the retry reads the project again (it now holds
// Sparkle, the address and the key) instead of planning the same edits a second time, and the key it made is
// still new, so its backup is still asked for.
TEST(ConnectSessionApply, ARetryAfterALateFailureReadsAgainAndStillOwesTheBackup) {
    ModelHarness h;
    TallyFixture f(h);
    f.session->setUploadFolderText(typedFolder);
    // The store can't write its record while a folder stands in its place. The failure therefore
    // comes after the project's files are written, which is the late point this test needs.
    f.blockSaving();
    EXPECT_FALSE(f.apply());
    EXPECT_EQ(f.phase().kind, Kind::needsSetup);
    EXPECT_TRUE(f.session->applyError.get());
    EXPECT_EQ(f.backups().size(), 1u); // written, backed up, not connected
    EXPECT_FALSE(h->project(f.session->projectID));

    f.unblockSaving();
    // This has to be the same session: the key is now in the store and declared in the project,
    // and looks like any key found there. That it was made by this setup has to be remembered from
    // the first try.
    ASSERT_TRUE(f.apply()) << f.session->applyError.get().value_or("");
    const auto project = *f.stored();
    EXPECT_EQ(project.keyBackup, KeyBackupState::pending());
    EXPECT_EQ(project.pendingSetup, (std::vector{Item::keyBackup, Item::updaterHookup, Item::setupCheck}));
    const auto key = *h.env().keyStore->publicKey("com.example.Tally");
    EXPECT_EQ(project.sparkle->publicKey, key);
    // Planning the same edits again would leave a second copy of them, so each count has to be
    // exactly one.
    EXPECT_EQ(occurrences(f.infoPlist(), "<key>SUPublicEDKey</key>"), 1u);
    EXPECT_EQ(occurrences(f.infoPlist(), "<key>SUFeedURL</key>"), 1u);
    EXPECT_EQ(occurrences(f.projectFile(), "repositoryURL = \"https://github.com/sparkle-project/Sparkle\""), 1u);
    EXPECT_EQ(occurrences(f.folder() / "Tally" / "CheckForUpdates.swift", "AppUpdater"), 1u);
}

// The key is made before the plan is written; an apply that fails after making it leaves the key in the store,
// where the retry finds it. That key is still the one this setup made, so its backup is still asked for.
TEST(ConnectSessionApply, AKeyMadeByAFailedApplyStillOwesItsBackup) {
    ModelHarness h;
    TallyFixture f(h);
    f.session->setUploadFolderText(typedFolder);
    const auto plist = files::read(f.infoPlist());
    // Broken only now, after the fixture has read the project, so the apply doesn't stop at
    // reading. It gets as far as making the key and fails on the files.
    files::writeAtomically(f.infoPlist(), "not a property list");
    EXPECT_FALSE(f.apply());
    EXPECT_EQ(f.phase().kind, Kind::needsSetup);
    EXPECT_TRUE(f.session->applyError.get());
    EXPECT_EQ(h.env().keyStore->listAccounts(), std::vector<std::string>{"com.example.Tally"});
    // No backup is listed for the failed try, so there is nothing the user could undo by mistake.
    EXPECT_TRUE(f.backups().empty());

    // The same bytes go back, so the retry meets the project as it was first read, with only the
    // key store changed.
    files::writeAtomically(f.infoPlist(), plist);
    ASSERT_TRUE(f.apply()) << f.session->applyError.get().value_or("");
    const auto project = *f.stored();
    EXPECT_EQ(project.keyBackup, KeyBackupState::pending());
    EXPECT_EQ(project.pendingSetup, (std::vector{Item::keyBackup, Item::updaterHookup, Item::setupCheck}));
}

TEST(ConnectSessionApply, AnEmbeddedSparkleTooOldIsLeftToTheUserAndNeverCalledReady) {
    ModelHarness h;
    SessionFixture f(h, sampleContainer(h, "Studio"));
    const fs::path folder = f.session->url.parent_path();
    // The declared key is swapped for one the store holds. Otherwise the apply would be refused
    // for the missing key, and the age of the embedded Sparkle wouldn't be what decides.
    editFile(folder / "Studio" / "Studio" / "Info.plist",
             "pQzMvW3nR8sYk2TfB6cL0aJdH5xUe9oG1iNqVtZrEw4=", h.env().keyStore->createKey("com.example.Studio"));
    f.read();
    ASSERT_EQ(f.phase().kind, Kind::needsSetup);
    const auto inspection = f.session->inspection.get();
    EXPECT_EQ(connectPageFor(f.phase(), inspection), ConnectPage::byHand);
    // The test hasn't typed this: reading a project that already has a feed fills the folder in.
    EXPECT_EQ(f.session->uploadFolderText(), "https://updates.example.com/studio/");

    // Set Up pressed anyway (the sheet doesn't offer it): nothing to write, and the app stays in need of setup,
    // so Set Up by Hand follows with the step the plan can't do.
    const auto original = treeContents(folder);
    // Having nothing to write counts as success, so readiness and not the return value tells that
    // work is left.
    ASSERT_TRUE(f.apply()) << f.session->applyError.get().value_or("");
    const auto project = *f.stored();
    EXPECT_EQ(project.readiness, Readiness::needsSetup());
    EXPECT_EQ(project.sparkleVersion, "2.3.2");
    EXPECT_EQ(project.pendingSetup, std::vector{Item::setupCheck});
    EXPECT_EQ(connectFollowUp(project), ConnectFollowUp::setUpByHand);
    EXPECT_EQ(treeContents(folder), original);
    // An apply that writes no files leaves no backup behind.
    EXPECT_TRUE(BackupManager(h.store().backupsFolder(project.id)).list().empty());
}

// Connecting by hand accepts what an apply refuses: an empty or unusable address doesn't stop it,
// and the project is stored without an upload folder. Readiness stays at "needs setup" with the
// setup check pending, because the user still has to do the work.
TEST(ConnectSessionByHand, ConnectsWithoutTouchingTheProject) {
    struct Case {
        std::string typed;
        std::optional<std::string> uploadFolder;
    };
    for (const auto& c :
         std::vector<Case>{{"", std::nullopt}, {"not an address", std::nullopt}, {typedFolder, typedFolder}}) {
        ModelHarness h;
        TallyFixture f(h);
        const auto original = treeContents(f.folder());
        f.session->setUploadFolderText(c.typed);
        EXPECT_EQ(f.connectByHand(), f.session->projectID) << c.typed;
        EXPECT_EQ(f.phase(), ConnectSession::Phase::done(f.session->projectID));
        const auto project = *f.stored();
        EXPECT_EQ(project.uploadFolder, c.uploadFolder) << c.typed;
        EXPECT_EQ(project.feedURLOverride, std::nullopt);
        EXPECT_EQ(project.readiness, Readiness::needsSetup());
        EXPECT_EQ(project.pendingSetup, std::vector{Item::setupCheck});
        // No key is made on this path, so there is none to back up, and the project gets no
        // Sparkle binding.
        EXPECT_EQ(project.keyBackup, KeyBackupState::notNeeded());
        EXPECT_FALSE(project.sparkle);
        EXPECT_EQ(treeContents(f.folder()), original);
        EXPECT_TRUE(f.backups().empty());
        EXPECT_TRUE(h.env().keyStore->listAccounts().empty());
    }
}

// Runs three kinds of hosting through both ways of connecting, six runs in all. A hosting result
// counts only if its folder is the one typed; then it replaces the stored FTP settings, and
// otherwise those stay and its key is given up.
TEST(ConnectSessionHosting, SettingUpAgainCarriesTheUploadSettings) {
    struct Case {
        const char* name;
        std::optional<std::string> hostingFolder; ///< none: no hosting set up from the sheet
        bool usesHosting;
    };
    const std::vector<Case> cases = {
        {"no hosting: the stored FTP settings stay", std::nullopt, false},
        {"hosting for the typed folder replaces them", typedFolder, true},
        {"hosting for another folder is dropped", std::string("https://elsewhere.example.com/tally/"), false},
    };
    for (const bool byHand : {false, true})
        for (const auto& c : cases) {
            ModelHarness h;
            const Uuid id = Uuid::random();
            auto before = h.makeProject("Tally", h.root() / "Old.xcodeproj");
            // The record and the session share the ID, which makes this a second setup of one
            // project. Under another ID the session would find the app connected already.
            before.id = id;
            before.bundleIdentifier = "com.example.Tally";
            before.ftp = FTPUploadSettings{};
            before.ftp->server = "ftp.example.com";
            h.run(h->saveProject(before));
            TallyFixture f(h, id);
            f.session->setUploadFolderText(typedFolder);
            const auto runs = std::make_shared<std::vector<bool>>();
            if (c.hostingFolder)
                f.session->setR2Hosting(hosting(*c.hostingFolder, "KEY1", recordingClaim(h, "KEY1", runs)));

            if (byHand)
                ASSERT_TRUE(f.connectByHand()) << c.name;
            else
                ASSERT_TRUE(f.apply()) << c.name << ": " << f.session->applyError.get().value_or("");
            // The claim settles through a task on the queue, so the list of runs is complete only
            // once the queue is idle.
            h.queue.runUntilIdle();
            const auto project = *f.stored();
            EXPECT_EQ(project.r2.has_value(), c.usesHosting) << c.name;
            // The two kinds of upload settings exclude each other here: the project has to end up
            // with one of them, not both and not neither.
            EXPECT_EQ(project.ftp.has_value(), !c.usesHosting) << c.name;
            EXPECT_EQ(h.env().r2Secrets->read("KEY1"),
                      c.usesHosting ? std::optional<std::string>("secret-of-KEY1") : std::nullopt)
                << c.name;
            // The key made by the hosting survives exactly when the project took it.
            EXPECT_EQ(*runs, c.hostingFolder ? std::vector<bool>{c.usesHosting} : std::vector<bool>{}) << c.name;
        }
}

TEST(ConnectSessionHosting, AFailedSaveForgetsTheSecretItStored) {
    ModelHarness h;
    TallyFixture f(h);
    f.session->setUploadFolderText(typedFolder);
    const auto runs = std::make_shared<std::vector<bool>>();
    const auto claim = recordingClaim(h, "KEY1", runs);
    f.session->setR2Hosting(hosting(typedFolder, "KEY1", claim));
    f.blockSaving();
    EXPECT_FALSE(f.apply());
    h.queue.runUntilIdle();
    // The secret is tied to a project that wasn't stored, so it mustn't stay behind in the secret
    // store.
    EXPECT_EQ(h.env().r2Secrets->read("KEY1"), std::nullopt);
    // The claim is given back unsettled: the user may still try again with it.
    EXPECT_EQ(claim->holds(), 0);
    EXPECT_FALSE(claim->isSettled());
    EXPECT_TRUE(runs->empty());
}

TEST(ConnectSessionHosting, ANewResultDiscardsTheClaimItReplaces) {
    ModelHarness h;
    TallyFixture f(h);
    const auto firstRuns = std::make_shared<std::vector<bool>>();
    const auto first = recordingClaim(h, "KEY1", firstRuns);
    f.session->setR2Hosting(hosting(typedFolder, "KEY1", first));
    f.session->setR2Hosting(hosting("https://other.example.com/", "KEY1", first)); // the same claim: kept
    h.queue.runUntilIdle();
    EXPECT_TRUE(firstRuns->empty());

    // A replaced claim is discarded only if the new result doesn't carry the same one. This result
    // has none, so the first claim is settled with false.
    f.session->setR2Hosting(hosting(typedFolder, "KEY2")); // a typed key, no claim
    h.queue.runUntilIdle();
    EXPECT_EQ(*firstRuns, std::vector<bool>{false});

    // A discard that comes while an apply holds the claim (the sheet closes) waits for the apply's end.
    const auto secondRuns = std::make_shared<std::vector<bool>>();
    const auto second = recordingClaim(h, "KEY2", secondRuns);
    f.session->setR2Hosting(hosting(typedFolder, "KEY2", second));
    f.session->setUploadFolderText(typedFolder);
    // Empty until the apply ends, which is how the waits below tell that it is over.
    std::optional<TaskOutcome<bool>> outcome;
    // The apply is started without waiting for its end, so the test can step in while it runs.
    std::ignore =
        spawn<bool>(h.queue, f.session->apply(), [&](TaskOutcome<bool> done) { outcome.emplace(std::move(done)); });
    // One hold means the apply has taken the claim. Discarding before that would settle it at
    // once, and the wait wouldn't be tested.
    h.runUntil([&] { return second->holds() == 1; });
    second->discard();
    EXPECT_TRUE(second->discardWaiting());
    h.runUntil([&] { return outcome.has_value(); });
    h.queue.runUntilIdle();
    EXPECT_TRUE(outcome->value());
    EXPECT_EQ(*secondRuns, std::vector<bool>{true}); // the apply kept the key; the late discard does nothing
}

// An apply works with the hosting result it started with: a result replaced while it runs can't leave the project
// with R2 settings whose secret was never stored.
TEST(ConnectSessionHosting, AResultReplacedDuringAnApplyDoesntPartSettingsFromTheirSecret) {
    ModelHarness h;
    TallyFixture f(h);
    f.session->setUploadFolderText(typedFolder);
    const auto runs = std::make_shared<std::vector<bool>>();
    f.session->setR2Hosting(hosting(typedFolder, "KEY1", recordingClaim(h, "KEY1", runs)));
    std::optional<TaskOutcome<bool>> outcome;
    std::ignore =
        spawn<bool>(h.queue, f.session->apply(), [&](TaskOutcome<bool> done) { outcome.emplace(std::move(done)); });
    // Once the phase is "applying", the result to work with must be fixed, so replacing it now is
    // the case in question. Earlier, the new result could rightly be the one used.
    h.runUntil([&] { return f.phase().kind == Kind::applying; });
    f.session->setR2Hosting(hosting("https://elsewhere.example.com/", "KEY2"));
    h.runUntil([&] { return outcome.has_value(); });
    h.queue.runUntilIdle();
    ASSERT_TRUE(outcome->value());
    const auto project = *f.stored();
    ASSERT_TRUE(project.r2);
    // Settings and secret must both belong to KEY1. With KEY2 in the settings and KEY1 in the
    // store, the project couldn't upload.
    EXPECT_EQ(project.r2->keyID, "KEY1");
    EXPECT_EQ(h.env().r2Secrets->read("KEY1"), "secret-of-KEY1");
    // The replaced result's claim was dropped while the apply held it; the apply, which kept the key, settled it.
    EXPECT_EQ(*runs, std::vector<bool>{true});
}

// The same app being connected by two sessions at once (the project opened twice): whichever way each ends, one
// project is stored for it and the other session shows it as connected.
TEST(ConnectSessionApply, TwoConnectionsOfOneAppAtOnceStoreOneProject) {
    struct Case {
        const char* name;
        bool byHand;
    };
    for (const Case& c : {Case{"set up by hand", true}, Case{"Set Up", false}}) {
        ModelHarness h;
        TallyFixture first(h);
        // Opens the same container as the first session but under an ID of its own, so the two can
        // only be recognised as one app by what they connect.
        SessionFixture second(h, first.session->url);
        second.read();
        ASSERT_EQ(second.phase().kind, Kind::needsSetup) << c.name << ": neither is stored yet";
        int ended = 0;
        // The cast gives both pointers one type, which the braced list needs.
        for (SessionFixture* each : {static_cast<SessionFixture*>(&first), &second}) {
            each->session->setUploadFolderText(typedFolder);
            if (c.byHand)
                std::ignore = spawn<std::optional<Uuid>>(h.queue, each->session->connectByHand(),
                                                         [&ended](TaskOutcome<std::optional<Uuid>>) { ++ended; });
            else
                std::ignore = spawn<bool>(h.queue, each->session->apply(), [&ended](TaskOutcome<bool>) { ++ended; });
        }
        // Both operations having ended isn't enough: a session may still be reading the project
        // again to find out that it is connected, and its phase is final only after that.
        ASSERT_TRUE(h.runUntil([&] {
            return ended == 2 && first.phase().kind != Kind::reading && second.phase().kind != Kind::reading;
        })) << c.name;
        // Counted by bundle identifier and not by ID, since the two sessions would store the app
        // under different ones.
        std::size_t stored = 0;
        for (const Project& project : h.store().loadProjects())
            stored += project.bundleIdentifier == "com.example.Tally" ? 1 : 0;
        EXPECT_EQ(stored, 1u) << c.name;
        // The first session was started first and is the one that must win. The other has to point
        // to the first one's project and store nothing of its own.
        EXPECT_EQ(first.phase(), ConnectSession::Phase::done(first.session->projectID)) << c.name;
        EXPECT_EQ(second.phase().kind, Kind::alreadyConnected) << c.name;
        EXPECT_EQ(second.phase().project, first.session->projectID) << c.name;
        EXPECT_FALSE(second.stored()) << c.name;
    }
}

TEST(ConnectSessionApply, ASecondPressWhileOneRunsDoesNothing) {
    ModelHarness h;
    TallyFixture f(h);
    f.session->setUploadFolderText(typedFolder);
    std::vector<bool> results;
    std::ignore =
        spawn<bool>(h.queue, f.session->apply(), [&](TaskOutcome<bool> done) { results.push_back(done.value()); });
    std::ignore =
        spawn<bool>(h.queue, f.session->apply(), [&](TaskOutcome<bool> done) { results.push_back(done.value()); });
    h.runUntil([&] { return results.size() == 2; });
    // The results are listed in the order the calls end. The second press is turned away while the
    // first still runs, so its false comes before the first one's true.
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    EXPECT_EQ(f.backups().size(), 1u);
    // The press that was turned away mustn't leave an error in the sheet, where it would look like
    // a failure of the apply that worked.
    EXPECT_EQ(f.session->applyError.get(), std::nullopt);
}

} // namespace
} // namespace qm::testing
