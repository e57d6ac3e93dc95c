#pragma once

#include "Platform/Http/CurlFetcher.hpp"
#include "Quillmark/Model/ModelHarness.hpp"
#include "Quillmark/UI/Kit/QuillmarkIcon.hpp"
#include "Quillmark/UI/Shell/AppDelegate.hpp"
#include "Quillmark/UI/Shell/ShellFactories.hpp"
#include "fakes/ManualScheduler.hpp"
#include "fakes/RecordingDialogService.hpp"
#include "fakes/RecordingWorkspace.hpp"

#include <QApplication>

#include <algorithm>
#include <memory>
#include <optional>

namespace qm::testing {

/// The whole app on the model harness's folders and fakes: `ShellHarness s; s.startUp();` runs start-up (the
/// model it builds is the delegate's, on the same simulated environment as the harness's own, which stays
/// unused), `s.load()` runs the queued load to its end. Quitting is counted, never done.
class ShellHarness : public ModelHarness {
public:
    struct Setup {
        std::function<AppEnvironment(const std::map<std::string, std::string>&)> makeEnvironment;
        std::map<std::string, std::string> extraEnvironment;
        ShellSettings settings;
        /// Whether the user saw the welcome tour before (else the first load shows it).
        bool welcomeTourSeen = true;
        /// Sheets in place of the real ones (the default factory's when empty).
        std::optional<SheetFactory> sheets;
        /// Apple stays simulated, but uploads go to the hosts' real clients and live checks to the real web (the
        /// test starts the servers on loopback).
        bool realHosts = false;
        /// Quit also ends the run loop as the program's does (a test running QApplication::exec).
        bool endsRunLoop = false;
    };

    ShellHarness() : ShellHarness(Setup{}) {}
    explicit ShellHarness(Setup setup) {
        // As the program sets it before start-up: the welcome screen and the tour show it.
        QApplication::setWindowIcon(kit::quillmarkIcon());
        auto environment = toolEnvironment();
        for (auto& [key, value] : setup.extraEnvironment)
            environment[key] = value;
        if (setup.welcomeTourSeen)
            env().defaults->set(DefaultsKey<bool>{AppModel::welcomeTourSeenKey, false}, true);
        auto make = setup.makeEnvironment;
        if (!make)
            make = [this, realHosts = setup.realHosts](const auto&) {
                AppEnvironment made = makeEnvironment();
                if (realHosts) {
                    made.simulatedCloudflareRoot.reset();
                    made.simulatedFTPRoot.reset();
                    made.fetcher = std::make_shared<CurlFetcher>();
                }
                return made;
            };
        environment_ = environment;
        makeEnvironment_ = make;
        sheets_ = setup.sheets ? std::move(*setup.sheets) : defaultSheetFactory();
        settings_ = setup.settings;
        endsRunLoop_ = setup.endsRunLoop;
        delegate = makeDelegate();
    }

    /// The program quit and started again on the same data, clock and fakes: a new delegate, not yet started.
    void restart() {
        delegate.reset();
        delegate = makeDelegate();
    }

    ~ShellHarness() { delegate.reset(); }

    void startUp() { delegate->applicationDidFinishLaunching(); }
    /// Runs the main queue until start-up's load task has ended (the model loaded, pending documents opened).
    void load() {
        ASSERT_NE(delegate->model(), nullptr);
        ASSERT_TRUE(queue.runUntil([this] {
            const auto& steps = delegate->startupSteps();
            return std::find(steps.begin(), steps.end(), "loaded") != steps.end();
        }));
        queue.runUntilIdle();
    }
    AppModel& app() { return *delegate->model(); }

    /// Saves a project through the app's model and selects it.
    Project addProject(const std::string& name) {
        auto project = makeProject(name, root() / (name + ".xcodeproj"));
        std::filesystem::create_directories(project.containerPath);
        run(app().saveProject(project));
        queue.runUntilIdle();
        return project;
    }

private:
    std::unique_ptr<AppDelegate> makeDelegate() {
        return std::make_unique<AppDelegate>(ShellServices{
            .environment = environment_,
            .makeEnvironment = makeEnvironment_,
            .dialogs = dialogs,
            .workspace = workspace,
            .mainQueue = queue,
            .scheduler = scheduler,
            .quit =
                [this] {
                    ++quits;
                    if (endsRunLoop_)
                        AppDelegate::endRunLoop();
                },
            .screens = defaultScreenFactory(),
            .sheets = sheets_,
            .settings = settings_,
        });
    }

    std::map<std::string, std::string> environment_;
    std::function<AppEnvironment(const std::map<std::string, std::string>&)> makeEnvironment_;
    SheetFactory sheets_;
    ShellSettings settings_;
    bool endsRunLoop_ = false;

public:
    fakes::RecordingDialogService dialogs;
    fakes::RecordingWorkspace workspace;
    fakes::ManualScheduler scheduler{*clock};
    int quits = 0;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace qm::testing
