#pragma once

#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Concurrency/MainQueue.hpp"
#include "Platform/Concurrency/Task.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Keychain/InMemoryKeychain.hpp"
#include "Platform/Notifications/RecordingNotificationCenter.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "ReleaseCore/Tools/ToolOutput.hpp"
#include "fakes/RecordingErrorAlerts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace qm::testing {

/// Counts the activities the model begins and ends.
class RecordingProcessActivity final : public ProcessActivity {
public:
    ProcessActivityToken begin(const std::string& reason) override {
        reasons.push_back(reason);
        ++held;
        return {++begun};
    }
    void end(const ProcessActivityToken&) override { --held; }

    std::vector<std::string> reasons;
    std::uint64_t begun = 0;
    int held = 0;
};

/// A ready app model in one line: `ModelHarness h;` gives a model over a simulated environment (Apple, Cloudflare,
/// R2, FTP and the web simulated, the stand-in tools) whose data, caches, settings and stand-in state live in a
/// temporary folder of their own, on a ManualMainQueue and a ManualClock, with an in-memory keychain and recording
/// notifications, alerts and process activity. Nothing is loaded until the test says so.
class ModelHarness {
public:
    ModelHarness() : ModelHarness(Options{}) {}

    struct Options {
        /// Extra variables for the tools the model runs.
        std::map<std::string, std::string> toolEnvironment;
        /// A keychain for each environment made, as each start of the app makes its own; the in-memory `keychain`
        /// when null.
        std::function<std::shared_ptr<Keychain>()> makeKeychain;
    };

    explicit ModelHarness(Options options) {
        toolEnvironment_ = ProcessToolRunner::processEnvironment();
        toolEnvironment_["HOME"] = home().string();
        toolEnvironment_["XDG_DATA_HOME"] = (home() / ".local" / "share").string();
        toolEnvironment_["XDG_CACHE_HOME"] = (home() / ".cache").string();
        toolEnvironment_["XDG_CONFIG_HOME"] = (home() / ".config").string();
        toolEnvironment_["XDG_STATE_HOME"] = (home() / ".local" / "state").string();
        toolEnvironment_["QM_STANDIN_STATE"] = (root() / "standin-state").string();
        toolEnvironment_["GIT_CEILING_DIRECTORIES"] = root().string();
        toolEnvironment_.erase(AppEnvironment::simulationVariable);
        for (auto& [key, value] : options.toolEnvironment)
            toolEnvironment_[key] = value;
        makeKeychain_ = std::move(options.makeKeychain);
        std::filesystem::create_directories(home());
        model = std::make_unique<AppModel>(makeEnvironment(), queue, alerts);
    }

    ~ModelHarness() {
        model.reset();
        // Tasks the model left waiting for a worker (an icon compile, a store write) end once it reports back, and
        // tasks that hadn't taken their first step end there; the queue must outlive every worker.
        runUntilSettled(queue);
    }

    ModelHarness(const ModelHarness&) = delete;
    ModelHarness& operator=(const ModelHarness&) = delete;

    AppModel* operator->() { return model.get(); }
    AppModel& operator*() { return *model; }
    AppEnvironment& env() { return model->env; }
    FileStore& store() { return *model->env.store; }
    AppPreferences preferences() { return model->env.preferences(); }

    const std::filesystem::path& root() const { return folder_.path(); }
    std::filesystem::path home() const { return root() / "home"; }
    Paths paths() const { return Paths::fromEnvironment(toolEnvironment_); }
    const std::map<std::string, std::string>& toolEnvironment() const { return toolEnvironment_; }

    /// An environment like the model's, on the same folders and fakes: for a second model over the same data.
    AppEnvironment makeEnvironment() {
        AppEnvironment::SimulationOptions options;
        options.paths = paths();
        options.toolEnvironment = toolEnvironment_;
        options.clock = clock;
        options.keychain = makeKeychain_ ? makeKeychain_() : keychain;
        options.notifications = notifications;
        options.processActivity = activity;
        return AppEnvironment::simulated(std::move(options));
    }

    /// Runs a task of the model to its end on the main queue (waiting for its background work) and gives its value;
    /// rethrows what it threw.
    template <class T> T run(Task<T> task) {
        std::optional<TaskOutcome<T>> outcome;
        std::ignore =
            spawn<T>(queue, std::move(task), [&outcome](TaskOutcome<T> done) { outcome.emplace(std::move(done)); });
        EXPECT_TRUE(queue.runUntil([&] { return outcome.has_value(); })) << "the task never ended";
        if constexpr (std::is_void_v<T>)
            outcome->value();
        else
            return std::move(outcome->value());
    }

    /// Runs the main queue until `done` holds (waiting for background work meanwhile).
    bool runUntil(const std::function<bool()>& done) { return queue.runUntil(done); }

    /// Copies a sample project of tests/data/projects into the harness's folder as a git repository of its own
    /// with everything committed; gives the copy's folder.
    std::filesystem::path copySampleProject(const std::string& name) {
        const auto source = std::filesystem::path(QM_SOURCE_DIR) / "tests" / "data" / "projects" / name;
        const auto copy = root() / "projects" / name;
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy(source, copy,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        git(copy, {"init", "-q", "-b", "main"});
        git(copy, {"add", "-A"});
        git(copy, {"-c", "user.name=Quillmark Tests", "-c", "user.email=tests@example.com", "commit", "-q", "-m",
                   "First version"});
        return copy;
    }

    /// A project record for a folder (no inspection): named after it, ready, created at the clock's time.
    Project makeProject(const std::string& name, const std::filesystem::path& container) {
        Project project =
            Project::make(Uuid::random(), name, container.string(), ContainerKind::project, name, "Release", name,
                          "com.example." + name, std::string("ABCDE12345"), SigningSetup{}, ArchiveFormat::zip,
                          Readiness::ready(), time::toTimestamp(clock->now()));
        return project;
    }

    ManualMainQueue queue;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<RecordingNotificationCenter> notifications = std::make_shared<RecordingNotificationCenter>();
    std::shared_ptr<RecordingProcessActivity> activity = std::make_shared<RecordingProcessActivity>();
    fakes::RecordingErrorAlerts alerts;

private:
    void git(const std::filesystem::path& repository, std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"-C", repository.string()});
        ProcessToolRunner runner(toolEnvironment_);
        const ToolOutput out =
            runner.runCollectingOutput(CommandPlan{"/usr/bin/git", std::move(arguments), {}, {}, 60.0});
        EXPECT_TRUE(out.succeeded()) << out.combinedText();
    }

    TemporaryFolder folder_{"qm-model-"};
    std::map<std::string, std::string> toolEnvironment_;
    std::function<std::shared_ptr<Keychain>()> makeKeychain_;

public:
    std::unique_ptr<AppModel> model;
};

/// The public update key the sample projects are set up with.
inline constexpr const char* sampleKey = "pQzMvW3nR8sYk2TfB6cL0aJdH5xUe9oG1iNqVtZrEw4=";

/// A saved project whose uploads go to the given folder.
inline Project placedProject(ModelHarness& h, const std::string& name, const std::string& folder) {
    auto project = h.makeProject(name, h.root() / (name + ".xcodeproj"));
    project.uploadFolder = folder;
    h.run(h->saveProject(project));
    return project;
}

} // namespace qm::testing
