// The end of the release road through the model against real servers: staged releases go up to s3rver or to
// vsftpd (plain FTP and FTPS), nginx serves them at the app's address, the model checks them live there and tells
// the user; then a second release, and a feed-only update after a release's notes were edited.
#include "Quillmark/Model/RoadPeers.hpp"
#include "Quillmark/Model/UploadFixtures.hpp"

#include "fakes/Gate.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

namespace qm::testing {
namespace {

/// What reached the host, one count per file put, across the runs of the app; it can hold the put of one file
/// until the upload is stopped, as a quit stops it, so the files before it are on the host and it isn't.
struct CutOffUploads {
    explicit CutOffUploads(MainQueue& queue) : queue(queue) {}

    MainQueue& queue;
    std::mutex mutex;
    std::map<std::string, int> puts;
    std::string held; ///< the file whose put waits for the stop; empty: none
    fakes::Gate gate{true};

    /// Counts the put; throws CancellationError for the held file once the upload is stopped. Reaching the hold
    /// posts to the test's queue, so a test running it until `reached()` hears of it.
    void put(const std::string& name, std::stop_token stop) {
        {
            const std::lock_guard lock(mutex);
            if (name != held) {
                ++puts[name];
                return;
            }
            heldReached = true;
        }
        queue.post([] {});
        gate.hold(stop);
    }
    bool reached() {
        const std::lock_guard lock(mutex);
        return heldReached;
    }
    bool heldReached = false;
    std::map<std::string, int> counted() {
        const std::lock_guard lock(mutex);
        return puts;
    }
};

class CutOffR2 final : public R2Host {
public:
    CutOffR2(std::shared_ptr<const R2Host> inner, std::shared_ptr<CutOffUploads> uploads)
        : inner_(std::move(inner)), uploads_(std::move(uploads)) {}
    std::vector<R2ListedObject> listObjects(const std::string& bucket, const std::string& prefix, int limit,
                                            std::stop_token stop) const override {
        return inner_->listObjects(bucket, prefix, limit, stop);
    }
    std::optional<R2ObjectInfo> headObject(const std::string& bucket, const std::string& key,
                                           std::stop_token stop) const override {
        return inner_->headObject(bucket, key, stop);
    }
    R2PutOutcome putObject(const R2Upload& upload, const std::string& bucket, const UploadProgress& progress,
                           std::stop_token stop) const override {
        uploads_->put(std::filesystem::path(upload.key).filename().string(), stop);
        return inner_->putObject(upload, bucket, progress, stop);
    }

private:
    std::shared_ptr<const R2Host> inner_;
    std::shared_ptr<CutOffUploads> uploads_;
};

class CutOffFTP final : public FTPClient {
public:
    CutOffFTP(std::shared_ptr<FTPClient> inner, std::shared_ptr<CutOffUploads> uploads)
        : inner_(std::move(inner)), uploads_(std::move(uploads)) {}
    std::optional<std::vector<std::string>> listFolder(const std::string& folder, std::stop_token stop) override {
        return inner_->listFolder(folder, stop);
    }
    std::optional<FTPRemoteFile> fileSize(const FTPPath& path, std::stop_token stop) override {
        return inner_->fileSize(path, stop);
    }
    std::optional<std::string> download(const FTPPath& path, std::int64_t maxBytes, std::stop_token stop) override {
        return inner_->download(path, maxBytes, stop);
    }
    void upload(const std::filesystem::path& local, const FTPPath& path, std::int64_t size, bool replacing,
                const FTPProgress& progress, std::stop_token stop) override {
        uploads_->put(path.name, stop);
        inner_->upload(local, path, size, replacing, progress, stop);
    }

private:
    std::shared_ptr<FTPClient> inner_;
    std::shared_ptr<CutOffUploads> uploads_;
};

/// Sends the model's uploads to the road's host through the counting clients.
void countUploads(AppModel& model, RoadHost& host, Project& project, const std::shared_ptr<CutOffUploads>& uploads) {
    host.configure(model, project);
    if (auto r2 = model.uploadClients.r2Host)
        model.uploadClients.r2Host = [r2, uploads](const R2UploadSettings& settings) {
            return std::make_shared<CutOffR2>(r2(settings), uploads);
        };
    if (auto ftp = model.uploadClients.ftpClient)
        model.uploadClients.ftpClient = [ftp, uploads](const FTPUploadSettings& settings) {
            return std::shared_ptr<FTPClient>(std::make_shared<CutOffFTP>(ftp(settings), uploads));
        };
}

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

// Quit while the automatic upload is under way, the first file on the host: the next start takes the upload up,
// skips what is there, puts the rest, checks the release live and says so. No file goes up twice.
TEST_P(AppModelRoadTest, AnAutomaticUploadCutOffByAQuitIsTakenUpAtTheNextStart) {
    Project project = w.addProject("Sample", host->uploadFolder());
    host->connect(*h, project);
    h.run(h->saveProject(project));
    const auto uploads = std::make_shared<CutOffUploads>(h.queue);
    uploads->held = "Sample.zip";
    countUploads(*h, *host, project, uploads);
    const Release release = w.stageRelease(project, "1.0", "10");

    h->startTask(h->uploadAutomatically(release));
    ASSERT_TRUE(h.runUntil([&] { return uploads->reached(); }));
    EXPECT_EQ(host->storedNames(), std::vector<std::string>{"Sample-1.0.zip"});
    const Release stored = h.store().loadHistory(project.id).releases.front();
    EXPECT_EQ(stored.uploadStatus, UploadStatus::staged);
    EXPECT_TRUE(stored.automaticUploadStartedAt) << "the upload under way is noted with the release";

    // Quit, and start again on the same data.
    h.model.reset();
    // The upload stops with the model: nothing of it is left to report.
    ASSERT_TRUE(runUntilSettled(h.queue, std::chrono::seconds(10)));
    h.model = std::make_unique<AppModel>(h.makeEnvironment(), h.queue, h.alerts);
    h.env().fetcher = std::make_shared<CurlFetcher>();
    uploads->held.clear();
    countUploads(*h, *host, project, uploads);
    h.run(h->load());
    ASSERT_TRUE(w.runAdvancing([&] {
        if (const auto check = w.check(release.id); check && check->kind != UploadCheckState::Kind::checking)
            return true;
        // Nothing taken up: nothing left to wait for.
        return !w.entry(release.id) && backgroundWorkInFlight() == 0 && h.queue.pendingCount() == 0;
    }));

    const auto check = w.check(release.id);
    ASSERT_TRUE(check) << "the cut-off upload was never taken up";
    EXPECT_EQ(check->kind, UploadCheckState::Kind::live) << (check->problem ? check->problem->title : "");
    EXPECT_EQ(h->screen(project.id), ProjectScreen::upload(release.id));
    const auto entry = w.entry(release.id);
    ASSERT_TRUE(entry);
    using Kind = HostUploadState::FileStatus::Kind;
    EXPECT_EQ(entry->status.at("Sample-1.0.zip").kind, Kind::alreadyThere);
    EXPECT_EQ(entry->status.at("Sample.zip").kind, Kind::uploaded);
    EXPECT_EQ(entry->status.at("appcast.xml").kind, Kind::uploaded);
    EXPECT_EQ(uploads->counted(),
              (std::map<std::string, int>{{"Sample-1.0.zip", 1}, {"Sample.zip", 1}, {"appcast.xml", 1}}));
    const Release live = h.store().loadHistory(project.id).releases.front();
    EXPECT_EQ(live.uploadStatus, UploadStatus::verifiedLive);
    EXPECT_FALSE(live.automaticUploadStartedAt) << "nothing is left to take up";
    ASSERT_EQ(h.notifications->posted().size(), 1u);
    EXPECT_EQ(h.notifications->posted()[0].summary, "Sample 1.0 is live");
}

INSTANTIATE_TEST_SUITE_P(Hosts, AppModelRoadTest,
                         ::testing::Values(RoadHostKind::r2, RoadHostKind::ftp, RoadHostKind::ftps), roadHostName);

} // namespace
} // namespace qm::testing
