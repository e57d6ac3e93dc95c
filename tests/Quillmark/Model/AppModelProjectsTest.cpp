#include "OperationFixtures.hpp"

#include "Quillmark/Model/KeychainSecretStore.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <tuple>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

Project stored(ModelHarness& h, const std::string& name, const fs::path& container) {
    auto project = h.makeProject(name, container);
    project.uploadFolder = "https://example.com/" + name + "/";
    h.run(h->saveProject(project));
    return project;
}

/// Gives the project a kept icon, so adding it starts no icon compile (which would outlive the test).
void keepIcon(ModelHarness& h, Project& project) {
    const auto icon = h->iconFolder(project.id) / "AppIcon-1.icns";
    fs::create_directories(icon.parent_path());
    files::writeAtomically(icon, "icns");
    project.appIconPath = icon.string();
}

TEST(AppModelProjectsTest, AddingKeepsTheHeldRecordAndSelectsIt) {
    ModelHarness h;
    auto first = h.makeProject("First", h.root() / "First.xcodeproj");
    keepIcon(h, first);
    h.run(h->saveProject(first));
    auto renamed = first;
    renamed.name = "Not this one";
    FeedHistory history;
    history.releases.push_back(makeRelease(first, "1.0", "1"));
    h->selectedProjectID = std::nullopt;
    h->addProject(renamed, history);
    EXPECT_EQ(h->projects.get().size(), 1u);
    EXPECT_EQ(h->project(first.id)->name, "First");
    EXPECT_EQ(h->history(first.id), history);
    EXPECT_EQ(h->selectedProjectID.get(), first.id);

    auto fresh = h.makeProject("Fresh", h.root() / "Fresh.xcodeproj");
    keepIcon(h, fresh);
    h->addProject(fresh, {});
    const auto projects = h->projects.get();
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(projects.back().id, fresh.id);
    EXPECT_EQ(h->selectedProjectID.get(), fresh.id);
}

TEST(AppModelProjectsTest, AConnectedProjectIsFoundByItsPathHoweverWritten) {
    ModelHarness h;
    const auto copy = h.copySampleProject("Pebble");
    const auto project = stored(h, "Pebble", copy / "Pebble.xcodeproj");
    fs::create_directory_symlink(copy, h.root() / "Shortcut");
    struct Case {
        fs::path path;
        bool found;
    };
    const std::vector<Case> cases{
        {copy / "Pebble.xcodeproj", true},
        {copy / "Pebble.xcodeproj" / "", true},
        {h.root() / "Shortcut" / "Pebble.xcodeproj", true},
        {copy / "Pebble" / ".." / "." / "Pebble.xcodeproj", true},
        {copy / "pebble.xcodeproj", false},
        {copy / "Other.xcodeproj", false},
    };
    for (const auto& c : cases) {
        const auto found = h->connectedProject(c.path);
        EXPECT_EQ(found.has_value(), c.found) << c.path;
        if (found) {
            EXPECT_EQ(found->id, project.id);
        }
    }
}

TEST(AppModelProjectsTest, SchemeChoicesAreReadAfresh) {
    ModelHarness h;
    const auto copy = h.copySampleProject("Pebble");
    auto project = stored(h, "Pebble", copy / "Pebble.xcodeproj");
    project.bundleIdentifier = "com.example.Pebble";
    const auto choices = h.run(h->reinspectProject(project));
    ASSERT_TRUE(choices);
    ASSERT_FALSE(choices->schemes.empty());
    EXPECT_EQ(choices->schemes.front().name, "Pebble");
    EXPECT_EQ(choices->schemes.front().kind, SchemeChoice::Kind::thisApp);
    EXPECT_FALSE(choices->configurations.empty());

    project.containerPath = (h.root() / "Missing.xcodeproj").string();
    EXPECT_EQ(h.run(h->reinspectProject(project)), std::nullopt);
}

/// Where a held run waits: shared by the test and the runner, so it outlives either.
struct RunGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
};

/// A tool runner whose every run waits at the gate until the test lets it go.
class GatedInspectionRunner final : public ToolRunning {
public:
    explicit GatedInspectionRunner(std::shared_ptr<RunGate> gate) : gate_(std::move(gate)) {}
    ToolOutput run(const CommandPlan&, const ToolLineHandler&, std::stop_token) override {
        const auto gate = gate_;
        std::unique_lock lock(gate->mutex);
        gate->started = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->released; });
        return ToolOutput{};
    }

private:
    std::shared_ptr<RunGate> gate_;
};

TEST(AppModelProjectsTest, AReadStillRunningWhenTheModelGoesKeepsTheRunnerItRunsWith) {
    ModelHarness h;
    const auto gate = std::make_shared<RunGate>();
    auto env = h.makeEnvironment();
    env.runner = std::make_shared<GatedInspectionRunner>(gate);
    const std::weak_ptr<ToolRunning> runner = env.runner;
    auto model = std::make_unique<AppModel>(std::move(env), h.queue, h.alerts);
    bool ended = false;
    std::ignore = spawn<std::optional<SchemeChoices>>(
        h.queue, model->reinspectProject(h.makeProject("Pebble", h.root() / "P")), [&ended](auto) { ended = true; });
    h.queue.runUntilIdle(); // the task starts its read on a worker
    {
        std::unique_lock lock(gate->mutex);
        gate->changed.wait(lock, [&] { return gate->started; });
    }
    model.reset();
    EXPECT_FALSE(runner.expired()) << "the read still running holds its runner";
    {
        std::lock_guard lock(gate->mutex);
        gate->released = true;
    }
    gate->changed.notify_all();
    EXPECT_TRUE(h.runUntil([] { return backgroundWorkInFlight() == 0; }));
    h.queue.runUntilIdle();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(runner.expired()) << "and lets it go once it has ended";
}

TEST(AppModelProjectsTest, RemovingMovesTheDataToTheTrashAndForgetsUnusedSecrets) {
    privateTrashHome();
    ModelHarness h;
    std::vector<Project> apps;
    for (const auto* name : {"A", "B", "C"})
        apps.push_back(stored(h, name, h.root() / name));
    R2UploadSettings shared;
    shared.accountID = "0123456789abcdef0123456789abcdef";
    shared.bucket = "apps";
    shared.keyID = "SHAREDKEY";
    R2UploadSettings own = shared;
    own.keyID = "OWNKEY";
    apps[0].r2 = shared;
    apps[1].r2 = shared;
    apps[2].r2 = own;
    for (auto& app : apps)
        h.run(h->saveProject(app));
    h->env.r2Secrets->save("shared-secret-value", "SHAREDKEY");
    h->env.r2Secrets->save("own-secret-value", "OWNKEY");
    h->selectedProjectID = apps[0].id;

    // Busy apps stay.
    ReleaseJob job(Uuid::random(), apps[2].id, "1.0", "1", "", std::nullopt, std::nullopt, ArchiveFormat::zip, true,
                   Timestamp{});
    job.stage = JobStage::buildFailed;
    h->jobs.mutate([&](auto& all) { all[job.id] = job; });
    h.run(h->removeProject(apps[2]));
    EXPECT_EQ(h->projects.get().size(), 3u);
    h->jobs.set({});

    // The selected app goes: the first remaining one is selected; the shared key stays in the keychain.
    h->screens.mutate([&](auto& all) { all[apps[0].id] = ProjectScreen::home(); });
    h.run(h->removeProject(apps[0]));
    EXPECT_EQ(h->projects.get().size(), 2u);
    EXPECT_EQ(h->selectedProjectID.get(), apps[1].id);
    EXPECT_FALSE(h->screens.get().contains(apps[0].id));
    EXPECT_FALSE(fs::exists(h.store().projectFolder(apps[0].id)));
    EXPECT_NE(trashListing().find(h.store().projectFolder(apps[0].id).string()), std::string::npos);
    EXPECT_TRUE(h->env.r2Secrets->exists("SHAREDKEY"));

    // An unselected app goes: the selection stays; its own key leaves the keychain.
    h.run(h->removeProject(apps[2]));
    EXPECT_EQ(h->selectedProjectID.get(), apps[1].id);
    EXPECT_FALSE(h->env.r2Secrets->exists("OWNKEY"));

    // The last app goes, even when its data folder is gone already: no selection is left.
    fs::remove_all(h.store().projectFolder(apps[1].id));
    h.run(h->removeProject(apps[1]));
    EXPECT_TRUE(h->projects.get().empty());
    EXPECT_EQ(h->selectedProjectID.get(), std::nullopt);
    EXPECT_FALSE(h->env.r2Secrets->exists("SHAREDKEY"));
}

} // namespace
} // namespace qm::testing
