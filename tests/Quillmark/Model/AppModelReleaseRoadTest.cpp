#include "OperationFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;


bool standinsBuilt() {
    const auto bin = fs::path(QM_BINARY_DIR) / "standins" / "bin";
    return fs::exists(bin / "xcrun") && fs::exists(bin / "xcodebuild") && fs::exists(bin / "codesign");
}

/// The Pebble sample connected as the connect flow leaves it: ready, its update key (made here) bound.
Project connectPebble(ModelHarness& h) {
    const auto copy = h.copySampleProject("Pebble");
    const auto publicKey = h->env.keyStore->createKey("Pebble");
    const auto plist = copy / "Pebble" / "Info.plist";
    auto text = files::read(plist);
    text.replace(text.find(sampleKey), std::string_view(sampleKey).size(), publicKey);
    files::writeAtomically(plist, text);
    auto project =
        Project::make(Uuid::random(), "Pebble", (copy / "Pebble.xcodeproj").string(), ContainerKind::project, "Pebble",
                      "Release", "Pebble", "com.example.Pebble", std::string("7QX2L9K4MB"), SigningSetup{},
                      ArchiveFormat::zip, Readiness::ready(), time::toTimestamp(h.clock->now()));
    project.uploadFolder = "https://updates.example.com/pebble/";
    project.sparkle = SparkleBinding{"Pebble", publicKey, SparkleBinding::fingerprintOf(publicKey)};
    h.run(h->saveProject(project));
    // Notarization is set up once per machine, as the settings' notary key sheet does it.
    const auto key = h.root() / "AuthKey_AB12CD34EF.p8";
    files::writeAtomically(
        key, "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49\n-----END PRIVATE KEY-----\n");
    h.run(h->setUpNotaryKey(key, "AB12CD34EF", "69a6de7e-1111-47e3-e053-5b8c7c11a4d1"));
    return project;
}

/// Runs the model until the job rests (finished, or waiting for the user); while nothing happens and a sleep is
/// parked (a wait for Apple, a retry), virtual time moves to its end.
ReleaseJob settle(ModelHarness& h, const Uuid& jobID) {
    const auto resting = [&] {
        const auto jobs = h->jobs.get();
        const auto it = jobs.find(jobID);
        return it != jobs.end() && (!it->second.isActive() || it->second.isWaitingOnUser());
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (!resting() && std::chrono::steady_clock::now() < limit) {
        if (!h.queue.runUntil(resting, std::chrono::milliseconds(50)) && h.clock->sleeperCount() > 0)
            h.clock->advanceToNextDeadline();
    }
    EXPECT_TRUE(resting()) << "the job never came to rest";
    return h->jobs.get().at(jobID);
}

TEST(AppModelReleaseRoadTest, AReleaseGoesThroughTheEngineToThreeStagedFiles) {
    if (!standinsBuilt())
        GTEST_SKIP() << "the stand-in tools aren't built";
    privateTrashHome();
    ModelHarness h;
    const auto project = connectPebble(h);
    h.run(h->load());

    h.run(h->startRelease(project.id, "1.1", std::nullopt, "Faster counting.", std::nullopt));
    const auto jobID = *h->screens.get().at(project.id).jobID();
    EXPECT_EQ(std::string(h->releaseLock(project.id)->what()),
              "Pebble 1.1 isn't finished. Finish or discard it first: it depends on the project and the feed as they "
              "are.");
    EXPECT_EQ(h->settingsLock(project.id),
              "Pebble 1.1 is being released. Its settings can't change until it finishes, or you cancel it.");

    const auto job = settle(h, jobID);
    ASSERT_EQ(job.stage, JobStage::completed) << (job.currentProblem() ? job.currentProblem()->title : "");
    h.runUntil([&] { return h->history(project.id).releases.size() == 1; });
    const auto release = h->history(project.id).releases.at(0);
    EXPECT_EQ(release.version, "1.1");
    EXPECT_EQ(release.uploadStatus, UploadStatus::staged);
    ASSERT_TRUE(release.stagedFolder);
    std::vector<std::string> staged;
    for (const auto& entry : fs::directory_iterator(*release.stagedFolder))
        staged.push_back(entry.path().filename().string());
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
    const auto stopped = settle(h, jobID);
    EXPECT_TRUE(stopped.isWaitingOnUser());
    EXPECT_TRUE(h->releaseLock(project.id));
    EXPECT_EQ(h->settingsLock(project.id), std::nullopt); // the user can change what caused it

    h.run(h->discardJob(stopped));
    EXPECT_EQ(h->screens.get().at(project.id), ProjectScreen::home());
    h.runUntil([&] { return !h->jobs.get().at(jobID).isActive(); });
    EXPECT_EQ(h->jobs.get().at(jobID).stage, JobStage::discarded);
    EXPECT_FALSE(h->releaseLock(project.id));
}

} // namespace
} // namespace qm::testing
