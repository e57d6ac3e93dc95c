// The whole road, headless, against real servers and through the app model's own operations: a sample project that
// needs setup is set up and connected, checked, released with simulated Apple through the engine and the stand-in
// tools, uploaded automatically to s3rver or to vsftpd (plain FTP and FTPS), checked live through nginx and
// announced; then a second release, and a feed-only update after a release's notes were edited.
//
// Only the connect sheet's own steps (inspecting, planning the setup with the update key and writing it with its
// backup) run beside the model, as that sheet runs them before it hands the project to the model.
#include "ProjectIntegration/BackupManager.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"
#include "Quillmark/Model/FeedDestination.hpp"
#include "Quillmark/Model/RoadPeers.hpp"
#include "Quillmark/Model/UploadFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <tuple>

namespace qm::testing {
namespace {

class AppModelWholeRoadTest : public ::testing::TestWithParam<RoadHostKind> {
protected:
    AppModelWholeRoadTest() : host(makeRoadHost(GetParam())) {
        // The live checks ask the real web server.
        h.env().fetcher = std::make_shared<CurlFetcher>();
    }

    /// What the connect sheet does once the user confirms the setup of a project that needs it: inspect, plan the
    /// setup with a new update key and the app's address, write it with a "Set Up" backup; then the project goes to
    /// the model with its upload settings and their secret, and into the sidebar.
    Project connect(const std::string& sample) {
        const auto container = h.copySampleProject(sample) / (sample + ".xcodeproj");
        const Uuid id = Uuid::random();
        const ProjectInspector inspector = h->inspector(id, std::nullopt);
        const ProjectInspection inspection = inspector.inspect(container, std::nullopt, "Release");
        EXPECT_EQ(inspection.readiness, Readiness::needsSetup());
        const auto location = UploadLocation::forFolder(*Url::parse(host->uploadFolder()));
        const AppTargetInfo& app = *inspection.app;

        const std::string publicKey = h.env().keyStore->createKey(app.bundleIdentifier);
        const SetupPlan plan = SetupPlanner::plan(inspection, location, publicKey);
        ProjectWriter(BackupManager(h.store().backupsFolder(id))).apply(plan, "Set Up");

        Project project = Project::make(id, app.productName, container.string(), ContainerKind::project, app.scheme,
                                        "Release", app.targetName, app.bundleIdentifier, app.teamID, SigningSetup{},
                                        ArchiveFormat::zip, Readiness::needsSetup(), time::toTimestamp(h.clock->now()));
        project.uploadFolder = location.folder.text();
        project.pendingSetup = {PendingSetupItem::setupCheck};
        host->configure(*h, project);
        h->checkFeedNotShared(project.id, destinationKeys(project));
        h.run(h->saveUploadSettings(project, project.r2 ? std::optional(host->r2Secret()) : std::nullopt,
                                    host->ftpPassword(project)));
        h->addProject(*h->project(id), h->history(id));
        return *h->project(id);
    }

    /// Runs the model (its event task, its uploads and checks) until `done`; whenever nothing is left to run and a
    /// sleep is parked on the clock (a wait for Apple, an upload's turn, the model's ticking clock), virtual time
    /// moves to that sleep's end.
    bool settle(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            if (!h.queue.runUntil(done, std::chrono::milliseconds(50)) && h.clock->sleeperCount() > 0)
                h.clock->advanceToNextDeadline();
        }
        return true;
    }

    /// Starts a release from the release sheet and follows it as the screens would: the user continues past the
    /// check the stand-in project can't pass (its updater starts in a way the check can't see). Ends when the job
    /// stopped for good, or once the release is recorded and its automatic upload has been checked.
    std::optional<Release> release(const Project& project, const std::string& version, const std::string& notes) {
        h.run(h->startRelease(project.id, version, std::nullopt, notes, std::nullopt));
        const auto jobID = h->screens.get().at(project.id).jobID();
        EXPECT_TRUE(jobID);
        if (!jobID)
            return std::nullopt;
        std::optional<Release> recorded;
        std::optional<ReleaseJob> stopped;
        const bool ended = settle([&] {
            const auto jobs = h->jobs.get();
            const auto job = jobs.find(*jobID);
            if (job == jobs.end())
                return false;
            if (job->second.isWaitingOnUser()) {
                const auto problem = job->second.currentProblem();
                if (problem && problem->secondaryAction == Problem::Action::continueRelease) {
                    h.run(h->continueRelease(job->second));
                    return false;
                }
                stopped = job->second;
                return true;
            }
            if (job->second.isActive())
                return false;
            if (job->second.stage != JobStage::completed) {
                stopped = job->second;
                return true;
            }
            for (const Release& r : h->history(project.id).releases)
                if (r.version == version)
                    recorded = r;
            if (!recorded)
                return false;
            const auto upload = w.entry(recorded->id);
            const auto check = w.check(recorded->id);
            return (upload && upload->problem) ||
                   (check && (check->kind == UploadCheckState::Kind::live ||
                              check->kind == UploadCheckState::Kind::problem));
        });
        EXPECT_TRUE(ended) << "the release never came to rest";
        if (stopped && stopped->currentProblem())
            ADD_FAILURE() << stopped->currentProblem()->title << ": " << stopped->currentProblem()->details;
        if (recorded)
            recorded = h->release(recorded->id, project.id);
        return recorded;
    }

    /// Says why an upload or its check didn't end live.
    std::string whyNotLive(const Uuid& key) {
        std::string why;
        if (const auto upload = w.entry(key); upload && upload->problem)
            why += upload->problem->title + "\n" + upload->problem->details + "\n";
        if (const auto check = w.check(key); check && check->problem)
            why += check->problem->title + "\n" + check->problem->message + "\n" + check->problem->details;
        return why;
    }

    std::string served(const std::string& name) {
        const auto answer = h.env().fetcher->fetch(*Url::parse(host->uploadFolder() + name), 5'000'000, {});
        return std::string(answer.body.begin(), answer.body.end());
    }

    std::size_t postedWithSummary(const std::string& summary) {
        const auto posted = h.notifications->posted();
        return static_cast<std::size_t>(
            std::count_if(posted.begin(), posted.end(), [&](const auto& n) { return n.summary == summary; }));
    }

    std::unique_ptr<RoadHost> host;
    UploadWorld w;
    ModelHarness& h = w.h;
};

TEST_P(AppModelWholeRoadTest, FromASampleProjectToALiveUpdate) {
    if (!std::filesystem::exists(h.env().tools.tool("xcodebuild")))
        GTEST_SKIP() << "the stand-in tools aren't built";
    h.run(h->load());

    // Set up and connected, then checked by the model: the check binds the key and makes the app ready.
    const Project connected = connect("Tally");
    EXPECT_EQ(h->selectedProjectID.get(), connected.id);
    h.run(h->runSetupCheck(connected.id));
    const auto checked = h->setupChecks.get().at(connected.id);
    EXPECT_TRUE(checked.result && checked.result->allPassed())
        << (h->setupCheckLogs.get()[connected.id].empty() ? "" : h->setupCheckLogs.get()[connected.id].back());
    const Project project = *h->project(connected.id);
    EXPECT_TRUE(project.readiness.isReady());
    EXPECT_TRUE(project.pendingSetup.empty());
    ASSERT_TRUE(project.sparkle);

    // Notarization, as the settings' notary key sheet sets it up.
    const auto keyFile = h.root() / "AuthKey_AB12CD34EF.p8";
    files::writeAtomically(keyFile, "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49\n"
                                    "-----END PRIVATE KEY-----\n");
    h.run(h->setUpNotaryKey(keyFile, "AB12CD34EF", "69a6de7e-1111-47e3-e053-5b8c7c11a4d1"));

    // Release 1.0: the engine stages it, the model uploads it by itself, checks it live and says so once.
    const auto first = release(project, "1.0", "First release.");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->build, "1");
    EXPECT_EQ(h->screen(project.id), ProjectScreen::upload(first->id));
    ASSERT_TRUE(w.entry(first->id));
    EXPECT_TRUE(w.entry(first->id)->finished) << whyNotLive(first->id);
    EXPECT_EQ(w.check(first->id), UploadCheckState::live()) << whyNotLive(first->id);
    EXPECT_EQ(first->uploadStatus, UploadStatus::verifiedLive);
    EXPECT_EQ(postedWithSummary("Tally 1.0 is uploading to " + host->placeName()), 1u);
    EXPECT_EQ(postedWithSummary("Tally 1.0 is live"), 1u);
    EXPECT_TRUE(h->notified.get().contains(first->id.text() + "-live"));
    EXPECT_NE(served("appcast.xml").find("<sparkle:version>1</sparkle:version>"), std::string::npos);

    // A second release of the same app: the next build, beside the first in the feed.
    const auto second = release(project, "1.1", "Second release.");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->build, "2");
    EXPECT_EQ(w.check(second->id), UploadCheckState::live()) << whyNotLive(second->id);
    EXPECT_EQ(postedWithSummary("Tally 1.1 is live"), 1u);
    const std::string feed = served("appcast.xml");
    EXPECT_NE(feed.find("<sparkle:version>2</sparkle:version>"), std::string::npos);
    EXPECT_NE(feed.find("<sparkle:version>1</sparkle:version>"), std::string::npos);

    // The first release's notes edited: the feed is staged again and only it goes up, checked live.
    const std::size_t notices = h.notifications->posted().size();
    h.run(h->saveNotes(*first, "First release, now with better notes."));
    EXPECT_EQ(h->feedsNeedingUpdate(project.id), (std::vector<FeedKey>{FeedKey{project.id, std::nullopt}}));
    const StagedFeed staged = h.run(h->stageFeedUpdate(project.id, std::nullopt));
    EXPECT_EQ(staged.newestReleaseID, second->id);
    auto uploaded = std::make_shared<std::optional<TaskOutcome<void>>>();
    std::ignore = spawn<void>(h.queue, h->uploadStagedFeed(project.id, staged),
                              [uploaded](TaskOutcome<void> outcome) { uploaded->emplace(std::move(outcome)); });
    ASSERT_TRUE(settle([&] { return uploaded->has_value(); }));
    EXPECT_EQ(w.entry(second->id)->files, std::vector<std::string>{"appcast.xml"});
    EXPECT_TRUE(w.entry(second->id)->finished) << whyNotLive(second->id);
    EXPECT_EQ(w.check(second->id), UploadCheckState::live()) << whyNotLive(second->id);
    EXPECT_TRUE(h->feedsNeedingUpdate(project.id).empty());
    EXPECT_NE(served("appcast.xml").find("now with better notes"), std::string::npos);
    EXPECT_EQ(h.notifications->posted().size(), notices);
}

INSTANTIATE_TEST_SUITE_P(Hosts, AppModelWholeRoadTest,
                         ::testing::Values(RoadHostKind::r2, RoadHostKind::ftp, RoadHostKind::ftps), roadHostName);

} // namespace
} // namespace qm::testing
