#include "InterleavingFixtures.hpp"
#include "OperationFixtures.hpp"

#include "Platform/Http/CurlFetcher.hpp"
#include "ReleaseCore/Records/Track.hpp"
#include "fakes/LoopbackWebServer.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <tuple>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

/// A web host on the loopback address that serves whatever the test put at each path.
class FakeHost {
public:
    FakeHost()
        : server_([this](const fakes::LoopbackWebServer::Request& request) {
              std::lock_guard lock(mutex_);
              const auto it = files_.find(request.target);
              if (it == files_.end())
                  return fakes::LoopbackWebServer::Response{404, "Not Found", {}};
              // The server answers HEAD with the body's length and no body.
              return fakes::LoopbackWebServer::Response{200, it->second, {}};
          }) {}

    void put(const std::string& path, std::string body) {
        std::lock_guard lock(mutex_);
        files_[path] = std::move(body);
    }
    std::string folder(const std::string& app) const { return server_.base() + "/" + app + "/"; }
    std::size_t requestCount() const { return server_.requests().size(); }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    fakes::LoopbackWebServer server_;
};

struct VerificationFixture {
    VerificationFixture() {
        h->env.fetcher = std::make_shared<CurlFetcher>();
        project = h.makeProject("Pebble", h.root() / "Pebble.xcodeproj");
        project.uploadFolder = host.folder("pebble");
        h.run(h->saveProject(project));
    }
    /// A staged release, stored, with its staging folder inside the releases folder.
    Release stage(const std::string& version, const std::string& build) {
        auto release = makeRelease(project, version, build);
        const auto folder = ReleaseNaming::releaseFolder(h->env.pipeline.releasesRoot, project.name, version, build);
        fs::create_directories(folder);
        release.stagedFolder = folder.string();
        h.store().saveRelease(release);
        h.run(h->reloadHistory(project.id));
        return release;
    }
    /// Puts the release's files and a feed listing these builds on the host.
    void upload(const Release& release, const std::vector<std::string>& feedBuilds, std::string latest = "hello") {
        host.put("/pebble/" + release.archiveFilename, "hello");
        host.put("/pebble/" + release.latestFilename, std::move(latest));
        host.put("/pebble/appcast.xml", feedListing(feedBuilds, release.enclosureURL));
    }
    std::optional<UploadCheckState> check(const Uuid& key) {
        const auto all = h->uploadChecks.get();
        const auto it = all.find(key);
        return it == all.end() ? std::nullopt : std::optional<UploadCheckState>(it->second);
    }

    FakeHost host;
    ModelHarness h;
    Project project;
};

TEST(AppModelVerificationTest, ALiveReleaseIsRecordedAndItsFeedmatesRestaged) {
    VerificationFixture f;
    const auto first = f.stage("1.0", "1");
    const auto second = f.stage("1.1", "2");
    f.upload(first, {"1"});
    f.h.run(f.h->verifyUpload(f.project.id, first));

    EXPECT_EQ(f.check(first.id), UploadCheckState::live());
    const auto stored = f.h->release(first.id, f.project.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->uploadStatus, UploadStatus::verifiedLive);
    EXPECT_TRUE(stored->verifiedAt);
    // The other staged release's feed now lists what is live and itself, so uploading it keeps 1.0 in the feed.
    const auto restaged = files::read(fs::path(*second.stagedFolder) / "appcast.xml");
    EXPECT_NE(restaged.find("<sparkle:version>1</sparkle:version>"), std::string::npos) << restaged;
    EXPECT_NE(restaged.find("<sparkle:version>2</sparkle:version>"), std::string::npos) << restaged;
    // The live release itself got no new feed.
    EXPECT_FALSE(fs::exists(fs::path(*first.stagedFolder) / "appcast.xml"));
}

TEST(AppModelVerificationTest, ProblemsLeaveTheReleaseStaged) {
    struct Case {
        std::string name;
        std::vector<std::string> feedBuilds;
        std::string latest;
        Problem::Kind kind;
    };
    const std::vector<Case> cases{
        {"latest copy differs", {"1"}, "hellO", Problem::Kind::hostMismatch},
        {"feed lists an older build", {"0"}, "hello", Problem::Kind::hostStale},
    };
    for (const auto& c : cases) {
        VerificationFixture f;
        const auto release = f.stage("1.0", "1");
        f.upload(release, c.feedBuilds, c.latest);
        f.h.run(f.h->verifyUpload(f.project.id, release));
        const auto state = f.check(release.id);
        ASSERT_TRUE(state && state->problem) << c.name;
        EXPECT_EQ(state->problem->kind, c.kind) << c.name << ": " << state->problem->title;
        EXPECT_EQ(f.h->release(release.id, f.project.id)->uploadStatus, UploadStatus::staged) << c.name;
    }
}

TEST(AppModelVerificationTest, TheExpectedNewestBuildSkipsReleasesOutOfTheFeed) {
    VerificationFixture f;
    auto live = f.stage("1.0", "1");
    live.uploadStatus = UploadStatus::verifiedLive;
    f.h.store().saveRelease(live);
    auto removed = f.stage("1.1", "2");
    removed.feedStatus = FeedStatus::removed;
    f.h.store().saveRelease(removed);
    f.h.run(f.h->reloadHistory(f.project.id));
    // The host's feed still ends at build 1: right, since build 2 left the feed.
    f.upload(removed, {"1"});
    f.h.run(f.h->verifyUpload(f.project.id, removed));
    EXPECT_EQ(f.check(removed.id), UploadCheckState::live());
}

// Stable 1.0 staged, then a Beta release built after it checked live first: the feed's newest build is Beta's, so
// only Stable's own item in the host's feed makes 1.0 live.
TEST(AppModelVerificationTest, AReleaseOvertakenByAnotherTracksIsLiveOnlyOnceTheFeedListsIt) {
    VerificationFixture f;
    Track beta;
    beta.id = Uuid::random();
    beta.name = "Beta";
    beta.destination = TrackDestination::channel("beta");
    const auto stable = f.stage("1.0", "1");
    auto onBeta = f.stage("1.1b", "2");
    onBeta.setTrack(beta);
    onBeta.uploadStatus = UploadStatus::verifiedLive;
    f.h.store().saveRelease(onBeta);
    f.h.run(f.h->reloadHistory(f.project.id));

    f.upload(stable, {"2"}); // the app's files, but still Beta's feed
    f.h.run(f.h->verifyUpload(f.project.id, stable));
    const auto state = f.check(stable.id);
    ASSERT_TRUE(state && state->problem);
    EXPECT_EQ(state->problem->kind, Problem::Kind::hostStale);
    EXPECT_EQ(state->problem->message,
              "The appcast.xml on your host doesn't list 1.0 yet. Upload the new appcast.xml, then check again.");
    EXPECT_EQ(f.h->release(stable.id, f.project.id)->uploadStatus, UploadStatus::staged);

    f.upload(stable, {"1", "2"});
    f.h.run(f.h->verifyUpload(f.project.id, stable));
    EXPECT_EQ(f.check(stable.id), UploadCheckState::live());
}

TEST(AppModelVerificationTest, AFailedSaveNeverShowsTheReleaseAsLive) {
    VerificationFixture f;
    const auto release = f.stage("1.0", "1");
    f.upload(release, {"1"});
    // A folder where the record's file should be: the store can't replace it.
    const auto record = f.h.store().releaseFolder(f.project.id, "1") / "release.json";
    fs::remove(record);
    fs::create_directories(record / "blocked");
    f.h.run(f.h->verifyUpload(f.project.id, release));
    const auto state = f.check(release.id);
    ASSERT_TRUE(state && state->problem);
    EXPECT_EQ(state->problem->title, "Pebble 1.0 is live, but Quillmark couldn't record it");
    EXPECT_EQ(state->problem->mainAction, Problem::Action::checkAgain);
}

TEST(AppModelVerificationTest, MissingProjectOrLocationTouchesNothing) {
    VerificationFixture f;
    const auto release = f.stage("1.0", "1");
    f.h.run(f.h->verifyUpload(Uuid::random(), release));
    auto unplaced = f.project;
    unplaced.uploadFolder.reset();
    f.h.run(f.h->saveProject(unplaced));
    f.h.run(f.h->verifyUpload(f.project.id, release));
    EXPECT_TRUE(f.h->uploadChecks.get().empty());
    EXPECT_EQ(f.host.requestCount(), 0u);
}

/// A staged feed update whose appcast.xml holds `text`, as the model stages one.
StagedFeed stagedFeed(VerificationFixture& f, const std::string& text, std::optional<Uuid> newest = std::nullopt) {
    const fs::path folder = f.h.root() / ("staged-" + Uuid::random().text());
    fs::create_directories(folder);
    files::writeAtomically(folder / "appcast.xml", text);
    return StagedFeed{folder.string(), (folder / "appcast.xml").string(), newest, std::nullopt, {}};
}

TEST(AppModelVerificationTest, StagedFeedChecks) {
    // Nothing live on the feed: no build to look for, yet the host must serve the staged (empty) feed.
    {
        VerificationFixture f;
        f.h->feedNeedsUpdate.mutate([&](auto& all) { all.insert(FeedKey{f.project.id, std::nullopt}); });
        const StagedFeed staged = stagedFeed(f, feedListing({}));
        f.host.put("/pebble/appcast.xml", feedListing({"1"}));
        f.h.run(f.h->verifyFeedUpload(f.project.id, staged));
        auto state = f.check(f.project.id);
        ASSERT_TRUE(state && state->problem) << "the old feed is still there";
        EXPECT_EQ(state->problem->title, "Your host still shows the old feed");
        EXPECT_FALSE(f.h->feedNeedsUpdate.get().empty());

        f.host.put("/pebble/appcast.xml", feedListing({}));
        f.h.run(f.h->verifyFeedUpload(f.project.id, staged));
        EXPECT_EQ(f.check(f.project.id), UploadCheckState::live());
        EXPECT_TRUE(f.h->feedNeedsUpdate.get().empty());
    }
    // The newest live entry is a release: its archive and the feed are checked, and the mark goes.
    {
        VerificationFixture f;
        auto live = f.stage("1.0", "1");
        live.uploadStatus = UploadStatus::verifiedLive;
        f.h.store().saveRelease(live);
        f.h.run(f.h->reloadHistory(f.project.id));
        f.h->feedNeedsUpdate.mutate([&](auto& all) { all.insert(FeedKey{f.project.id, std::nullopt}); });
        const StagedFeed staged = stagedFeed(f, feedListing({"1"}, live.enclosureURL), live.id);
        f.host.put("/pebble/appcast.xml", feedListing({"1"}, live.enclosureURL));
        f.h.run(f.h->verifyFeedUpload(f.project.id, staged));
        auto state = f.check(live.id);
        ASSERT_TRUE(state && state->problem) << "the archive is missing";
        EXPECT_EQ(state->problem->kind, Problem::Kind::hostMissingFile);
        EXPECT_FALSE(f.h->feedNeedsUpdate.get().empty());

        f.upload(live, {"1"});
        f.h.run(f.h->verifyFeedUpload(f.project.id, staged));
        EXPECT_EQ(f.check(live.id), UploadCheckState::live());
        EXPECT_TRUE(f.h->feedNeedsUpdate.get().empty());
    }
    // The newest live entry is imported: only the feed is asked for.
    {
        VerificationFixture f;
        ImportedFeed imported;
        ImportedItem item;
        item.build = "7";
        item.shortVersion = "0.7";
        imported.items.push_back(item);
        f.h->histories.mutate([&](auto& all) { all[f.project.id].imported = imported; });
        f.host.put("/pebble/appcast.xml", feedListing({"7"}));
        f.h.run(f.h->verifyFeedUpload(f.project.id, stagedFeed(f, feedListing({"7"}))));
        EXPECT_EQ(f.check(f.project.id), UploadCheckState::live());
        EXPECT_EQ(f.host.requestCount(), 1u);
    }
    // A staged feed that can't be read proves nothing.
    {
        VerificationFixture f;
        StagedFeed gone = stagedFeed(f, feedListing({}));
        fs::remove(gone.appcast);
        f.host.put("/pebble/appcast.xml", feedListing({}));
        f.h.run(f.h->verifyFeedUpload(f.project.id, gone));
        const auto state = f.check(f.project.id);
        ASSERT_TRUE(state && state->problem);
        EXPECT_EQ(state->problem->title, "Quillmark can't read the feed it staged");
        EXPECT_EQ(f.host.requestCount(), 0u);
    }
}

// App Settings sends the files elsewhere while a live check still reads the old place: the check goes as an ended
// one does, and what it then finds there neither shows under the new place's button nor records the release.
TEST(AppModelVerificationTest, ACheckStillRunningWhenTheFilesGoElsewhereHasNoSay) {
    struct Case {
        const char* name;
        bool feed; ///< a staged feed's check, else the release's
        bool moved;
    };
    for (const Case& c : {Case{"the release's check, another upload folder", false, true},
                          Case{"a staged feed's check, another upload folder", true, true},
                          Case{"the release's check, the same settings saved again", false, false}}) {
        SCOPED_TRACE(c.name);
        VerificationFixture f;
        const auto fetcher = std::make_shared<HeldFetcher>(f.h->env.fetcher);
        f.h->env.fetcher = fetcher;
        const auto release = f.stage("1.0", "1");
        f.upload(release, {"1"});
        const StagedFeed staged = stagedFeed(f, feedListing({}));
        if (c.feed)
            f.host.put("/pebble/appcast.xml", files::read(staged.appcast));
        const Uuid key = c.feed ? f.project.id : release.id;

        const auto hold = fetcher->holdNext();
        bool done = false;
        std::ignore = spawn<void>(
            f.h.queue, c.feed ? f.h->verifyFeedUpload(f.project.id, staged) : f.h->verifyUpload(f.project.id, release),
            [&done](TaskOutcome<void>) { done = true; });
        f.h.queue.runUntilIdle();
        ASSERT_TRUE(hold->waitUntilEntered());
        ASSERT_EQ(f.check(key), UploadCheckState::checking());
        Project edited = *f.h->project(f.project.id);
        if (c.moved)
            edited.uploadFolder = f.host.folder("pebble-new");
        f.h.run(f.h->saveUploadSettings(edited));
        EXPECT_EQ(f.check(key).has_value(), !c.moved) << "the old place's check still shows";

        hold->release();
        ASSERT_TRUE(f.h.runUntil([&] { return done; }));
        EXPECT_EQ(f.check(key), c.moved ? std::nullopt : std::optional(UploadCheckState::live()));
        EXPECT_EQ(f.h->release(release.id, f.project.id)->uploadStatus,
                  c.moved || c.feed ? UploadStatus::staged : UploadStatus::verifiedLive);
    }
}

// After a notes edit the old feed on the host still lists the same newest build: only the staged feed's own bytes
// prove it was uploaded.
TEST(AppModelVerificationTest, AnEditedFeedIsLiveOnlyOnceTheHostServesTheStagedOne) {
    VerificationFixture f;
    auto release = f.stage("1.0", "1");
    f.upload(release, {"1"});
    f.h.run(f.h->verifyUpload(f.project.id, release));
    ASSERT_EQ(f.check(release.id), UploadCheckState::live());

    f.h.run(f.h->saveNotes(*f.h->release(release.id, f.project.id), "Now with better notes."));
    const StagedFeed staged = f.h.run(f.h->stageFeedUpdate(f.project.id, std::nullopt));
    ASSERT_EQ(staged.newestReleaseID, release.id);
    // "I've Uploaded It. Check." without uploading.
    f.h.run(f.h->verifyFeedUpload(f.project.id, staged));
    const auto state = f.check(release.id);
    ASSERT_TRUE(state && state->problem);
    EXPECT_EQ(state->problem->kind, Problem::Kind::hostStale);
    EXPECT_EQ(state->problem->title, "Your host still shows the old feed");
    EXPECT_EQ(state->problem->message, "The appcast.xml on your host isn't the one Quillmark staged. Upload the new "
                                       "appcast.xml, then check again.");
    EXPECT_EQ(f.h->feedsNeedingUpdate(f.project.id), (std::vector<FeedKey>{FeedKey{f.project.id, std::nullopt}}));

    f.host.put("/pebble/appcast.xml", files::read(staged.appcast));
    f.h.run(f.h->verifyFeedUpload(f.project.id, staged));
    EXPECT_EQ(f.check(release.id), UploadCheckState::live());
    EXPECT_TRUE(f.h->feedsNeedingUpdate(f.project.id).empty());
}

} // namespace
} // namespace qm::testing
