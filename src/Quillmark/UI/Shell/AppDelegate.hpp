#pragma once

#include "Platform/Concurrency/Task.hpp"
#include "Platform/Observation/ObservationLoop.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "Quillmark/Model/FeedUpdater.hpp"
#include "Quillmark/Model/UpdatePreferences.hpp"
#include "Quillmark/UI/Coordinator/Coordinator.hpp"
#include "Quillmark/UI/Kit/ContextMenuKey.hpp"
#include "Quillmark/UI/Kit/KeyboardFocus.hpp"
#include "Quillmark/UI/Presentation/ModalStacking.hpp"
#include "Quillmark/UI/Presentation/SheetBackdrop.hpp"
#include "Quillmark/UI/Presentation/SheetPlacement.hpp"
#include "Quillmark/UI/Shell/MainMenu.hpp"
#include "Quillmark/UI/Shell/MainWindow.hpp"
#include "Quillmark/UI/Shell/ScreenFactory.hpp"
#include "Quillmark/UI/Shell/WindowErrorAlerts.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// Settings of the app that are fixed when Quillmark is built.
struct ShellSettings {
    /// The app's own update feed; none turns the updater off.
    std::optional<std::string> updateFeed;
    /// The page the user downloads a new version from; none: the feed item's archive address.
    std::optional<std::string> downloadPage;
    /// The maker's help page opened by "Quillmark Help"; none disables the item.
    std::optional<std::string> helpPage;
    /// The maker's support address: feedback mail goes there.
    std::string supportAddress;

    /// The values this build was configured with.
    static ShellSettings fromBuild();
};

/// What the app is started with. Everything referred to outlives the delegate.
struct ShellServices {
    /// The process environment (XDG folders, QM_SIMULATE, …).
    std::map<std::string, std::string> environment;
    /// Builds the environment record; throws when the data folder can't be opened.
    std::function<AppEnvironment(const std::map<std::string, std::string>&)> makeEnvironment;
    DialogService& dialogs;
    Workspace& workspace;
    MainQueue& mainQueue;
    Scheduler& scheduler;
    /// Ends the app (after the run loop returns, the program tears everything down): the program passes
    /// AppDelegate::endRunLoop.
    std::function<void()> quit;
    ScreenFactory screens;
    SheetFactory sheets;
    ShellSettings settings;
};

/// The app itself: it starts everything in a fixed order, owns the model, the coordinator, the main window and
/// the own updater for the whole run, takes the documents handed to it, answers a second launch's "reopen", and
/// carries the menu bar's commands. Main thread only.
class AppDelegate final {
public:
    /// The environment variable under which start-up builds nothing (a test host).
    static constexpr const char* testHostVariable = "XCTestConfigurationFilePath";

    explicit AppDelegate(ShellServices services);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    /// Start-up: the menu bar, the environment (the data folder, the log, the settings, the store), the model,
    /// the coordinator, the main window (shown), the notification handler, the load (queued on the main queue, so
    /// it starts after this returns and after the updater exists), then the own updater and its menu item. A data
    /// folder that can't be opened shows "Quillmark couldn't open its data folder" and quits once it is dismissed.
    void applicationDidFinishLaunching();
    /// Documents handed to the app: Xcode projects and workspaces are opened once the model has loaded, in order;
    /// anything else is ignored.
    void openDocuments(const std::vector<std::filesystem::path>& documents);
    /// A second launch (or the desktop) asks to see the app: shows and raises the main window.
    void reopen();
    /// The quit rule, for the Quit command and the session manager: asks first while a release works.
    void requestQuit();
    /// Ends the app as a confirmed Quit does, without asking: for Ctrl+C in the terminal or the system's SIGTERM,
    /// which nobody is at the window to answer. A working release stops where it is and resumes at the next start.
    void terminate();
    /// Ends the run loop at once, whatever windows are open. Qt's own quit first asks every window to close, and
    /// one that only hides (the Settings window) or a sheet that won't close yet would cancel the quit, leaving
    /// the process running without its main window.
    static void endRunLoop();
    /// Whether quitting now would stop a working release.
    bool releaseIsWorking() const;
    /// Shows the main window again, in front.
    void showMainWindow();
    /// Carries out a menu command.
    void run(MenuCommand command);
    /// Enables and retitles the menu items by the current state.
    void validateMenus();
    /// Withdraws this run's notifications still shown (a click on one would reach no one once it ends), drops the
    /// model and waits (running the main queue) until no worker of its is left; before the queue goes.
    void shutDown();

    AppModel* model() const { return model_.get(); }
    Coordinator* coordinator() const { return coordinator_.get(); }
    MainWindow* mainWindow() const { return mainWindow_.get(); }
    MainMenu* menu() const { return menu_.get(); }
    FeedUpdater* updater() const { return updater_.get(); }
    UpdatePreferences* updatePreferences() const { return updatePreferences_.get(); }
    const std::vector<std::filesystem::path>& pendingOpen() const { return pendingOpen_; }
    /// The start-up steps in the order they ran (what the tests read).
    const std::vector<std::string>& startupSteps() const { return steps_; }

private:
    MenuState menuState() const;
    void step(std::string name) { steps_.push_back(std::move(name)); }
    Task<void> loadThenOpenPending();
    void showAbout();
    void showUpdateCheck(const OwnUpdateCheck& check);
    void showHandOverFailure(const HandOverFailure& failure);
    void startUpdater();
    void editCommand(const char* slot);

    ShellServices services_;
    WindowErrorAlerts errorAlerts_;
    kit::SheetBackdrop sheetBackdrop_;
    kit::SheetPlacement sheetPlacement_;
    kit::ModalStacking modalStacking_;
    kit::FocusInView focusInView_;
    kit::ContextMenuKey contextMenuKey_;
    std::unique_ptr<MainMenu> menu_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<Coordinator> coordinator_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::vector<std::filesystem::path> pendingOpen_;
    std::unique_ptr<FeedUpdater> updater_;
    std::unique_ptr<UpdatePreferences> updatePreferences_;
    std::unique_ptr<ObservationLoop> menuValidation_;
    std::vector<std::string> steps_;
    std::shared_ptr<AppDelegate*> self_ = std::make_shared<AppDelegate*>(this);
};

} // namespace qm
