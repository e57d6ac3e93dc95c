#include "OperationFixtures.hpp"

#include "ProjectIntegration/BackupManager.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"
#include "ReleasePipeline/NotaryKeySetup.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

Track track(const std::string& name, TrackDestination destination) {
    Track t;
    t.id = Uuid::random();
    t.name = name;
    t.scheme = "Pebble";
    t.configuration = "Release";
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
        {"Weekly", TrackDestination::separateFeed("https://example.com/pebble/weekly/"), false, std::nullopt},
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
        h->applyTrackFeedPlan(plan, pebble.id, "Beta");
        ADD_FAILURE() << "written while a release is unfinished";
    } catch (const ReleaseLock& lock) {
        EXPECT_EQ(std::string(lock.what()), "Pebble 1.4 isn't finished. Finish or discard it first: it depends on the "
                                            "project and the feed as they are.");
    }
    EXPECT_EQ(files::read(file), "old");
    h->jobs.set({});

    h->applyTrackFeedPlan(plan, pebble.id, "Beta");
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

} // namespace
} // namespace qm::testing
