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
        << (w.entry(second.id)->problem ? w.entry(second.id)->problem->title + "\n" + w.entry(second.id)->problem->details
                                        : "");
    EXPECT_NE(served("appcast.xml").find("Fixes the counter after midnight."), std::string::npos);
    EXPECT_TRUE(h->feedNeedsUpdate.get().empty());
    EXPECT_EQ(h.notifications->posted().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Hosts, AppModelRoadTest,
                         ::testing::Values(RoadHostKind::r2, RoadHostKind::ftp, RoadHostKind::ftps), roadHostName);

} // namespace
} // namespace qm::testing
