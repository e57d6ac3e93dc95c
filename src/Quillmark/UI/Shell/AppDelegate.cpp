/*
 * Starts the app's parts in dependency order, joins them through callbacks, and takes them down in
 * reverse. Documents that arrive before the model has loaded wait in a list that the load task
 * empties; later ones go straight to the coordinator. Callbacks that need the delegate reach it
 * through a weak handle, so one that fires late finds nothing and does nothing. Menu state is
 * computed afresh from whichever parts exist, which lets the menu work before the model is there.
 * Quitting passes through a question while a release works, then saves the window frames before
 * the run loop is ended.
 */
#include "Quillmark/UI/Shell/AppDelegate.hpp"

#include "Diagnostics/DiagnosticLog.hpp"
#include "Quillmark/Model/AppBundleInfo.hpp"
#include "Quillmark/UI/Presentation/HandOverAlert.hpp"
#include "Quillmark/UI/Settings/SettingsWindowController.hpp"
#include "Quillmark/UI/Shell/QuitRule.hpp"

#include <QApplication>
#include <QMenuBar>

#include <algorithm>

namespace qm {

// The alerts take the dialogs from the member, because the parameter has been moved from by then;
// this relies on services_ being declared before errorAlerts_.
AppDelegate::AppDelegate(ShellServices services) : services_(std::move(services)), errorAlerts_(services_.dialogs) {}

// Clearing the shared pointer first makes callbacks that fire during the teardown see no delegate.
// The parts then go before what they were built on: the preferences before the updater, the window
// before the coordinator, the coordinator before the model.
AppDelegate::~AppDelegate() {
    *self_ = nullptr;
    // The workspace outlives the delegate, so the handler must not stay behind in it.
    services_.workspace.setOnFailure(nullptr);
    menuValidation_.reset();
    updatePreferences_.reset();
    updater_.reset();
    mainWindow_.reset();
    coordinator_.reset();
    model_.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
    // Crash and usage reporting: this build has no reporting package, so there is nothing to start.
    if (services_.environment.contains(testHostVariable)) {
        // Returning here leaves the menu, model, coordinator and window null, which is why the
        // other methods check them before use.
        step("test host");
        return;
    }

    // self_ holds a pointer to this delegate. Locking fails once the delegate is gone, and the
    // pointer inside is null while its destructor runs, so alive() covers both cases.
    std::weak_ptr<AppDelegate*> weak = self_;
    const auto alive = [weak]() -> AppDelegate* {
        const auto self = weak.lock();
        return self ? *self : nullptr;
    };
    menu_ = std::make_unique<MainMenu>(
        [alive](MenuCommand command) {
            if (auto* self = alive())
                self->run(command);
        },
        [alive] {
            if (auto* self = alive())
                self->validateMenus();
        });
    // There is no model yet, so menuState returns early with little more than whether a help page
    // exists.
    menu_->apply(menuState());
    step("menu");

    std::optional<AppEnvironment> environment;
    try {
        environment = services_.makeEnvironment(services_.environment);
    } catch (const std::exception& error) {
        step("data folder failed");
        AlertRequest request;
        request.messageText = "Quillmark couldn't open its data folder";
        request.informativeText = userFacingMessage(error);
        request.style = AlertStyle::warning;
        // The answer handler copies the quit function instead of capturing the delegate, so it
        // works whatever has become of the delegate by then.
        services_.dialogs.alert(request, nullptr, [quit = services_.quit](AlertAnswer) {
            if (quit)
                quit();
        });
        return;
    }
    step("environment");

    // The coordinator below borrows the model and the clock in the model's environment, so the
    // model has to be made first and destroyed last.
    model_ = std::make_unique<AppModel>(std::move(*environment), services_.mainQueue, errorAlerts_);
    step("model");
    coordinator_ = std::make_unique<Coordinator>(*model_, services_.dialogs, services_.workspace, services_.mainQueue,
                                                 *model_->env.clock, services_.scheduler, services_.sheets);
    coordinator_->setSupportAddress(services_.settings.supportAddress);
    // A hand-over the desktop turns down after taking it (no app opens the link, no file manager answers) is told
    // on the window in front, with what to copy to do it by hand.
    services_.workspace.setOnFailure([alive](const HandOverFailure& failure) {
        if (auto* self = alive())
            self->showHandOverFailure(failure);
    });
    step("coordinator");

    mainWindow_ = std::make_unique<MainWindow>(*coordinator_, services_.screens);
    mainWindow_->setMenuBar(menu_->takeBar());
    // The window's last child once set: screen readers hear it first, where it stands.
    mainWindow_->menuBar()->lower();
    // The model was given errorAlerts_ before there was a window; from here on the alerts know the
    // main window.
    errorAlerts_.setMainWindow(mainWindow_.get());
    mainWindow_->show();
    step("window");

    model_->notifier().setOnActivate([alive] {
        if (auto* self = alive())
            self->showMainWindow();
    });
    // The project is selected before the window is raised, so the window comes forward with the
    // selection already changed.
    model_->notifier().setOnOpenProject([alive](const Uuid& projectID) {
        if (auto* self = alive(); self && self->model_) {
            self->model_->selectedProjectID = projectID;
            self->showMainWindow();
        }
    });
    model_->notifier().setIsAppActive([] { return QApplication::activeWindow() != nullptr; });
    step("notifications");

    // Runs from the main queue, after start-up has returned: the updater exists before the load starts. The model
    // owns it, so a quit during the load stops its work with the model.
    model_->startTask(loadThenOpenPending());
    step("load queued");

    startUpdater();
    step("updater");

    // Made last, when the menu, model, window and updater that validateMenus looks at are all in
    // place.
    menuValidation_ = std::make_unique<ObservationLoop>(services_.mainQueue, [alive] {
        if (auto* self = alive())
            self->validateMenus();
    });
}

Task<void> AppDelegate::loadThenOpenPending() {
    // Taken before the wait, because the delegate may be gone when the load returns and its
    // members can't be touched until this has been checked.
    std::weak_ptr<AppDelegate*> weak = self_;
    AppModel* model = model_.get();
    step("load");
    co_await model->load();
    const auto self = weak.lock();
    if (!self || *self == nullptr)
        co_return;
    AppDelegate& delegate = **self;
    delegate.step("loaded");
    // The list is moved out and cleared before anything is opened, so the loop runs over its own
    // copy and a document added meanwhile can't disturb it.
    const auto pending = std::move(delegate.pendingOpen_);
    delegate.pendingOpen_.clear();
    for (const auto& document : pending)
        delegate.coordinator_->openProject(document);
    // Only now: what start-up opens would otherwise come over the answer of a check made meanwhile.
    if (delegate.updater_)
        delegate.updater_->startAutomaticChecks();
}

void AppDelegate::openDocuments(const std::vector<std::filesystem::path>& documents) {
    // Every document goes to the coordinator, which opens a project or says why it can't: a start that handed a
    // document over has already said the window comes to the front.
    if (model_ && coordinator_ && model_->isLoaded.get()) {
        showMainWindow();
        for (const auto& document : documents)
            coordinator_->openProject(document);
        return;
    }
    // Appending keeps the order across calls: one call with A and a later one with B and C leaves
    // A, B, C.
    pendingOpen_.insert(pendingOpen_.end(), documents.begin(), documents.end());
}

void AppDelegate::reopen() {
    showMainWindow();
}

// Does nothing before start-up has made the window or after shutDown has dropped it.
void AppDelegate::showMainWindow() {
    if (mainWindow_)
        mainWindow_->showWindow();
}

// Without a model no release can be running, so a quit after a failed start goes ahead without a
// question.
bool AppDelegate::releaseIsWorking() const {
    return model_ && quitNeedsConfirmation(model_->jobs.get());
}

void AppDelegate::terminate() {
    // A window still open as the app quits never hid, so where it was isn't kept yet.
    if (mainWindow_)
        mainWindow_->saveFrame();
    // The cast gives null both when there is no settings window and when the widget is of another
    // type, so either case skips the save.
    if (coordinator_)
        if (auto* settings = qobject_cast<SettingsWindowController*>(coordinator_->settingsWindow()))
            settings->saveFrame();
    if (services_.quit)
        services_.quit();
}

void AppDelegate::endRunLoop() {
    QCoreApplication::exit(0);
}

void AppDelegate::requestQuit() {
    if (!releaseIsWorking()) {
        terminate();
        return;
    }
    AlertRequest request;
    request.messageText = "A release is in progress";
    request.informativeText =
        "Quitting stops it where it is. When you reopen Quillmark, you can resume it. While Apple "
        "is checking an app, quitting is always safe.";
    request.style = AlertStyle::warning;
    // The answer carries the button's position in this list: 0 is Quit and 1 is Keep Running.
    // Reordering the buttons means changing the test in the handler.
    request.buttons = {AlertButton{"Quit", false, false}, AlertButton{"Keep Running", false, true}};
    std::weak_ptr<AppDelegate*> weak = self_;
    services_.dialogs.alert(request, nullptr, [weak](AlertAnswer answer) {
        const auto self = weak.lock();
        if (!self || *self == nullptr || answer.button != 0u)
            return;
        (*self)->terminate();
    });
}

// Notifications are withdrawn while the model that owns the notifier still exists. The rest
// follows the destructor's order, and the destructor later finds these pointers already null.
void AppDelegate::shutDown() {
    if (model_)
        model_->notifier().withdrawAll();
    menuValidation_.reset();
    updatePreferences_.reset();
    updater_.reset();
    mainWindow_.reset();
    coordinator_.reset();
    model_.reset();
}

MenuState AppDelegate::menuState() const {
    MenuState state;
    state.hasHelpPage = services_.settings.helpPage.has_value();
    // False until startUpdater has made the preferences.
    state.canCheckForUpdates = updatePreferences_ && updatePreferences_->canCheck.get();
    if (mainWindow_) {
        state.sidebarShown = !mainWindow_->isSidebarCollapsed();
        state.fullScreen = mainWindow_->isFullScreen();
    }
    if (!model_)
        return state;
    state.hasModel = true;
    state.isLoaded = model_->isLoaded.get();
    state.showsWelcomeTour = model_->showsWelcomeTour.get();
    // The selection stays unset when nothing is selected or when the selected id matches no
    // project.
    if (const auto selected = model_->selectedProjectID.get()) {
        if (const auto project = model_->project(*selected)) {
            MenuState::Selection selection;
            selection.name = project->name;
            // Until the project's history has been read, the suggested version is left at its
            // default instead of being worked out from an incomplete history.
            if (model_->isHistoryRead(project->id))
                selection.suggestedVersion = model_->history(project->id).suggestedVersion(project->projectVersion);
            const auto job = model_->latestActiveJob(project->id);
            selection.hasActiveJob = job.has_value();
            selection.waitsForApple = job && job->stage == JobStage::waitingForApple;
            state.selection = selection;
        }
    }
    return state;
}

void AppDelegate::validateMenus() {
    if (menu_)
        menu_->apply(menuState());
}

void AppDelegate::showHandOverFailure(const HandOverFailure& failure) {
    // The handler needs the workspace and the text, not the delegate. The text is made now, so the
    // handler doesn't depend on the failure still existing when the user answers.
    Workspace* workspace = &services_.workspace;
    services_.dialogs.alert(kit::handOverAlert(failure), errorAlerts_.parentWindow(),
                            [workspace, copy = kit::handOverCopyText(failure)](AlertAnswer answer) {
                                if (answer.button == 0u)
                                    workspace->copyToClipboard(copy);
                            });
}

void AppDelegate::startUpdater() {
    std::optional<Url> feed;
    // Without a configured feed the updater is still made, with an empty feed, so the preferences
    // and the menu item have an object to work with.
    if (services_.settings.updateFeed)
        feed = Url::parse(*services_.settings.updateFeed);
    std::weak_ptr<AppDelegate*> weak = self_;
    updater_ = std::make_unique<FeedUpdater>(feed, services_.settings.downloadPage, model_->env.fetcher,
                                             services_.mainQueue, model_->env.clock, model_->env.preferences(),
                                             AppBundleInfo::current(), [weak](const OwnUpdateCheck& check) {
                                                 if (const auto self = weak.lock(); self && *self)
                                                     (*self)->showUpdateCheck(check);
                                             });
    // The preferences refer to the updater, so they are made after it and have to be dropped
    // before it.
    updatePreferences_ = std::make_unique<UpdatePreferences>(*updater_);
    if (menu_)
        menu_->insertCheckForUpdates();
    coordinator_->setUpdatePreferences(updatePreferences_.get());
}

void AppDelegate::showUpdateCheck(const OwnUpdateCheck& check) {
    AlertRequest request;
    const std::string current = AppBundleInfo::current().shortVersion.value_or("?");
    if (const auto* available = std::get_if<OwnUpdateCheck::Available>(&check.outcome)) {
        request.messageText = "Quillmark " + available->version + " is available";
        request.informativeText = "You have " + current +
                                  ". Quillmark doesn't install updates by itself: download "
                                  "the new version from its page.";
        // With a page, the alert offers to open it and returns here. Without one, the same text
        // goes to the plain alert at the end, with no buttons set.
        if (available->downloadPage) {
            request.buttons = {AlertButton{"Open Download Page", false, false}, AlertButton{"Later", false, true}};
            Workspace* workspace = &services_.workspace;
            services_.dialogs.alert(request, errorAlerts_.parentWindow(),
                                    [workspace, page = *available->downloadPage](AlertAnswer answer) {
                                        if (answer.button == 0u)
                                            workspace->openLink(page);
                                    });
            return;
        }
    } else if (const auto* failed = std::get_if<OwnUpdateCheck::Failed>(&check.outcome)) {
        request.messageText = "Quillmark couldn't check for updates";
        request.informativeText = failed->message;
        request.style = AlertStyle::warning;
    } else {
        // Any outcome other than an available version or a failure ends up here, so a new kind of
        // outcome would be reported as up to date unless it gets its own branch.
        request.messageText = "You're up to date";
        request.informativeText = "Quillmark " + current + " is the newest version.";
    }
    // On the window in front: "Check Now" is pressed in the Settings window.
    services_.dialogs.alert(request, errorAlerts_.parentWindow());
}

} // namespace qm
