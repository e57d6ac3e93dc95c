/*
 * Tests how editing a release marks its feed for an update, and how staging that update turns the
 * live releases into an appcast in a folder of its own. Releases go into the store first and reach
 * the model through a history reload; edits and staging then run through the harness, which passes
 * their exceptions on to the test. An unfinished job placed straight into the model stands in for
 * a running release and blocks changes. Staging also switches the project's screen and drops an
 * earlier upload check.
 */
#include "OperationFixtures.hpp"

#include "Appcast/AppcastValidationError.hpp"
#include "Quillmark/Model/ProjectLocation.hpp"
#include "Quillmark/Model/StagingFolders.hpp"
#include "ReleaseCore/Records/InputProblem.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

// Has to match the fixture: the name comes from its project and the version from the job that
// lock() adds.
const std::string lockSentence =
    "Pebble 2.0 isn't finished. Finish or discard it first: it depends on the project and the feed as they are.";

// A plain struct rather than a gtest fixture, so that a test can build a fresh model for each case
// or block and nothing carries over between them.
struct FeedsFixture {
    FeedsFixture() {
        project = h.makeProject("Pebble", h.root() / "Pebble.xcodeproj");
        project.uploadFolder = "https://example.com/pebble/";
        h.run(h->saveProject(project));
    }
    // Saving to the store alone would leave the model with its old history, so the reload has to
    // follow before a test asks the model about the release.
    Release record(Release release) {
        h.store().saveRelease(release);
        h.run(h->reloadHistory(project.id));
        return release;
    }
    Release live(const std::string& version, const std::string& build) {
        auto release = makeRelease(project, version, build);
        release.uploadStatus = UploadStatus::verifiedLive;
        return record(release);
    }
    // Makes a new track with a new id on each call, even for a folder used before. Two releases
    // can therefore share one feed address under different track names. The archive's address lies
    // in the same folder as the feed.
    Release onTrack(const std::string& version, const std::string& build, const std::string& trackName,
                    const std::string& folder) {
        Track track;
        track.id = Uuid::random();
        track.name = trackName;
        track.destination = TrackDestination::separateFeed(folder);
        auto release = makeRelease(project, version, build);
        release.setTrack(track);
        release.enclosureURL = folder + release.archiveFilename;
        release.uploadStatus = UploadStatus::verifiedLive;
        return record(release);
    }
    // Puts the job directly into the model's map, so no engine runs and the stage stays at
    // archiving. The lock lasts until a test empties the map.
    void lock() {
        ReleaseJob job(Uuid::random(), project.id, "2.0", "99", "", std::nullopt, std::nullopt, ArchiveFormat::zip,
                       true, Timestamp{});
        job.stage = JobStage::archiving;
        h->jobs.mutate([&](auto& all) { all[job.id] = job; });
    }

    ModelHarness h;
    Project project;
};

TEST(AppModelFeedsTest, SavingNotesCleansThemAndMarksTheFeed) {
    FeedsFixture f;
    const auto release = f.record(makeRelease(f.project, "1.0", "1"));
    // One input covers each cleaning step: the two leading spaces go, \r\n and the lone \r each
    // become one \n, and the two closing newlines are dropped.
    f.h.run(f.h->saveNotes(release, "  First line\r\nSecond line\rThird\n\n"));
    EXPECT_EQ(f.h->release(release.id, f.project.id)->notes, "First line\nSecond line\nThird");
    EXPECT_EQ(f.h->feedsNeedingUpdate(f.project.id), (std::vector<FeedKey>{{f.project.id, std::nullopt}}));
}

TEST(AppModelFeedsTest, RefusedNotesChangeNothing) {
    struct Case {
        std::string notes;
        bool locked;
        std::string sentence;
    };
    // The first text is one character over the limit, 4001 against 4000; the second holds a
    // control character. The third is acceptable as text, so the lock is the one reason left to
    // refuse it.
    const std::vector<Case> cases{
        {std::string(4001, 'a'), false, "The notes are 4001 characters; the limit is 4000."},
        {"Bell \a here", false, "The notes contain characters Sparkle can't show."},
        {"Fine notes", true, lockSentence},
    };
    for (const auto& c : cases) {
        FeedsFixture f;
        const auto release = f.record(makeRelease(f.project, "1.0", "1"));
        if (c.locked)
            f.lock();
        try {
            f.h.run(f.h->saveNotes(release, c.notes));
            // This records a failure without throwing, so the checks below still run and show what
            // the unwanted save changed.
            ADD_FAILURE() << "saved " << c.notes;
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), c.sentence);
        }
        EXPECT_EQ(f.h->release(release.id, f.project.id)->notes, "Fixes.");
        EXPECT_TRUE(f.h->feedNeedsUpdate.get().empty());
    }
}

TEST(AppModelFeedsTest, FeedStatusChangesUnlessLocked) {
    FeedsFixture f;
    const auto release = f.record(makeRelease(f.project, "1.0", "1"));
    f.lock();
    // Unlike saveNotes, a locked status change doesn't throw: the call returns and the release and
    // its feed mark stay as they were.
    f.h.run(f.h->setFeedStatus(release, FeedStatus::removed));
    EXPECT_EQ(f.h->release(release.id, f.project.id)->feedStatus, FeedStatus::inFeed);
    EXPECT_TRUE(f.h->feedNeedsUpdate.get().empty());
    f.h->jobs.set({});
    f.h.run(f.h->setFeedStatus(release, FeedStatus::removed));
    EXPECT_EQ(f.h->release(release.id, f.project.id)->feedStatus, FeedStatus::removed);
    EXPECT_EQ(f.h->feedNeedsUpdate.get().size(), 1u);
}

TEST(AppModelFeedsTest, FeedsNeedingUpdateAndTheirNames) {
    FeedsFixture f;
    const auto beta = f.onTrack("1.1", "5", "Beta", "https://example.com/pebble/beta/");
    f.onTrack("1.2", "6", "Alpha", "https://example.com/pebble/alpha/");
    // Shares the beta address with build 5 but carries another track name. The feed is expected to
    // be called "Beta", after build 5, and not after this build 4.
    const auto older = f.onTrack("1.0", "4", "Old name", "https://example.com/pebble/beta/");
    const auto main = f.live("1.0", "1");
    // The releases are in the feed already, yet setting the same status still marks their feeds.
    // Three calls give two marks, because beta and older share one address.
    for (const auto& release : {beta, older, main})
        f.h.run(f.h->setFeedStatus(release, FeedStatus::inFeed));
    f.h->feedNeedsUpdate.mutate([&](auto& all) {
        all.insert(FeedKey{f.project.id, "https://example.com/pebble/alpha/appcast.xml"});
    });
    // A mark of some other project, which the list for this one must leave out.
    f.h->feedNeedsUpdate.mutate([&](auto& all) { all.insert(FeedKey{Uuid::random(), std::nullopt}); });

    std::vector<std::optional<std::string>> order;
    // The main feed comes first, then alpha before beta, although beta was marked before alpha.
    for (const auto& key : f.h->feedsNeedingUpdate(f.project.id))
        order.push_back(key.separateFeedURL);
    EXPECT_EQ(order,
              (std::vector<std::optional<std::string>>{std::nullopt, "https://example.com/pebble/alpha/appcast.xml",
                                                       "https://example.com/pebble/beta/appcast.xml"}));
    EXPECT_EQ(f.h->feedTrackName(beta.separateFeedURL, f.project.id), "Beta");
    EXPECT_EQ(f.h->feedTrackName(std::nullopt, f.project.id), std::nullopt);
    EXPECT_EQ(f.h->feedTrackName("https://example.com/nothing/appcast.xml", f.project.id), std::nullopt);
}

TEST(AppModelFeedsTest, StagingAFeedUpdateWritesWhatIsLiveIntoAFolderOfItsOwn) {
    FeedsFixture f;
    const auto live = f.live("1.0", "1");
    f.record(makeRelease(f.project, "1.1", "2")); // staged, not live: never part of a feed update
    const auto key = live.id;
    // A check left from an earlier upload under the same key; staging has to drop it, or the new
    // feed would look live before it is uploaded.
    f.h->uploadChecks.mutate([&](auto& all) { all[key] = UploadCheckState::live(); });

    const auto staged = f.h.run(f.h->stageFeedUpdate(f.project.id, std::nullopt));
    // The folder's name comes from the harness's clock, not the real one, so the test can work out
    // the exact path.
    const auto expectedFolder = f.h->env.pipeline.releasesRoot / "Pebble" /
                                ("Feed update " + StagingFolders::timestampText(time::toTimestamp(f.h.clock->now())));
    EXPECT_EQ(fs::path(staged.folder), expectedFolder);
    EXPECT_EQ(fs::path(staged.appcast), expectedFolder / "appcast.xml");
    EXPECT_EQ(staged.newestReleaseID, live.id);
    EXPECT_EQ(staged.trackName, std::nullopt);
    const auto feed = files::read(staged.appcast);
    EXPECT_NE(feed.find("<sparkle:version>1</sparkle:version>"), std::string::npos);
    EXPECT_EQ(feed.find("<sparkle:version>2</sparkle:version>"), std::string::npos);
    EXPECT_EQ(f.h->screens.get().at(f.project.id), ProjectScreen::feedUpload(staged));
    EXPECT_FALSE(f.h->uploadChecks.get().contains(key));

    // Staged again within the same second: the same folder, its feed replaced.
    EXPECT_EQ(f.h.run(f.h->stageFeedUpdate(f.project.id, std::nullopt)).folder, staged.folder);
}

TEST(AppModelFeedsTest, StagingCases) {
    // A main feed whose only live release left the feed: an empty feed, no check of it, keyed by the project.
    {
        FeedsFixture f;
        auto removed = makeRelease(f.project, "1.0", "1");
        removed.uploadStatus = UploadStatus::verifiedLive;
        removed.feedStatus = FeedStatus::removed;
        f.record(removed);
        const auto staged = f.h.run(f.h->stageFeedUpdate(f.project.id, std::nullopt));
        // With no live release in the feed there is no release to key the upload by, so the id
        // stays empty and staging still succeeds.
        EXPECT_EQ(staged.newestReleaseID, std::nullopt);
        EXPECT_EQ(files::read(staged.appcast).find("<item>"), std::string::npos);
    }
    // A separate feed: named after its track, under the app's folder.
    {
        FeedsFixture f;
        const auto beta = f.onTrack("1.1", "5", "Beta", "https://example.com/pebble/beta/");
        const auto staged = f.h.run(f.h->stageFeedUpdate(f.project.id, beta.separateFeedURL));
        EXPECT_EQ(staged.trackName, "Beta");
        EXPECT_EQ(fs::path(staged.folder).parent_path(), f.h->env.pipeline.releasesRoot / "Pebble");
        // rfind with position 0 tests for a prefix: it gives 0 when the name starts with this text
        // and npos otherwise. The rest of the name isn't compared.
        EXPECT_EQ(fs::path(staged.folder).filename().string().rfind("Beta feed update ", 0), 0u) << staged.folder;
        EXPECT_EQ(staged.separateFeedURL, beta.separateFeedURL);
    }
    // An app whose name would climb out of the releases folder stays inside it.
    {
        FeedsFixture f;
        // Joined to the releases folder unchanged, this name would lead two levels above it.
        f.project.name = "../..";
        f.h.run(f.h->saveProject(f.project));
        f.live("1.0", "1");
        const auto staged = f.h.run(f.h->stageFeedUpdate(f.project.id, std::nullopt));
        EXPECT_TRUE(isPathInside(staged.folder, f.h->env.pipeline.releasesRoot)) << staged.folder;
    }
    // A release pointing outside the download address fails validation before any folder is made.
    {
        FeedsFixture f;
        auto release = makeRelease(f.project, "1.0", "1");
        release.uploadStatus = UploadStatus::verifiedLive;
        release.enclosureURL = "https://elsewhere.example/Pebble-1.0.zip";
        f.record(release);
        EXPECT_THROW(f.h.run(f.h->stageFeedUpdate(f.project.id, std::nullopt)), AppcastValidationError);
        // The app's folder is missing too, so the refused feed leaves nothing behind on disk.
        EXPECT_FALSE(fs::exists(f.h->env.pipeline.releasesRoot / "Pebble"));
    }
    // Locked, or no longer connected.
    {
        FeedsFixture f;
        f.lock();
        try {
            f.h.run(f.h->stageFeedUpdate(f.project.id, std::nullopt));
            ADD_FAILURE() << "staged while locked";
        } catch (const ReleaseLock& lock) {
            EXPECT_EQ(std::string(lock.what()), lockSentence);
        }
        try {
            // The job belongs to the fixture's project, so a random id meets the missing-app
            // message and not the lock's sentence.
            f.h.run(f.h->stageFeedUpdate(Uuid::random(), std::nullopt));
            ADD_FAILURE() << "staged for no app";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), "That app is no longer connected.");
        }
    }
}

} // namespace
} // namespace qm::testing
