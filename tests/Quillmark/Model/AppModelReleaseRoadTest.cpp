#include "OperationFixtures.hpp"
#include "ReleaseRoad.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <tuple>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

TEST(AppModelReleaseRoadTest, AReleaseGoesThroughTheEngineToThreeStagedFiles) {
    if (!standinsBuilt())
        GTEST_SKIP() << "the stand-in tools aren't built";
    privateTrashHome();
    ModelHarness h;
    const auto project = connectPebble(h);
    h.run(h->load());

    h.run(h->startRelease(project.id, "1.1", std::nullopt, "Faster counting.", std::nullopt));
    const auto jobID = *h->screens.get().at(project.id).jobID();
    // The two locks have different spans: the release lock holds until the job is completed or
    // discarded, the settings lock only while the release is running and not stopped for the user.
    EXPECT_EQ(std::string(h->releaseLock(project.id)->what()),
              "Pebble 1.1 isn't finished. Finish or discard it first: it depends on the project and the feed as they "
              "are.");
    EXPECT_EQ(h->settingsLock(project.id),
              "Pebble 1.1 is being released. Its settings can't change until it finishes, or you cancel it.");

    const auto job = settleJob(h, jobID);
    ASSERT_EQ(job.stage, JobStage::completed) << (job.currentProblem() ? job.currentProblem()->title : "");
    // The job can be completed before its release is in the model's history, so the queue runs on
    // until the record is there; at(0) below relies on it.
    h.runUntil([&] { return h->history(project.id).releases.size() == 1; });
    const auto release = h->history(project.id).releases.at(0);
    EXPECT_EQ(release.version, "1.1");
    EXPECT_EQ(release.uploadStatus, UploadStatus::staged);
    ASSERT_TRUE(release.stagedFolder);
    std::vector<std::string> staged;
    for (const auto& entry : fs::directory_iterator(*release.stagedFolder))
        staged.push_back(entry.path().filename().string());
    // Directory order isn't specified, so the names are sorted. Capitals come before small
    // letters, which puts appcast.xml last.
    std::sort(staged.begin(), staged.end());
    EXPECT_EQ(staged, (std::vector<std::string>{"Pebble-1.1.zip", "Pebble-latest.zip", "appcast.xml"}));
    EXPECT_FALSE(h->releaseLock(project.id));
    EXPECT_EQ(h->settingsLock(project.id), std::nullopt);

    // Exactly one "ready to upload" notification, however often the engine reports the finished job.
    const auto posted = h.notifications->posted();
    EXPECT_EQ(std::count_if(posted.begin(), posted.end(),
                            [](const auto& n) { return n.summary == "Pebble 1.1 is ready to upload"; }),
              1);

    // Taking the release back puts its folder, its Xcode archive and its record in the Trash.
    h.run(h->cancelStagedRelease(release));
    EXPECT_FALSE(fs::exists(*release.stagedFolder));
    EXPECT_TRUE(h->history(project.id).releases.empty());
    const auto listing = trashListing();
    EXPECT_NE(listing.find(fs::path(*release.stagedFolder).lexically_normal().parent_path().string()),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find(".xcarchive"), std::string::npos) << listing;
}

TEST(AppModelReleaseRoadTest, ADiscardedReleaseFreesTheApp) {
    if (!standinsBuilt())
        GTEST_SKIP() << "the stand-in tools aren't built";
    ModelHarness h;
    auto project = connectPebble(h);
    // A project that no longer builds: the release stops for the user at archiving.
    fs::remove_all(fs::path(project.containerPath).parent_path() / "Pebble");
    h.run(h->load());
    h.run(h->startRelease(project.id, "1.1", std::nullopt, "", std::nullopt));
    const auto jobID = *h->screens.get().at(project.id).jobID();
    const auto stopped = settleJob(h, jobID);
    EXPECT_TRUE(stopped.isWaitingOnUser());
    // A stopped job still holds the release lock, so the app isn't free for another release until
    // this one is discarded or finished.
    EXPECT_TRUE(h->releaseLock(project.id));
    EXPECT_EQ(h->settingsLock(project.id), std::nullopt); // the user can change what caused it

    h.run(h->discardJob(stopped));
    EXPECT_EQ(h->screens.get().at(project.id), ProjectScreen::home());
    // The screen is home as soon as discardJob ends, while the job's new stage may come later. The
    // job stays in the map as discarded, so at() still finds it.
    h.runUntil([&] { return !h->jobs.get().at(jobID).isActive(); });
    EXPECT_EQ(h->jobs.get().at(jobID).stage, JobStage::discarded);
    EXPECT_FALSE(h->releaseLock(project.id));
}

TEST(AppModelReleaseRoadTest, ContinuePressedSeveralTimesFinishesTheRelease) {
    if (!standinsBuilt())
        GTEST_SKIP() << "the stand-in tools aren't built";
    privateTrashHome();
    ModelHarness h;
    const auto project = connectPebble(h);
    // Pebble's updater is started in code the check no longer sees: the release stops and asks to continue.
    for (const char* name : {"PebbleApp.swift", "CheckForUpdates.swift"}) {
        const auto file = fs::path(project.containerPath).parent_path() / "Pebble" / name;
        // The old text is read in full before the write starts, so the file can be rewritten from
        // itself.
        files::writeAtomically(file, "// Added by Quillmark.\n" + files::read(file));
    }
    h.run(h->load());
    h.run(h->startRelease(project.id, "1.1", std::nullopt, "", std::nullopt));
    const auto jobID = *h->screens.get().at(project.id).jobID();
    const auto stopped = settleJob(h, jobID);
    ASSERT_TRUE(stopped.isWaitingOnUser());
    ASSERT_EQ(stopped.currentProblem()->secondaryAction, Problem::Action::continueRelease);

    // Continue Release pressed three times before the first press got anywhere.
    int ended = 0;
    // The three tasks get the same stopped copy of the job, so the later ones ask for something
    // already requested. The counter goes up however a task ends; captured by reference, it must
    // outlive them, which the wait for 3 sees to.
    for (int press = 0; press < 3; ++press)
        std::ignore = spawn<void>(h.queue, h->continueRelease(stopped), [&ended](TaskOutcome<void>) { ++ended; });
    ASSERT_TRUE(h.runUntil([&] { return ended == 3; }));
    const auto job = settleJob(h, jobID);
    EXPECT_EQ(job.stage, JobStage::completed) << (job.currentProblem() ? job.currentProblem()->title : "");
    // The extra presses are silent: they neither spoil the release nor raise an alert.
    EXPECT_TRUE(h.alerts.alerts.empty());
}

} // namespace
} // namespace qm::testing
