// Loading shows the selected app first and reads the other apps' histories after it: whatever needs one of those
// histories waits for it, and nothing read later takes the place of what is newer.
#include "OperationFixtures.hpp"
#include "Platform/Observation/ObservationLoop.hpp"

#include "Platform/Observation/ObservationTracking.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

/// Connected apps as the store keeps them, in this sidebar order; the n-th app has three live releases, builds
/// 10·n − 2 to 10·n, and with `staged` the last app also has one staged above them.
struct Apps {
    explicit Apps(int count, bool staged = false) {
        std::vector<std::string> order;
        for (int n = 1; n <= count; ++n) {
            const std::string name = "App" + std::to_string(n);
            const fs::path container = h.root() / name / (name + ".xcodeproj");
            fs::create_directories(container);
            Project project = h.makeProject(name, container);
            project.uploadFolder = "https://example.com/" + name + "/";
            h.store().saveProject(project);
            for (int build = 10 * n - 2; build <= 10 * n; ++build) {
                Release release = makeRelease(project, "1." + std::to_string(build), std::to_string(build));
                release.uploadStatus = UploadStatus::verifiedLive;
                h.store().saveRelease(release);
            }
            if (staged && n == count)
                h.store().saveRelease(makeRelease(project, "2.0", std::to_string(10 * n + 1)));
            order.push_back(project.id.text());
            list.push_back(project);
        }
        h.env().defaults->set(DefaultsKey<std::vector<std::string>>{AppModel::sidebarOrderKey, {}}, order);
    }

    /// Starts load() and runs the main queue only until the model says it has loaded: what the window shows first.
    void loadUntilShown() {
        h->startTask(h->load());
        ASSERT_TRUE(h.runUntil([&] { return h->isLoaded.get(); }));
    }
    bool allRead() { return h->unreadHistories.get().empty(); }
    const Uuid& id(int n) const { return list[static_cast<std::size_t>(n - 1)].id; }

    ModelHarness h;
    std::vector<Project> list;
};

TEST(AppModelHistoryReading, TheSelectedAppIsReadFirstAndTheOthersFillInAfterTheWindowShows) {
    Apps apps(3, true);
    apps.loadUntilShown();
    auto& h = apps.h;

    EXPECT_EQ(h->selectedProjectID.get(), apps.id(1));
    EXPECT_TRUE(h->isHistoryRead(apps.id(1)));
    EXPECT_EQ(h->history(apps.id(1)).releases.size(), 3u);
    EXPECT_EQ(h->unreadHistories.get(), (std::set<Uuid>{apps.id(2), apps.id(3)}));
    EXPECT_FALSE(h->isHistoryRead(apps.id(3)));
    EXPECT_TRUE(h->unfinishedReleases(apps.id(3)).empty()) << "its staged release isn't known yet";

    ASSERT_TRUE(h.runUntil([&] { return apps.allRead(); }));
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(h->history(apps.id(n)).nextBuild(), std::to_string(10 * n + (n == 3 ? 2 : 1)));
    ASSERT_EQ(h->unfinishedReleases(apps.id(3)).size(), 1u) << "the sidebar's \"Upload\" fills in";
    EXPECT_TRUE(h->isHistoryRead(apps.id(3)));
}

// The window draws the loaded app in the main-queue work that "loaded" sets off; on a small machine the other apps'
// reading would take the cores from it, so it starts only after that work. Here that work stores a release of app 2
// straight into the store: read after it, the history holds it.
TEST(AppModelHistoryReading, TheOthersAreReadAfterTheWorkThatLoadedSetOff) {
    Apps apps(3);
    auto& h = apps.h;
    const Project second = apps.list[1];
    bool drawn = false;
    ObservationLoop window(h.queue, [&] {
        if (!h->isLoaded.get() || drawn)
            return;
        drawn = true;
        EXPECT_FALSE(h->isHistoryRead(second.id));
        // Busy until something has reported back to the main queue: a reader already out would have read app 2.
        ASSERT_TRUE(h.queue.waitUntilPending(1));
        Release later = makeRelease(second, "1.21", "21");
        later.uploadStatus = UploadStatus::verifiedLive;
        h.store().saveRelease(later);
    });
    apps.loadUntilShown();
    ASSERT_TRUE(h.runUntil([&] { return apps.allRead(); }));
    EXPECT_TRUE(drawn);
    EXPECT_EQ(h->history(second.id).releases.size(), 4u);
    EXPECT_EQ(h->history(second.id).nextBuild(), "22");
}

TEST(AppModelHistoryReading, AReleaseStartedBeforeItsHistoryIsReadNumbersItsBuildAboveIt) {
    Apps apps(3);
    ScriptedEngine engine(apps.h);
    apps.loadUntilShown();
    auto& h = apps.h;
    ASSERT_FALSE(h->isHistoryRead(apps.id(2)));

    h.run(h->startRelease(apps.id(2), "2.0", std::nullopt, "", std::nullopt));
    const auto jobs = h->jobs.get();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs.begin()->second.build, "21") << "never numbered from an empty history";
    EXPECT_TRUE(engine.gates[0]->waitUntilEntered()); // the job rests at its first stage until the test ends
}

TEST(AppModelHistoryReading, AFeedUpdateStagedBeforeItsHistoryIsReadListsWhatIsLive) {
    Apps apps(3);
    apps.loadUntilShown();
    auto& h = apps.h;
    ASSERT_FALSE(h->isHistoryRead(apps.id(3)));

    const StagedFeed staged = h.run(h->stageFeedUpdate(apps.id(3), std::nullopt));
    EXPECT_NE(files::read(staged.appcast).find("<sparkle:version>30</sparkle:version>"), std::string::npos)
        << "never an empty feed";
    EXPECT_EQ(staged.newestReleaseID, h->history(apps.id(3)).releases.front().id);
}

TEST(AppModelHistoryReading, WhatIsReadLaterNeverReplacesWhatTheModelAlreadyHolds) {
    Apps apps(3);
    apps.loadUntilShown();
    auto& h = apps.h;

    // Connected again while its history is read: the stored history arrives, not the empty one of the connect.
    h->addProject(apps.list[1], FeedHistory{});
    EXPECT_FALSE(h->isHistoryRead(apps.id(2)));
    // Removed while its history is read: it stays gone.
    h.run(h->removeProject(apps.list[2]));
    EXPECT_TRUE(h->isHistoryRead(apps.id(3)));

    ASSERT_TRUE(h.runUntil([&] { return apps.allRead(); }));
    EXPECT_EQ(h->history(apps.id(2)).releases.size(), 3u);
    EXPECT_FALSE(h->histories.get().contains(apps.id(3)));
    EXPECT_FALSE(h->project(apps.id(3)));
}

/// The batches of histories the model takes in, each with its apps in the order they are marked read: a batch's
/// histories arrive in one change, then its apps are marked read one by one, all on the main thread.
class ReadBatches {
public:
    explicit ReadBatches(AppModel& model) : state_(std::make_shared<State>(model)) { watch(state_); }
    std::vector<std::vector<Uuid>> batches() const { return state_->batches; }

private:
    struct State {
        explicit State(AppModel& model) : model(model) {}
        AppModel& model;
        std::set<Uuid> held;
        std::set<Uuid> unread;
        std::vector<std::vector<Uuid>> batches;
    };

    static void watch(const std::shared_ptr<State>& state) {
        const auto [held, unread] = withObservationTracking(
            [&] {
                std::set<Uuid> ids;
                for (const auto& [id, history] : state->model.histories.get())
                    ids.insert(id);
                return std::pair(ids, state->model.unreadHistories.get());
            },
            [state] { watch(state); });
        if (std::any_of(held.begin(), held.end(), [&](const Uuid& id) { return !state->held.contains(id); }))
            state->batches.emplace_back();
        for (const Uuid& id : state->unread)
            if (!unread.contains(id) && !state->batches.empty())
                state->batches.back().push_back(id);
        state->held = held;
        state->unread = unread;
    }

    std::shared_ptr<State> state_;
};

TEST(AppModelHistoryReading, AnAppClickedBeforeItsHistoryIsReadIsReadNext) {
    Apps apps(100); // more than the readers take at once
    apps.loadUntilShown();
    auto& h = apps.h;
    const ReadBatches read(*h);
    h->selectedProjectID = apps.id(100);
    ASSERT_TRUE(h.runUntil([&] { return apps.allRead(); }));

    // It heads the next batch a reader takes, a whole one. Batches are read side by side, so which of the other
    // apps are read before it is the threads' business, not the order of the list.
    const auto batches = read.batches();
    const auto its = std::find_if(batches.begin(), batches.end(), [&](const std::vector<Uuid>& batch) {
        return std::find(batch.begin(), batch.end(), apps.id(100)) != batch.end();
    });
    ASSERT_NE(its, batches.end());
    EXPECT_EQ(its->front().text(), apps.id(100).text()) << "the clicked app goes before the ones above it in the list";
    EXPECT_EQ(its->size(), 16u);
    EXPECT_EQ(h->history(apps.id(100)).releases.size(), 3u);
}

} // namespace
} // namespace qm::testing
