// The end of the release road through the model against real servers: staged releases go up to s3rver or to
// vsftpd (plain FTP and FTPS), nginx serves them at the app's address, the model checks them live there and tells
// the user; then a second release, and a feed-only update after a release's notes were edited.
#include "Quillmark/Model/RoadPeers.hpp"
#include "Quillmark/Model/UploadFixtures.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

class AppModelRoadTest : public ::testing::TestWithParam<RoadHostKind> {
protected:
    AppModelRoadTest() : host(makeRoadHost(GetParam())) {
        // The live check asks the real web server.
        h.env().fetcher = std::make_shared<CurlFetcher>();
    }

    /// Uploads a recorded release as the model does after the engine records it, and waits for the end.
    void recordAndUpload(const Release& release) { h.run(h->uploadAutomatically(release)); }

    std::string served(const std::string& name) {
        const Url address = *Url::parse(host->uploadFolder() + name);
        const auto answer = h.env().fetcher->fetch(address, 5'000'000, {});
        return std::string(answer.body.begin(), answer.body.end());
    }

    std::unique_ptr<RoadHost> host;
    UploadWorld w;
    ModelHarness& h = w.h;
};

TEST_P(AppModelRoadTest, StagedReleasesGoLiveAndAnEditedFeedFollows) {
    Project project = w.addProject("Sample", host->uploadFolder());
    host->connect(*h, project);
    h->projects.set({project});

    // The first release: uploaded by itself, checked at the public address, the user told once.
    const Release first = w.stageRelease(project, "1.0", "10");
    recordAndUpload(first);
    EXPECT_EQ(h->screen(project.id), ProjectScreen::upload(first.id));
    const auto firstUpload = w.entry(first.id);
    ASSERT_TRUE(firstUpload);
    EXPECT_TRUE(firstUpload->finished) << (firstUpload->problem ? firstUpload->problem->details : "");
    for (const auto& name : {"Sample-1.0.zip", "Sample.zip", "appcast.xml"})
        EXPECT_EQ(firstUpload->status.at(name).kind, HostUploadState::FileStatus::Kind::uploaded) << name;
    const auto check = w.check(first.id);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->kind, UploadCheckState::Kind::live) << (check->problem ? check->problem->title : "");
    EXPECT_EQ(h.store().loadHistory(project.id).releases.front().uploadStatus, UploadStatus::verifiedLive);
    ASSERT_EQ(h.notifications->posted().size(), 1u);
    EXPECT_EQ(h.notifications->posted()[0].summary, "Sample 1.0 is live");
    EXPECT_EQ(h.notifications->posted()[0].body, "Uploaded to " + host->placeName() +
                                                     " and checked. People get it the next time Sample looks for "
                                                     "updates.");
    EXPECT_EQ(h.notifications->posted()[0].userInfo.at("projectID"), project.id.text());

    // A second release of the same app: its archive beside the first, the latest copy and the feed replaced.
    const Release second = w.stageRelease(project, "1.1", "11");
    recordAndUpload(second);
    EXPECT_EQ(w.check(second.id), UploadCheckState::live());
    EXPECT_EQ(h.notifications->posted().size(), 2u);
    EXPECT_EQ(served("Sample-1.0.zip"), files::read(*first.stagedFolder + "/Sample-1.0.zip"));
    EXPECT_EQ(served("Sample.zip"), files::read(*second.stagedFolder + "/Sample-1.1.zip"));
    EXPECT_NE(served("appcast.xml").find("<sparkle:version>11</sparkle:version>"), std::string::npos);

    // The notes of the first release edited: only a regenerated feed goes up, under the newest release's key.
    FeedHistory edited = h.store().loadHistory(project.id);
    for (Release& release : edited.releases)
        if (release.id == first.id)
            release.notes = "Fixes the counter after midnight.";
    for (const Release& release : edited.releases)
        h.store().saveRelease(release);
    h->histories.mutate([&](auto& all) { all[project.id] = edited; });
    const auto folder = w.feedUpdateFolder(project);
    const Bytes feed = AppcastWriter::write(edited, project.name);
    files::writeAtomically(folder / "appcast.xml", std::string(feed.begin(), feed.end()));
    h->feedNeedsUpdate.set({FeedKey{project.id, std::nullopt}});
    h.run(h->uploadStagedFeed(project.id, StagedFeed{folder.string(), (folder / "appcast.xml").string(), second.id,
                                                     std::nullopt, std::nullopt}));
    EXPECT_EQ(w.entry(second.id)->files, std::vector<std::string>{"appcast.xml"});
    EXPECT_TRUE(w.entry(second.id)->finished)
        << (w.entry(second.id)->problem
                ? w.entry(second.id)->problem->title + "\n" + w.entry(second.id)->problem->details
                : "");
    EXPECT_NE(served("appcast.xml").find("Fixes the counter after midnight."), std::string::npos);
    EXPECT_TRUE(h->feedNeedsUpdate.get().empty());
    EXPECT_EQ(h.notifications->posted().size(), 2u);
}

// A staged feed update is live only once the host serves it: checked before it goes up, the old feed there (which
// lists the same newest build) is the old copy; after the upload it is live. For edited notes, a release taken out
// of the feed, and the release put back.
TEST_P(AppModelRoadTest, AStagedFeedIsLiveOnlyOnceItsBytesAreOnTheHost) {
    Project project = w.addProject("Sample", host->uploadFolder());
    host->connect(*h, project);
    h->projects.set({project});
    const Release first = w.stageRelease(project, "1.0", "10");
    recordAndUpload(first);
    const Release second = w.stageRelease(project, "1.1", "11");
    recordAndUpload(second);
    ASSERT_EQ(w.check(second.id), UploadCheckState::live());
    const auto current = [&](const Uuid& id) { return *h->release(id, project.id); };

    struct Step {
        std::string name;
        std::function<void()> edit;
        std::function<bool(const std::string&)> served; ///< the new feed, as the host serves it once uploaded
    };
    const std::vector<Step> steps{
        {"notes edited", [&] { h.run(h->saveNotes(current(first.id), "Fixes the counter after midnight.")); },
         [](const std::string& feed) { return feed.find("Fixes the counter after midnight.") != std::string::npos; }},
        {"removed from the feed", [&] { h.run(h->setFeedStatus(current(first.id), FeedStatus::removed)); },
         [](const std::string& feed) {
             return feed.find("<sparkle:version>10</sparkle:version>") == std::string::npos;
         }},
        {"restored to the feed", [&] { h.run(h->setFeedStatus(current(first.id), FeedStatus::inFeed)); },
         [](const std::string& feed) {
             return feed.find("<sparkle:version>10</sparkle:version>") != std::string::npos;
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        const FeedKey mainFeed{project.id, std::nullopt};
        ASSERT_EQ(h->feedsNeedingUpdate(project.id), std::vector<FeedKey>{mainFeed});
        const StagedFeed staged = h.run(h->stageFeedUpdate(project.id, std::nullopt));
        const Uuid key = staged.newestReleaseID.value_or(project.id);

        // "I've Uploaded It. Check." with nothing uploaded.
        h.run(h->verifyFeedUpload(project.id, staged));
        const auto notUploaded = w.check(key);
        ASSERT_TRUE(notUploaded && notUploaded->problem);
        EXPECT_EQ(notUploaded->problem->kind, Problem::Kind::hostStale);
        EXPECT_EQ(notUploaded->problem->title, "Your host still shows the old feed");
        EXPECT_EQ(h->feedsNeedingUpdate(project.id), std::vector<FeedKey>{mainFeed});

        h.run(h->uploadStagedFeed(project.id, staged));
        const auto uploaded = w.check(key);
        ASSERT_TRUE(uploaded);
        EXPECT_EQ(uploaded->kind, UploadCheckState::Kind::live) << (uploaded->problem ? uploaded->problem->title : "");
        EXPECT_TRUE(h->feedsNeedingUpdate(project.id).empty());
        EXPECT_TRUE(step.served(served("appcast.xml"))) << served("appcast.xml");
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, AppModelRoadTest,
                         ::testing::Values(RoadHostKind::r2, RoadHostKind::ftp, RoadHostKind::ftps), roadHostName);

} // namespace
} // namespace qm::testing
