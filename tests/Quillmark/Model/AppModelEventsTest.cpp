#include "ModelHarness.hpp"

#include "Platform/Observation/ObservationTracking.hpp"
#include "Platform/Plist/PlistSerialization.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ModelHarness;

/// A model whose event task runs, with one connected app.
struct EventsFixture {
    ModelHarness h;
    Project project;

    EventsFixture() {
        const fs::path container = h.root() / "apps" / "Tally" / "Tally.xcodeproj";
        fs::create_directories(container);
        project = h.makeProject("Tally", container);
        h.run(h->saveProject(project));
        h.run(h->load());
    }

    ReleaseJob job(JobStage stage) const {
        ReleaseJob job(jobID, project.id, "1.4", "57", "", NotesFormat::plainText, std::nullopt, ArchiveFormat::zip,
                       true, time::toTimestamp(h.clock->now()));
        job.stage = stage;
        return job;
    }

    /// Sends an event through the engine's own stream: the waiting event task is resumed through the main queue,
    /// so running the queue applies it.
    void send(const EngineEvent& event) {
        h.env().engine->events().send(event);
        h.queue.runUntilIdle();
    }
    void change(const ReleaseJob& job) { send(EngineEvent::jobChanged(job)); }

    /// The job's release, saved as the engine saves it before it says the release is recorded.
    Release savedRelease() {
        Release release;
        release.id = jobID;
        release.projectID = project.id;
        release.version = "1.4";
        release.build = "57";
        h.store().saveRelease(release);
        return release;
    }

    std::vector<std::pair<std::string, std::string>> posted() const {
        std::vector<std::pair<std::string, std::string>> texts;
        for (const auto& n : h.notifications->posted())
            texts.emplace_back(n.summary, n.body);
        return texts;
    }

    Uuid jobID = Uuid::random();
};

Problem problemTitled(const std::string& title) {
    Problem problem;
    problem.title = title;
    problem.message = "What to do about " + title;
    return problem;
}

TEST(AppModelEvents, AFinishedJobIsAnnouncedOncePerRun) {
    EventsFixture f;
    f.change(f.job(JobStage::stagingFiles));
    f.change(f.job(JobStage::completed));
    f.change(f.job(JobStage::completed));
    using Texts = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(f.posted(),
              (Texts{{"Tally 1.4 is ready to upload", "Notarized and signed. Next, put three files on your host."}}));
    EXPECT_EQ(f.h->notified.get(), (std::set<std::string>{f.jobID.text() + "-done"}));
    EXPECT_EQ(f.h.notifications->posted().at(0).userInfo.at("projectID"), f.project.id.text());
}

struct HostCase {
    std::string name;
    std::optional<bool> r2Automatic;
    std::optional<bool> ftpAutomatic;
    std::optional<int> ftpPort;
    std::string title;
    std::string body;
};

class AnnouncingHosts : public ::testing::TestWithParam<HostCase> {};

TEST_P(AnnouncingHosts, TheFinishedNotificationNamesWhereTheReleaseGoes) {
    const HostCase& c = GetParam();
    EventsFixture f;
    Project project = f.project;
    if (c.r2Automatic) {
        project.r2 = R2UploadSettings{};
        project.r2->automatic = *c.r2Automatic;
    }
    if (c.ftpAutomatic) {
        project.ftp = FTPUploadSettings{};
        project.ftp->server = "ftp.example.com";
        project.ftp->port = c.ftpPort;
        project.ftp->automatic = *c.ftpAutomatic;
    }
    f.h.run(f.h->saveProject(project));
    f.change(f.job(JobStage::completed));
    ASSERT_EQ(f.posted().size(), 1u);
    EXPECT_EQ(f.posted()[0].first, c.title);
    EXPECT_EQ(f.posted()[0].second, c.body);
}

const std::string uploading = "Notarized and signed. Quillmark is putting it on ";
INSTANTIATE_TEST_SUITE_P(
    AppModelEvents, AnnouncingHosts,
    ::testing::Values(HostCase{"R2Automatic", true, std::nullopt, std::nullopt, "Tally 1.4 is uploading to Cloudflare",
                               uploading + "your bucket, then checking it's live."},
                      HostCase{"R2ByHandWinsOverFTP", false, true, std::nullopt, "Tally 1.4 is ready to upload",
                               "Notarized and signed. Next, put three files on your host."},
                      HostCase{"FTPWithPort", std::nullopt, true, 2121,
                               "Tally 1.4 is uploading to ftp.example.com:2121",
                               uploading + "your server, then checking it's live."},
                      HostCase{"FTPWithoutPort", std::nullopt, true, std::nullopt,
                               "Tally 1.4 is uploading to ftp.example.com",
                               uploading + "your server, then checking it's live."},
                      HostCase{"FTPByHand", std::nullopt, false, std::nullopt, "Tally 1.4 is ready to upload",
                               "Notarized and signed. Next, put three files on your host."}),
    [](const auto& info) { return info.param.name; });

TEST(AppModelEvents, NothingIsPostedWhileNotificationsAreOff) {
    EventsFixture f;
    f.h.preferences().setNotifyWhenReady(false);
    f.change(f.job(JobStage::completed));
    f.h.preferences().setNotifyWhenReady(true);
    f.change(f.job(JobStage::completed));
    EXPECT_TRUE(f.posted().empty());
    EXPECT_TRUE(f.h->notified.get().empty());
}

TEST(AppModelEvents, AStopForTheUserIsAnnouncedOncePerStageAndTitle) {
    EventsFixture f;
    ReleaseJob stopped = f.job(JobStage::archiving);
    stopped.overlay = JobOverlay::needsUserAction(problemTitled("Xcode needs you"));
    f.change(stopped);
    ReleaseJob resumed = f.job(JobStage::archiving);
    f.change(resumed);
    f.change(stopped); // the same stop again
    ReleaseJob otherTitle = stopped;
    otherTitle.overlay = JobOverlay::needsUserAction(problemTitled("Still stuck"));
    f.change(otherTitle);
    ReleaseJob failed = f.job(JobStage::failed);
    failed.problem = problemTitled("Xcode needs you");
    f.change(failed); // same title, another stage

    using Texts = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(f.posted(), (Texts{{"Xcode needs you", "What to do about Xcode needs you"},
                                 {"Still stuck", "What to do about Still stuck"},
                                 {"Xcode needs you", "What to do about Xcode needs you"}}));
    EXPECT_TRUE(f.h->notified.get().count(f.jobID.text() + "-archiving-Xcode needs you"));
    EXPECT_TRUE(f.h->notified.get().count(f.jobID.text() + "-failed-Xcode needs you"));
}

TEST(AppModelEvents, ARetryKeepsTheAppBusyAndTheClockTicking) {
    EventsFixture f;
    ReleaseJob retrying = f.job(JobStage::submitting);
    retrying.overlay = JobOverlay::retrying(problemTitled("No connection"), 1, time::toTimestamp(f.h.clock->now()));
    f.change(retrying);
    EXPECT_TRUE(f.posted().empty()) << "a retry isn't the user's business";
    EXPECT_EQ(f.h.activity->held, 1);
    EXPECT_EQ(f.h.activity->reasons, (std::vector<std::string>{"Releasing an app"}));

    // The clock moves each second while a job waits for a retry.
    const Timestamp before = f.h->clock.get();
    f.h.clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(f.h.runUntil([&] { return f.h->clock.get() != before; }));
    EXPECT_EQ(f.h->clock.get(), time::toTimestamp(f.h.clock->now()));

    ReleaseJob gaveUp = retrying;
    gaveUp.overlay = JobOverlay::recoverableFailed(problemTitled("No connection"));
    f.change(gaveUp);
    EXPECT_EQ(f.posted().size(), 1u);
    EXPECT_EQ(f.h.activity->held, 0);
    EXPECT_EQ(f.h->activity.get(), std::nullopt);
}

TEST(AppModelEvents, TheClockStandsStillWhileNoJobWaits) {
    EventsFixture f;
    ReleaseJob waiting = f.job(JobStage::stoppedWaiting);
    f.change(waiting);
    EXPECT_EQ(f.h.activity->held, 0);
    int changes = 0;
    withObservationTracking([&] { return f.h->clock.get(); }, [&] { ++changes; });
    f.h->tick();
    EXPECT_EQ(changes, 0);
    f.change(f.job(JobStage::waitingForApple));
    f.h.clock->advance(std::chrono::seconds(5));
    f.h->tick();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(f.h->clock.get(), time::toTimestamp(f.h.clock->now()));
}

TEST(AppModelEvents, LiveLogsGrowWhileAJobRunsAndGoWhenItEnds) {
    EventsFixture f;
    const JobLogEntry line{time::toTimestamp(f.h.clock->now()), "Archiving", JobStage::archiving};
    f.send(EngineEvent::log(f.jobID, line)); // before the job itself
    f.send(EngineEvent::log(f.jobID, line));
    EXPECT_EQ(f.h->liveLogs.get().at(f.jobID).size(), 2u);
    f.change(f.job(JobStage::failed));
    EXPECT_EQ(f.h->liveLogs.get().count(f.jobID), 1u) << "a failed job keeps its lines";
    f.change(f.job(JobStage::discarded));
    EXPECT_EQ(f.h->liveLogs.get().count(f.jobID), 0u);
}

TEST(AppModelEvents, ARecordedReleaseReloadsTheHistoryAndRecord) {
    EventsFixture f;
    const Release release = f.savedRelease();
    Project renamed = f.project;
    renamed.name = "Tally Pro";
    f.h.store().saveProject(renamed);
    f.send(EngineEvent::releaseRecorded(release, f.job(JobStage::completed)));
    ASSERT_TRUE(f.h.runUntil([&] { return !f.h->history(f.project.id).releases.empty(); }));
    EXPECT_EQ(f.h->history(f.project.id).releases.front().build, "57");
    ASSERT_TRUE(f.h.runUntil([&] { return f.h->project(f.project.id)->name == "Tally Pro"; }));
    EXPECT_EQ(f.h->screens.get().count(f.project.id), 0u) << "no automatic upload without a host that asks for it";
}

// The engine sends a recorded release, then its job's completion, which offers the release's upload: whoever sees
// the job completed finds the release in the history.
TEST(AppModelEvents, AJobIsCompletedOnlyOnceItsRecordedReleaseIsInTheHistory) {
    EventsFixture f;
    const Release release = f.savedRelease();
    std::optional<bool> releaseKnownWhenCompleted;
    std::function<void()> watch = [&] {
        withObservationTracking([&] { return f.h->jobs.get(); },
                                [&] {
                                    const auto jobs = f.h->jobs.get();
                                    const auto job = jobs.find(f.jobID);
                                    if (job != jobs.end() && job->second.stage == JobStage::completed)
                                        releaseKnownWhenCompleted = f.h->release(release.id, f.project.id).has_value();
                                    else
                                        watch();
                                });
    };
    watch();
    // Both wait in the stream before the model takes the first, as they do when the main thread was busy.
    f.h.env().engine->events().send(EngineEvent::releaseRecorded(release, f.job(JobStage::completed)));
    f.h.env().engine->events().send(EngineEvent::jobChanged(f.job(JobStage::completed)));
    ASSERT_TRUE(runUntilSettled(f.h.queue));
    ASSERT_TRUE(releaseKnownWhenCompleted) << "the job never showed completed";
    EXPECT_TRUE(*releaseKnownWhenCompleted) << "the job showed completed before its release was in the history";
}

TEST(AppModelEvents, AJobOfARemovedAppIsKeptButNotAnnounced) {
    EventsFixture f;
    f.h->projects = std::vector<Project>{};
    f.change(f.job(JobStage::completed));
    EXPECT_TRUE(f.posted().empty());
    EXPECT_EQ(f.h->jobs.get().count(f.jobID), 1u);
}

TEST(AppModelEvents, TheIconOfANewlyBuiltAppIsTakenOverOnce) {
    EventsFixture f;
    const fs::path app = f.h.root() / "Build" / "Tally.app";
    fs::create_directories(app / "Contents" / "Resources");
    PlistDict info;
    info["CFBundleIconFile"] = PlistValue(std::string("AppIcon"));
    files::writeAtomically(app / "Contents" / "Info.plist", PlistSerialization::xml(PlistValue(info)));
    files::writeAtomically(app / "Contents" / "Resources" / "AppIcon.icns", "icns");

    ReleaseJob exported = f.job(JobStage::verifyingApp);
    exported.exportedAppPath = app.string();
    f.change(exported);
    ASSERT_TRUE(f.h.runUntil([&] { return f.h->project(f.project.id)->appIconPath.has_value(); }));
    const auto kept = f.h->project(f.project.id)->appIconPath;
    EXPECT_TRUE(f.h->hasCachedIcon(*f.h->project(f.project.id)));
    EXPECT_EQ(files::read(*kept), "icns");
    std::size_t scratch = 0;
    for (const auto& entry : fs::directory_iterator(f.h.env().iconsFolder()))
        scratch += entry.path().filename().string().rfind("Quillmark-icon-", 0) == 0;
    EXPECT_EQ(scratch, 0u) << "the scratch copy went once kept";

    ReleaseJob again = exported;
    again.stage = JobStage::packaging;
    f.change(again);
    f.h.queue.runUntilIdle();
    EXPECT_EQ(f.h->project(f.project.id)->appIconPath, kept) << "the same build isn't taken over twice";
}

} // namespace
} // namespace qm
