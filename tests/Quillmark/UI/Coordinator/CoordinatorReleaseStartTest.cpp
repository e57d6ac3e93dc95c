// Every way into a release: the readiness check, a busy app, the track a staged release leaves free, and one
// release sheet, the newest request's, however often it is asked for.
#include "Platform/Concurrency/Task.hpp"
#include "Platform/Files/Files.hpp"
#include "Quillmark/ReleaseScreens/ScreenFixtures.hpp"
#include "Quillmark/UI/Coordinator/Coordinator.hpp"
#include "Quillmark/UI/Support/ScreenHarness.hpp"

#include <QDialog>
#include <QMainWindow>

#include <gtest/gtest.h>
#include <tuple>

namespace qm {
namespace {

struct SheetRequest {
    Uuid projectID;
    std::optional<std::string> version;
    std::optional<std::string> notes;
    std::optional<Uuid> track;
};

class CoordinatorReleaseStartTest : public ::testing::Test {
protected:
    CoordinatorReleaseStartTest() {
        SheetFactory sheets;
        sheets.releaseSheet = [this](const ScreenContext&, const Uuid& projectID,
                                     const std::optional<std::string>& version, const std::optional<std::string>& notes,
                                     const std::optional<Uuid>& track, const GitState&) {
            requests.push_back({projectID, version, notes, track});
            auto sheet = std::make_unique<QDialog>();
            sheet->setObjectName(QStringLiteral("releaseSheet"));
            return sheet;
        };
        sheets.notaryKey = [this](const ScreenContext&, std::function<void()>) {
            ++keySheets;
            auto sheet = std::make_unique<QDialog>();
            sheet->setObjectName(QStringLiteral("notaryKeySheet"));
            return sheet;
        };
        coordinator = std::make_unique<Coordinator>(*h, h.dialogs, h.workspace, h.queue, *h.clock, h.scheduler,
                                                    std::move(sheets));
        window.resize(800, 600);
        window.show();
        coordinator->setMainWindow(&window);

        Project atlas = testing::screenProject();
        beta = testing::channelTrack();
        atlas.tracks = std::vector<Track>{beta};
        const auto container = h.root() / "Atlas.xcodeproj";
        std::filesystem::create_directories(container);
        atlas.containerPath = container.string();
        h.run(h->saveProject(atlas));
        project = atlas;
    }

    void stage(const std::optional<Track>& track, UploadStatus status) {
        Release release = testing::screenRelease(project, "1." + std::to_string(builds), std::to_string(builds), track);
        ++builds;
        release.uploadStatus = status;
        h->histories.mutate(
            [&](auto& all) { all[project.id].releases.insert(all[project.id].releases.begin(), release); });
    }

    void settle() {
        // A request replaced by a newer one may still read git after the newer one has opened its sheet.
        ASSERT_TRUE(runUntilSettled(h.queue));
    }

    testing::ScreenHarness h;
    std::unique_ptr<Coordinator> coordinator;
    QMainWindow window;
    Project project;
    Track beta;
    int builds = 10;
    std::vector<SheetRequest> requests;
    int keySheets = 0;
};

TEST_F(CoordinatorReleaseStartTest, OpensOneSheetOnTheRequestedTrack) {
    coordinator->startRelease(project.id, std::nullopt, std::nullopt, std::nullopt); // replaced by the newer one
    coordinator->startRelease(project.id, std::string("3.1"), std::string("Old notes"), beta.id);
    settle();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].version, "3.1");
    EXPECT_EQ(requests[0].notes, "Old notes");
    EXPECT_EQ(requests[0].track, beta.id);
    ASSERT_EQ(coordinator->presentedSheets().size(), 1u);
    EXPECT_EQ(coordinator->presentedSheets().front()->objectName(), QStringLiteral("releaseSheet"));
}

TEST_F(CoordinatorReleaseStartTest, AStagedReleaseMovesTheSheetToAFreeTrack) {
    stage(std::nullopt, UploadStatus::staged);
    stage(beta, UploadStatus::verifiedLive);
    coordinator->startRelease(project.id, std::nullopt, std::nullopt, std::nullopt);
    settle();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].track, beta.id);

    // Every line holds a staged release: the requested one after all.
    stage(beta, UploadStatus::staged);
    coordinator->startRelease(project.id, std::nullopt, std::nullopt, std::nullopt);
    settle();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].track);
}

TEST_F(CoordinatorReleaseStartTest, NoSheetForAnUnknownOrBusyApp) {
    coordinator->startRelease(Uuid::random(), std::nullopt, std::nullopt, std::nullopt);

    ReleaseJob job(Uuid::random(), project.id, "2.0", "20", "", NotesFormat::plainText, std::nullopt,
                   ArchiveFormat::zip, true, time::toTimestamp(h.clock->now()));
    h->jobs.mutate([&](auto& all) { all[job.id] = job; });
    coordinator->startRelease(project.id, std::nullopt, std::nullopt, std::nullopt);
    settle();
    EXPECT_TRUE(requests.empty());

    // A job that starts while the git state is read: no sheet, and the next request is heard again.
    h->jobs.mutate([&](auto& all) { all.clear(); });
    coordinator->startRelease(project.id, std::nullopt, std::nullopt, std::nullopt);
    h->jobs.mutate([&](auto& all) { all[job.id] = job; });
    settle();
    EXPECT_TRUE(requests.empty());
    h->jobs.mutate([&](auto& all) { all.clear(); });
    coordinator->startRelease(project.id, std::nullopt, std::nullopt, std::nullopt);
    settle();
    EXPECT_EQ(requests.size(), 1u);
}

// The start reads git off the main thread; a coordinator gone meanwhile (the app quitting) is never touched when
// git answers.
TEST_F(CoordinatorReleaseStartTest, AStartOutlivedByItsCoordinatorShowsNothing) {
    coordinator->startRelease(project.id, std::nullopt, std::nullopt, std::nullopt);
    coordinator.reset();
    h.queue.runUntilIdle();
    while (backgroundWorkInFlight() > 0) {
        ASSERT_TRUE(h.runUntil([] { return backgroundWorkInFlight() == 0; }));
        h.queue.runUntilIdle();
    }
    EXPECT_TRUE(requests.empty());
}

TEST_F(CoordinatorReleaseStartTest, AnAppThatIsNotReadyOpensNoSheet) {
    std::filesystem::remove_all(project.containerPath); // the project file is gone
    coordinator->startRelease(project.id, std::nullopt, std::nullopt, std::nullopt);
    h.queue.runUntilIdle();
    EXPECT_TRUE(requests.empty());
}

TEST_F(CoordinatorReleaseStartTest, ReleaseWhileTheNotaryKeyIsStoredWaitsForIt) {
    struct Case {
        const char* keyID;
        std::size_t releaseSheets; ///< a stored key opens the release sheet; a refused one keeps its own sheet
    };
    const auto key = h.root() / "AuthKey.p8";
    files::writeAtomically(key, "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49\n"
                                "-----END PRIVATE KEY-----\n");
    for (const Case& c : {Case{"bad id!", 0}, Case{"AB12CD34EF", 1}}) {
        // No key yet: the app isn't ready to release.
        h->status.mutate([](EnvironmentStatus& status) {
            status.notaryProfile.reset();
            status.notaryValid = false;
        });
        ASSERT_EQ(h->readinessProblem(project)->kind, Problem::Kind::notaryKey) << c.keyID;

        // The key sheet's Add Key, then Release… twice while the key is being checked and stored.
        bool stored = false;
        std::ignore = spawn<void>(h.queue, h->setUpNotaryKey(key, c.keyID, "69a6de70-03db-47e3-e053-5b8c7c11a4d1"),
                                  [&stored](TaskOutcome<void>) { stored = true; });
        ASSERT_TRUE(h.runUntil([&] { return h->isSettingUpNotaryKey(); })) << c.keyID;
        coordinator->startRelease(project.id, std::nullopt, std::nullopt, std::nullopt);
        coordinator->startRelease(project.id, std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(h.runUntil([&] { return stored; })) << c.keyID;
        settle();
        EXPECT_EQ(requests.size(), c.releaseSheets) << c.keyID;
        EXPECT_EQ(keySheets, 0) << c.keyID << ": no second key sheet";
        requests.clear();
    }
}

TEST_F(CoordinatorReleaseStartTest, ReleaseOnAnAppWhoseHistoryIsStillBeingReadWaitsForIt) {
    // Its stored history holds a staged release of the main feed, which moves the sheet to the free track: only
    // known once the history is read.
    Release staged = testing::screenRelease(project, "1.9", "19");
    staged.uploadStatus = UploadStatus::staged;
    h.store().saveRelease(staged);
    h->unreadHistories.mutate([&](std::set<Uuid>& unread) { unread.insert(project.id); });

    coordinator->startRelease(project.id, std::nullopt, std::nullopt, std::nullopt);
    coordinator->startRelease(project.id, std::nullopt, std::nullopt, std::nullopt); // one sheet all the same
    h.queue.runUntilIdle();
    EXPECT_TRUE(requests.empty()) << "no sheet before the history is read";

    h.run(h->reloadHistory(project.id));
    settle();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].track, beta.id);
}

} // namespace
} // namespace qm
