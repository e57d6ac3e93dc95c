// The whole road, headless, against real servers: a sample project that needs setup is connected, set up and
// checked, released with simulated Apple through the engine and the stand-in tools, uploaded by the model to s3rver
// or to vsftpd (plain FTP and FTPS), checked live through nginx and announced; then a second release, and a
// feed-only update after a release's notes were edited.
//
// The model's own operations for adding a project, the setup check, starting a release, the engine's event task and
// staging a feed update weren't in yet when this was written, so those steps go through the services beneath them
// (the connect flow's inspector, planner and writer; the setup checker; the engine; the feed writer). The upload
// flow, the live check and the notice are the model's.
#include "ProjectIntegration/BackupManager.hpp"
#include "ProjectIntegration/ProjectInspector.hpp"
#include "ProjectIntegration/ProjectWriter.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"
#include "Quillmark/Model/RoadPeers.hpp"
#include "Quillmark/Model/UploadFixtures.hpp"
#include "ReleasePipeline/NotaryKeySetup.hpp"
#include "ReleasePipeline/SetupChecker.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

enum class HostKind { r2, ftp, ftps };

class AppModelWholeRoadTest : public ::testing::TestWithParam<HostKind> {
protected:
    AppModelWholeRoadTest() {
        switch (GetParam()) {
        case HostKind::r2:
            host = std::make_unique<S3rverRoadHost>();
            break;
        case HostKind::ftp:
            host = std::make_unique<VsftpdRoadHost>(false);
            break;
        case HostKind::ftps:
            host = std::make_unique<VsftpdRoadHost>(true);
            break;
        }
        h.env().fetcher = std::make_shared<CurlFetcher>();
    }

    /// What the connect flow does before the model takes the project: inspect it, plan the whole setup with a new
    /// update key and the app's address, and write the plan with a backup.
    Project connect(const std::string& sample) {
        const auto folder = h.copySampleProject(sample);
        const auto container = folder / (sample + ".xcodeproj");
        const ProjectInspector inspector = ProjectInspector(*h.env().runner, std::nullopt, std::nullopt, h.env().tools)
                                               .withIconCacheFolder(h.root() / "icons");
        const ProjectInspection before = inspector.inspect(container, std::nullopt, "Release");
        EXPECT_EQ(before.readiness, Readiness::needsSetup());
        const std::string publicKey = h.env().keyStore->createKey(sample);
        const auto location = UploadLocation::forFolder(*Url::parse(host->uploadFolder()));
        const SetupPlan plan = SetupPlanner::plan(before, location, publicKey);
        ProjectWriter writer{BackupManager(h.env().store->backupsFolder(Uuid::random()))};
        writer.apply(plan, "Set Up");
        const ProjectInspection after = inspector.inspect(container, std::nullopt, "Release");
        EXPECT_EQ(after.readiness, Readiness::ready());

        const AppTargetInfo& app = *after.app;
        Project project =
            Project::make(Uuid::random(), app.productName, container.string(), ContainerKind::project, app.scheme,
                          "Release", app.targetName, app.bundleIdentifier, app.teamID, SigningSetup{},
                          ArchiveFormat::zip, after.readiness, time::toTimestamp(h.clock->now()));
        project.uploadFolder = location.folder.text();
        project.sparkle = SparkleBinding{sample, publicKey, SparkleBinding::fingerprintOf(publicKey)};
        host->connect(*h, project);
        return project;
    }

    /// Runs the main queue and the engine until `done`, moving virtual time to the next parked sleep whenever
    /// nothing else is left (the waits for Apple, the uploads' turns).
    bool settle(const std::function<bool()>& done) { return w.runAdvancing(done); }

    std::string served(const std::string& name) {
        const auto answer = h.env().fetcher->fetch(*Url::parse(host->uploadFolder() + name), 5'000'000, {});
        return std::string(answer.body.begin(), answer.body.end());
    }

    std::unique_ptr<RoadHost> host;
    UploadWorld w;
    ModelHarness& h = w.h;
};

TEST_P(AppModelWholeRoadTest, FromASampleProjectToALiveUpdate) {
    if (!std::filesystem::exists(h.env().tools.tool("xcodebuild")))
        GTEST_SKIP() << "the stand-in tools aren't built";

    // Connected and set up, then taken by the model and checked.
    Project project = connect("Tally");
    h.store().saveProject(project);
    h->projects.mutate([&](auto& all) { all.push_back(project); });
    std::vector<std::string> checkLog;
    const auto checked =
        SetupChecker(h.env().pipeline).run(project, [&](const std::string& line) { checkLog.push_back(line); });
    EXPECT_TRUE(checked.allPassed()) << (checkLog.empty() ? "" : checkLog.back());

    // The notary key, as the settings sheet adds it.
    const auto keyFile = h.root() / "AuthKey_AB12CD34EF.p8";
    files::writeAtomically(keyFile, "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49\n"
                                    "-----END PRIVATE KEY-----\n");
    const std::string profile = NotaryKeySetup(h.env().notary, h.env().cachesFolder)
                                    .addKey(keyFile, "AB12CD34EF", "69a6de7e-1111-47e3-e053-5b8c7c11a4d1");
    h.env().defaults->set(DefaultsKey<std::string>{AppPreferences::notaryProfileKey, ""}, profile);

    // Release 1.0 with simulated Apple; the engine's events reach the model as the app's event task hands them on.
    ReleaseEngine& engine = *h.env().engine;
    std::set<Uuid> uploaded;
    std::optional<ReleaseJob> rested;
    const auto release = [&](const std::string& version, const std::string& build, const std::string& notes) {
        const ReleaseJob started = engine.startJob(project.id, version, build, notes, NotesFormat::plainText,
                                                   std::nullopt, ArchiveFormat::zip, true);
        rested.reset();
        std::optional<Uuid> recorded;
        std::shared_ptr<std::optional<TaskOutcome<void>>> upload;
        const bool ended = settle([&] {
            while (auto event = engine.events().receiveFor(std::chrono::milliseconds(0))) {
                if (const auto* changed = event->asJobChanged(); changed && changed->job.id == started.id) {
                    const ReleaseJob& job = changed->job;
                    h->jobs.mutate([&](auto& all) { all[started.id] = job; });
                    const auto problem = job.currentProblem();
                    if (job.isWaitingOnUser() && problem &&
                        problem->secondaryAction == Problem::Action::continueRelease) {
                        // The app delegate starts the updater in a way the check can't see: the user continues.
                        project.updaterCheckDismissed = true;
                        h.store().saveProject(project);
                        h->projects.set({project});
                        engine.resumeJob(job.id);
                    } else if (!job.isActive() || job.stage == JobStage::failed || job.isWaitingOnUser()) {
                        rested = job;
                    }
                } else if (const auto* done = event->asReleaseRecorded()) {
                    recorded = done->release.id;
                    h->histories.mutate([&](auto& all) { all[project.id] = h.store().loadHistory(project.id); });
                    upload = std::make_shared<std::optional<TaskOutcome<void>>>();
                    spawn<void>(h.queue, h->uploadAutomatically(done->release),
                                [upload](TaskOutcome<void> outcome) { upload->emplace(std::move(outcome)); });
                }
            }
            return (rested && !recorded) || (upload && upload->has_value());
        });
        EXPECT_TRUE(ended) << "the release never came to rest";
        if (rested && rested->currentProblem())
            ADD_FAILURE() << rested->currentProblem()->title << ": " << rested->currentProblem()->details;
        return recorded;
    };

    const auto first = release("1.0", "1", "First release.");
    ASSERT_TRUE(first);
    EXPECT_EQ(h->screen(project.id), ProjectScreen::upload(*first));
    const auto firstUpload = w.entry(*first);
    ASSERT_TRUE(firstUpload);
    EXPECT_TRUE(firstUpload->finished) << (firstUpload->problem ? firstUpload->problem->details : "");
    const auto check = w.check(*first);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->kind, UploadCheckState::Kind::live)
        << (check->problem ? check->problem->title + "\n" + check->problem->details : "");
    ASSERT_EQ(h.notifications->posted().size(), 1u);
    EXPECT_EQ(h.notifications->posted()[0].summary, "Tally 1.0 is live");
    EXPECT_NE(served("appcast.xml").find("<sparkle:version>1</sparkle:version>"), std::string::npos);

    // A second release of the same app.
    const auto second = release("1.1", "2", "Second release.");
    ASSERT_TRUE(second);
    EXPECT_EQ(w.check(*second), UploadCheckState::live());
    EXPECT_EQ(h.notifications->posted().size(), 2u);
    const std::string feed = served("appcast.xml");
    EXPECT_NE(feed.find("<sparkle:version>2</sparkle:version>"), std::string::npos);
    EXPECT_NE(feed.find("<sparkle:version>1</sparkle:version>"), std::string::npos);

    // The first release's notes edited: only a regenerated feed goes up.
    FeedHistory history = h.store().loadHistory(project.id);
    for (Release& r : history.releases)
        if (r.id == *first) {
            r.notes = "First release, now with better notes.";
            h.store().saveRelease(r);
        }
    h->histories.mutate([&](auto& all) { all[project.id] = history; });
    const auto folder = w.feedUpdateFolder(project);
    const Bytes regenerated = AppcastWriter::write(history, project.name);
    files::writeAtomically(folder / "appcast.xml", std::string(regenerated.begin(), regenerated.end()));
    h.run(h->uploadStagedFeed(project.id, StagedFeed{folder.string(), (folder / "appcast.xml").string(), *second,
                                                     std::nullopt, std::nullopt}));
    EXPECT_EQ(w.entry(*second)->files, std::vector<std::string>{"appcast.xml"});
    EXPECT_NE(served("appcast.xml").find("now with better notes"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Hosts, AppModelWholeRoadTest, ::testing::Values(HostKind::r2, HostKind::ftp, HostKind::ftps),
                         [](const auto& info) {
                             switch (info.param) {
                             case HostKind::r2:
                                 return "R2";
                             case HostKind::ftp:
                                 return "FTP";
                             default:
                                 return "FTPS";
                             }
                         });

} // namespace
} // namespace qm::testing
