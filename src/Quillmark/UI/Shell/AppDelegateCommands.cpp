/*
 * Carries out the menu commands for the application delegate and turns the build's macros into its
 * settings. A command enters at run, which reads the selection once, switches to whatever serves
 * it (coordinator, updater, main window, focused widget or release engine) and then validates the
 * menus again. Questions to the engine leave the main thread through inBackground, and no answer
 * is awaited here. A command that finds no updater, active window, focused widget or help page
 * does nothing.
 */
#include "Quillmark/Model/AppBundleInfo.hpp"
#include "Quillmark/UI/Shell/AppDelegate.hpp"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

namespace qm {

namespace {

// Takes the work by value because a coroutine keeps its parameters in its own frame: a reference
// to the caller's function would dangle if the task were still suspended when the caller's
// statement ends.
Task<void> inBackground(std::function<void()> work) {
    co_await background(std::move(work));
}

// Folds null and empty into no value, so a reader has one thing to test: without a help page, the
// help command finds nullopt and opens nothing.
std::optional<std::string> setting(const char* value) {
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

} // namespace

ShellSettings ShellSettings::fromBuild() {
    ShellSettings settings;
    settings.updateFeed = setting(QM_UPDATE_FEED);
    settings.downloadPage = setting(QM_DOWNLOAD_PAGE);
    settings.helpPage = setting(QM_HELP_PAGE);
    // Stored as it is, without the check for an empty value that the three above go through.
    settings.supportAddress = QM_SUPPORT_ADDRESS;
    return settings;
}

void AppDelegate::run(MenuCommand command) {
    using C = MenuCommand;
    // What the delegate serves waits for start-up, as its items do.
    if (isServedByDelegate(command) && !model_)
        return;
    const auto selected = model_ ? model_->selectedProjectID.get() : std::nullopt;
    // The selection can name a project the model doesn't have, so commands that open something for
    // a project test this flag and not just the selection. Without a model the selection is empty,
    // and the short circuit keeps model_ from being dereferenced.
    const bool knownSelection = selected && model_->project(*selected);
    switch (command) {
    case C::about:
        showAbout();
        break;
    case C::checkForUpdates:
        if (updater_)
            updater_->checkForUpdates();
        break;
    case C::settings:
        coordinator_->showSettings(std::nullopt);
        break;
    case C::hide:
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->isWindow())
                window->hide();
        break;
    case C::quit:
        requestQuit();
        break;
    case C::addApp:
        // Closing the main window only hides it, so it may be out of sight when this command
        // comes.
        showMainWindow();
        coordinator_->addApp();
        break;
    case C::importHistory:
        coordinator_->importHistory();
        break;
    case C::exportHistory:
        coordinator_->exportHistory();
        break;
    case C::close:
        if (QWidget* window = QApplication::activeWindow())
            window->close();
        break;
    case C::undo:
        editCommand("undo");
        break;
    case C::redo:
        editCommand("redo");
        break;
    case C::cut:
        editCommand("cut");
        break;
    case C::copy:
        editCommand("copy");
        break;
    case C::paste:
        editCommand("paste");
        break;
    case C::selectAll:
        editCommand("selectAll");
        break;
    case C::release:
        if (knownSelection) {
            showMainWindow();
            coordinator_->startRelease(*selected, std::nullopt, std::nullopt, std::nullopt);
        }
        break;
    case C::checkWithAppleNow:
    case C::stopWaiting:
        if (selected) {
            if (const auto job = model_->latestActiveJob(*selected); job && model_->env.engine) {
                // The engine handle, the job's id and the choice are copied into the task, since
                // it can outlive this call and the selection may have changed by the time it runs.
                auto engine = model_->env.engine;
                const Uuid jobID = job->id;
                const bool checkNow = command == C::checkWithAppleNow;
                // Asks the engine off the main thread; the job's new state comes back through its events.
                auto ask = [engine, jobID, checkNow] {
                    if (checkNow)
                        engine->checkNow(jobID);
                    else
                        engine->stopWaiting(jobID);
                };
                model_->startTask(inBackground(std::move(ask)));
            }
        }
        break;
    case C::history:
        if (knownSelection)
            coordinator_->showHistory(*selected);
        break;
    case C::appSettings:
        if (knownSelection)
            coordinator_->showAppSettings(*selected, AppSettingsTab::updates);
        break;
    case C::toggleSidebar:
        if (mainWindow_)
            mainWindow_->toggleSidebar();
        break;
    case C::toggleFullScreen:
        // The exclusive or flips the full-screen bit alone: a maximized window goes from state 2
        // to 6 and back to 2, so it is still maximized after leaving full screen.
        if (mainWindow_)
            mainWindow_->setWindowState(mainWindow_->windowState() ^ Qt::WindowFullScreen);
        break;
    case C::minimize:
        if (QWidget* window = QApplication::activeWindow())
            window->showMinimized();
        break;
    case C::zoom:
        if (QWidget* window = QApplication::activeWindow())
            window->setWindowState(window->windowState() ^ Qt::WindowMaximized);
        break;
    case C::showMainWindow:
        showMainWindow();
        break;
    case C::bringAllToFront:
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->raise();
        break;
    case C::help:
        if (services_.settings.helpPage)
            services_.workspace.openLink(*services_.settings.helpPage);
        break;
    case C::welcomeTour:
        // Set before the window is shown; chooseRoute puts the tour ahead of any selected project.
        model_->showsWelcomeTour = true;
        showMainWindow();
        break;
    case C::sendFeedback:
        coordinator_->sendFeedback();
        break;
    case C::exportDiagnostics:
        coordinator_->exportDiagnostics();
        break;
    }
    // The command may have changed what the items depend on. The early return above skips this, as
    // nothing has changed by then.
    validateMenus();
}

void AppDelegate::editCommand(const char* slot) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr)
        return;
    // The lookup needs the full signature, such as "copy()", while invokeMethod takes the bare
    // name. A widget without that slot gives -1 and is left alone.
    const QByteArray signature = QByteArray(slot) + "()";
    if (focus->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(focus, slot);
}

void AppDelegate::showAbout() {
    AlertRequest request;
    request.messageText = "Quillmark";
    const AppBundleInfo info = AppBundleInfo::current();
    // Missing version entries read as "Version ? (?)".
    request.informativeText = "Version " + info.shortVersion.value_or("?") + " (" + info.bundleVersion.value_or("?") +
                              ")\nReleases Mac apps: Sparkle, notarization, the feed and your own host.";
    services_.dialogs.alert(request, mainWindow_.get());
}

} // namespace qm
