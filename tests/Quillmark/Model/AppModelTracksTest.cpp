#include "OperationFixtures.hpp"

#include "ProjectIntegration/BackupManager.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"
#include "ReleasePipeline/NotaryKeySetup.hpp"
#include "fakes/GatedNotaryService.hpp"

#include <gtest/gtest.h>
#include <tuple>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

Track track(const std::string& name, TrackDestination destination) {
    Track t;
    t.id = Uuid::random();
    t.name = name;
    t.scheme = "Pebble";
    // Each track builds with a configuration of its own name: a separate feed's is its alone.
    t.configuration = name;
    t.destination = std::move(destination);
    return t;
}

void uploading(ModelHarness& h, const Project& project) {
    HostUploadState upload;
    upload.files = {"appcast.xml"};
    h->hostUploads.mutate([&](auto& all) { all[project.id] = upload; });
}

TEST(AppModelTracksTest, TracksComeAndGo) {
    ModelHarness h;
    const auto pebble = placedProject(h, "Pebble", "https://example.com/pebble/");
    placedProject(h, "Inkwell", "https://example.com/inkwell/");

    const auto beta = track("Beta", TrackDestination::channel("beta"));
    h.run(h->addTrack(beta, pebble.id));
    EXPECT_EQ(h->project(pebble.id)->tracks, (std::vector<Track>{beta}));
    EXPECT_EQ(h.store().loadProject(pebble.id)->tracks, (std::vector<Track>{beta}));

    // A separate feed in another app's folder is not added.
    h.run(h->addTrack(track("Nightly", TrackDestination::separateFeed("https://example.com/inkwell/")), pebble.id));
    EXPECT_EQ(h->project(pebble.id)->tracks->size(), 1u);
    const auto nightly = track("Nightly", TrackDestination::separateFeed("https://example.com/pebble/nightly/"));
    h.run(h->addTrack(nightly, pebble.id));
    EXPECT_EQ(h->project(pebble.id)->tracks, (std::vector<Track>{beta, nightly}));

    // Nothing changes while the app uploads.
    uploading(h, pebble);
    h.run(h->removeTrack(beta.id, pebble.id));
    h.run(h->addTrack(track("Late", TrackDestination::channel("late")), pebble.id));
    EXPECT_EQ(h->project(pebble.id)->tracks->size(), 2u);
    h->hostUploads.set({});

    h.run(h->removeTrack(Uuid::random(), pebble.id));
    h.run(h->removeTrack(beta.id, pebble.id));
    h.run(h->removeTrack(nightly.id, pebble.id));
    EXPECT_EQ(h->project(pebble.id)->tracks, std::nullopt);
    EXPECT_EQ(h.store().loadProject(pebble.id)->tracks, std::nullopt);
}

TEST(AppModelTracksTest, ARefusedTrackSaysWhyAndStoresNothing) {
    const std::string lock = "Pebble is uploading. Its settings can't change until the upload finishes.";
    struct Case {
        std::string name;
        TrackDestination destination;
        bool uploading = false;
        std::optional<std::string> refusal;
    };
    const std::vector<Case> cases{
        {"Late", TrackDestination::channel("late"), true, lock},
        {"Other app", TrackDestination::separateFeed("https://example.com/inkwell/"), false,
         "Inkwell's feed already goes to that folder. Choose another folder."},
        {"Own folder", TrackDestination::separateFeed("https://example.com/pebble/"), false,
         "Use a different folder from Pebble's own feed, or choose a channel instead."},
        // Two tracks in one folder would replace each other's appcast.xml, however the address is spelled.
        {"Twin", TrackDestination::separateFeed("https://EXAMPLE.com:443/pebble/nightly"), false,
         "The Nightly track's feed already goes to that folder. Choose another folder."},
        {"Nowhere", TrackDestination::separateFeed("not an address"), false, "The upload folder isn't a web address."},
        {"Night\u2067ly", TrackDestination::channel("nightly-2"), false,
         "A name can't hold U+2067 (RIGHT-TO-LEFT ISOLATE), an invisible character that turns the text after it "
         "around. Type the name without it."},
        {"Weekly", TrackDestination::separateFeed("https://example.com/pebble/weekly/"), false, std::nullopt},
        // Release builds Pebble's own releases; pointed at this feed, they would read it.
        {"Release", TrackDestination::separateFeed("https://example.com/pebble/release/"), false,
         "Pebble's own releases and the Release track both build with the Release configuration. A track with a "
         "separate feed needs a configuration of its own, since Quillmark points that configuration's SUFeedURL at "
         "the track's feed."},
    };
    for (const auto& c : cases) {
        ModelHarness h;
        const auto pebble = placedProject(h, "Pebble", "https://example.com/pebble/");
        placedProject(h, "Inkwell", "https://example.com/inkwell/");
        const auto nightly = track("Nightly", TrackDestination::separateFeed("https://example.com/pebble/nightly/"));
        ASSERT_TRUE(h.run(h->addTrack(nightly, pebble.id)).stored);
        if (c.uploading)
            uploading(h, pebble);

        const auto added = track(c.name, c.destination);
        const auto change = h.run(h->addTrack(added, pebble.id));
        EXPECT_EQ(change.refusal, c.refusal) << c.name;
        EXPECT_EQ(change.stored, !c.refusal) << c.name;
        const auto expected = c.refusal ? std::vector<Track>{nightly} : std::vector<Track>{nightly, added};
        EXPECT_EQ(h.store().loadProject(pebble.id)->tracks, expected) << c.name;
    }

    ModelHarness h;
    const auto pebble = placedProject(h, "Pebble", "https://example.com/pebble/");
    const auto beta = track("Beta", TrackDestination::channel("beta"));
    h.run(h->addTrack(beta, pebble.id));
    uploading(h, pebble);
    EXPECT_EQ(h.run(h->removeTrack(beta.id, pebble.id)), (AppModel::TrackChange{false, lock}));
    EXPECT_EQ(h.store().loadProject(pebble.id)->tracks, (std::vector<Track>{beta}));
    EXPECT_EQ(h.run(h->addTrack(beta, Uuid::random())).refusal, "This app isn't in Quillmark any more.");
}

TEST(AppModelTracksTest, RenamingKeepsEightyCharacters) {
    const std::string accented = "e\xCC\x81";                    // e and a combining acute: one character, two scalars
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"; // a flag: one character, two scalars
    auto repeated = [](const std::string& piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    struct Case {
        std::string typed;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"  Pebble Pro \n", "Pebble Pro"},
        {"   \n\t ", "Pebble"},
        {"Pebble", "Pebble"},
        {std::string(100, 'x'), std::string(80, 'x')},
        {repeated(accented, 100), repeated(accented, 80)},
        {repeated(flag, 81), repeated(flag, 80)},
    };
    for (const auto& c : cases) {
        ModelHarness h;
        const auto pebble = placedProject(h, "Pebble", "https://example.com/pebble/");
        h.run(h->renameProject(c.typed, pebble.id));
        EXPECT_EQ(h->project(pebble.id)->name, c.expected) << c.typed;
        EXPECT_EQ(h.store().loadProject(pebble.id)->name, c.expected) << c.typed;
    }

    ModelHarness h;
    const auto pebble = placedProject(h, "Pebble", "https://example.com/pebble/");
    uploading(h, pebble);
    h.run(h->renameProject("Renamed", pebble.id));
    EXPECT_EQ(h->project(pebble.id)->name, "Pebble");
}

// A direction control in a new name would turn around every sentence, file name and list the name goes into: the
// rename is refused, saying which character it holds, and the name stays.
TEST(AppModelTracksTest, ANameHoldingADirectionControlIsRefused) {
    ModelHarness h;
    const auto pebble = placedProject(h, "Pebble", "https://example.com/pebble/");
    h.run(h->renameProject("Peb\u202Eble 2", pebble.id));
    EXPECT_EQ(h->project(pebble.id)->name, "Pebble");
    EXPECT_EQ(h.store().loadProject(pebble.id)->name, "Pebble");
    ASSERT_EQ(h.alerts.alerts.size(), 1u);
    EXPECT_EQ(h.alerts.alerts[0],
              (ErrorAlert{"Pebble wasn't renamed", "A name can't hold U+202E (RIGHT-TO-LEFT OVERRIDE), an invisible "
                                                   "character that turns the text after it around. Type the name "
                                                   "without it."}));
}

TEST(AppModelTracksTest, ATrackFeedPlanIsWrittenWithItsBackup) {
    ModelHarness h;
    const auto pebble = placedProject(h, "Pebble", "https://example.com/pebble/");
    const auto file = h.root() / "Pebble" / "Info.plist";
    fs::create_directories(file.parent_path());
    files::writeAtomically(file, "old");
    auto plan = SetupPlan::empty(SetupPlanner::placeholderLocation());
    plan.files[file.string()] = "new";
    plan.originals[file.string()] = "old";

    ReleaseJob job(Uuid::random(), pebble.id, "1.4", "57", "", std::nullopt, std::nullopt, ArchiveFormat::zip, true,
                   Timestamp{});
    h->jobs.mutate([&](auto& all) { all[job.id] = job; });
    try {
        h.run(h->applyTrackFeedPlan(plan, pebble.id, "Beta"));
        ADD_FAILURE() << "written while a release is unfinished";
    } catch (const ReleaseLock& lock) {
        EXPECT_EQ(std::string(lock.what()), "Pebble 1.4 isn't finished. Finish or discard it first: it depends on the "
                                            "project and the feed as they are.");
    }
    EXPECT_EQ(files::read(file), "old");
    h->jobs.set({});

    h.run(h->applyTrackFeedPlan(plan, pebble.id, "Beta"));
    EXPECT_EQ(files::read(file), "new");
    const auto backups = BackupManager(h.store().backupsFolder(pebble.id)).list();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups.front().reason, "Beta feed");
}

TEST(AppModelTracksTest, TheNotaryKeyIsStoredAsTheDefaultProfile) {
    ModelHarness h;
    const auto key = h.root() / "AuthKey.p8";
    files::writeAtomically(key, "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQg\n"
                                "-----END PRIVATE KEY-----\n");
    const std::string issuer = "69a6de70-03db-47e3-e053-5b8c7c11a4d1";

    EXPECT_THROW(h.run(h->setUpNotaryKey(key, "bad id!", issuer)), NotaryKeySetup::Failure);
    EXPECT_FALSE(h.preferences().notaryProfile());

    h.run(h->setUpNotaryKey(key, "ab12cd34ef", issuer));
    EXPECT_EQ(h.preferences().notaryProfile(), "Quillmark-AB12CD34EF");
    EXPECT_EQ(h->env.defaults->find<std::string>("QMNotaryKeyID"), "AB12CD34EF");
    EXPECT_TRUE(h.preferences().notaryAddedAt());
    EXPECT_EQ(h->status.get().notaryProfile, "Quillmark-AB12CD34EF");

    // Typed with spaces around it (pasted from a web page), the id is stored as the profile names it.
    h.run(h->setUpNotaryKey(key, " cd34ef56ab\n", issuer));
    EXPECT_EQ(h.preferences().notaryProfile(), "Quillmark-CD34EF56AB");
    EXPECT_EQ(h->env.defaults->find<std::string>("QMNotaryKeyID"), "CD34EF56AB");
}

TEST(AppModelTracksTest, AKeyBeingStoredIsWaitedForUntilItIsStoredOrRefused) {
    // Nothing under way: the wait ends at once.
    {
        ModelHarness h;
        EXPECT_FALSE(h->isSettingUpNotaryKey());
        h.run(h->notaryKeySettled());
    }
    struct Case {
        const char* keyID;
        std::optional<std::string> profile; ///< what the model knows once the wait ends
    };
    for (const Case& c : {Case{"AB12CD34EF", std::string("Quillmark-AB12CD34EF")}, Case{"bad id!", std::nullopt}}) {
        ModelHarness h;
        const auto key = h.root() / "AuthKey.p8";
        files::writeAtomically(key, "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49\n"
                                    "-----END PRIVATE KEY-----\n");
        bool ended = false;
        std::ignore = spawn<void>(h.queue, h->setUpNotaryKey(key, c.keyID, "69a6de70-03db-47e3-e053-5b8c7c11a4d1"),
                                  [&ended](TaskOutcome<void>) { ended = true; });
        ASSERT_TRUE(h.runUntil([&] { return h->isSettingUpNotaryKey(); })) << c.keyID;

        // Every task waiting wakes once the key is stored and read back into the status; a refused key wakes them
        // too.
        std::vector<std::optional<std::string>> stored, readBack;
        for (int waiter = 0; waiter < 2; ++waiter)
            std::ignore = spawn<void>(h.queue, h->notaryKeySettled(), [&](TaskOutcome<void> done) {
                EXPECT_FALSE(done.wasCancelled());
                EXPECT_FALSE(h->isSettingUpNotaryKey());
                stored.push_back(h.preferences().notaryProfile());
                readBack.push_back(h->status.get().notaryProfile);
            });
        ASSERT_TRUE(h.runUntil([&] { return ended && readBack.size() == 2; })) << c.keyID;
        const std::vector<std::optional<std::string>> expected{c.profile, c.profile};
        EXPECT_EQ(stored, expected) << c.keyID;
        EXPECT_EQ(readBack, expected) << c.keyID;
        h.run(h->notaryKeySettled());
    }
}

// Apple answers a check late: a check overtaken by a newer one, or cancelled, stores nothing, so it never puts its
// key back over the one chosen since; it ends as cancelled.
TEST(AppModelTracksTest, ALateAnswerOfAnOvertakenOrCancelledCheckStoresNothing) {
    struct Case {
        const char* name;
        bool newerCheck; ///< else the check is cancelled
    };
    for (const Case& c : {Case{"overtaken", true}, Case{"cancelled", false}}) {
        ModelHarness h;
        const auto key = h.root() / "AuthKey.p8";
        files::writeAtomically(key, "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49\n"
                                    "-----END PRIVATE KEY-----\n");
        const std::string issuer = "69a6de70-03db-47e3-e053-5b8c7c11a4d1";
        auto slow = std::make_shared<fakes::Gate>();
        h->env.notary = std::make_shared<fakes::GatedNotaryService>(h->env.notary, "AB12CD34EF", slow);
        std::optional<TaskOutcome<void>> late;
        std::ignore = spawn<void>(h.queue, h->setUpNotaryKey(key, "AB12CD34EF", issuer),
                                  [&late](TaskOutcome<void> done) { late = std::move(done); });
        ASSERT_TRUE(h.runUntil([&] { return h->isSettingUpNotaryKey(); })) << c.name;
        ASSERT_TRUE(slow->waitUntilEntered()) << c.name;

        std::optional<std::string> expected;
        if (c.newerCheck) {
            std::ignore = spawn<void>(h.queue, h->setUpNotaryKey(key, "CD34EF56AB", issuer), [](TaskOutcome<void>) {});
            ASSERT_TRUE(h.runUntil([&] { return h.preferences().notaryProfile().has_value(); })) << c.name;
            expected = "Quillmark-CD34EF56AB";
        } else {
            h->cancelNotaryKeySetup();
        }
        slow->release();
        ASSERT_TRUE(h.runUntil([&] { return late.has_value(); })) << c.name;
        h.run(h->notaryKeySettled());
        EXPECT_TRUE(late->wasCancelled()) << c.name;
        EXPECT_EQ(h.preferences().notaryProfile(), expected) << c.name;
        EXPECT_EQ(h->status.get().notaryProfile, expected) << c.name;
    }
}

} // namespace
} // namespace qm::testing
