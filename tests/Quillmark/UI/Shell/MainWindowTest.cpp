// The main window: its chrome follows the model, its close button hides it, a second launch brings it back, and
// the error alert goes on the window in front.
#include "Quillmark/UI/AppSettings/AppSettingsView.hpp"
#include "Quillmark/UI/Shell/SingleInstance.hpp"
#include "Quillmark/UI/Shell/WindowErrorAlerts.hpp"
#include "Quillmark/UI/Sidebar/SidebarViewController.hpp"
#include "Quillmark/UI/Support/AccessCheck.hpp"
#include "Quillmark/UI/Support/PaintedContrast.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"
#include "ShellHarness.hpp"
#include "fakes/Thrown.hpp"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QLocalServer>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QToolBar>

#include <sys/stat.h>

#include <chrono>
#include <fstream>

namespace qm {
namespace {

using testing::ShellHarness;

ReleaseJob runningJob(const Project& project) {
    ReleaseJob job;
    job.id = Uuid::random();
    job.projectID = project.id;
    job.version = "1.4";
    job.build = "27";
    job.stage = JobStage::waitingForApple;
    return job;
}

/// Starts the app, loads it and selects a new app, Notes.
Project startWithNotesSelected(ShellHarness& s) {
    s.startUp();
    s.load();
    const auto notes = s.addProject("Notes");
    s.app().selectedProjectID = notes.id;
    s.queue.runUntilIdle();
    return notes;
}

TEST(MainWindowTest, ChromeFollowsTheModelAndScreensShowTheirStates) {
    ShellHarness s;
    s.startUp();
    MainWindow& window = *s.delegate->mainWindow();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quillmark"));
    EXPECT_FALSE(window.toolbar().isVisible()) << "no apps: no toolbar";
    s.load();
    EXPECT_TRUE(window.isSidebarCollapsed());
    EXPECT_FALSE(window.showsChrome());
    testing::saveScreenshot(window, "main-window-welcome");

    const auto notes = s.addProject("Notes");
    EXPECT_TRUE(window.toolbar().isVisible());
    EXPECT_FALSE(window.isSidebarCollapsed());
    EXPECT_FALSE(window.appSettingsAction().isVisible()) << "no app selected";
    s.app().selectedProjectID = notes.id;
    s.queue.runUntilIdle();
    EXPECT_TRUE(window.appSettingsAction().isVisible());
    testing::saveScreenshot(window, "main-window-home");

    // App Settings opens from the toolbar and from the menu, on the Updates tab of the selected app.
    for (QAction* opener : {&window.appSettingsAction(), s.delegate->menu()->action(MenuCommand::appSettings)}) {
        opener->trigger();
        s.queue.runUntilIdle();
        const auto sheets = s.delegate->coordinator()->presentedSheets();
        ASSERT_EQ(sheets.size(), 1u) << opener->text().toStdString();
        const auto* settings = dynamic_cast<AppSettingsView*>(sheets.front());
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->projectID(), notes.id);
        EXPECT_EQ(settings->drafts().tab, AppSettingsTab::updates);
        EXPECT_EQ(settings->windowTitle(), QStringLiteral("App Settings"));
        testing::saveScreenshot(window, "main-window-app-settings");
        s.delegate->coordinator()->dismissSheet();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A sidebar the user collapsed comes back the next time the window updates with apps listed.
    window.toggleSidebar();
    EXPECT_TRUE(window.isSidebarCollapsed());
    const auto tally = s.addProject("Tally");
    s.app().selectedProjectID = tally.id;
    s.queue.runUntilIdle();
    EXPECT_FALSE(window.isSidebarCollapsed());

    const auto job = runningJob(tally);
    s.app().jobs.mutate([&](auto& all) { all[job.id] = job; });
    s.queue.runUntilIdle();
    EXPECT_EQ(window.content().currentScreen()->objectName(), QStringLiteral("progressScreen"));
    testing::saveScreenshot(window, "main-window-progress");

    s.app().showsWelcomeTour = true;
    s.queue.runUntilIdle();
    EXPECT_TRUE(window.isSidebarCollapsed());
    EXPECT_FALSE(window.toolbar().isVisible());
    testing::saveScreenshot(window, "main-window-tour");
    s.app().showsWelcomeTour = false;
    s.queue.runUntilIdle();
    EXPECT_TRUE(window.toolbar().isVisible());
}

TEST(MainWindowTest, AScreenReaderHearsTheWindowInReadingOrder) {
    ShellHarness s;
    const Project notes = startWithNotesSelected(s);
    MainWindow& window = *s.delegate->mainWindow();
    window.show();
    QCoreApplication::sendPostedEvents();
    for (const std::string& problem : testing::accessibilityProblems(window))
        ADD_FAILURE() << problem;

    // A new name makes the home screen's header again: still heard first.
    Project renamed = notes;
    renamed.name = "Notes Pro";
    s.run(s.app().saveProject(renamed));
    s.queue.runUntilIdle();
    QCoreApplication::sendPostedEvents();
    auto* name = window.findChild<QLabel*>(QStringLiteral("appName"));
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(name->text(), QStringLiteral("Notes Pro"));
    for (const std::string& problem : testing::accessibilityProblems(window))
        ADD_FAILURE() << "after a rebuild: " << problem;
}

// The toolbar's buttons are known by their pictures alone: those are seen in light and dark, also after a switch
// between them while the window shows, as the texts are.
TEST(MainWindowTest, ItReadsInLightAndDarkAndAfterASwitch) {
    ShellHarness s;
    startWithNotesSelected(s);
    MainWindow& window = *s.delegate->mainWindow();
    window.show();
    QCoreApplication::sendPostedEvents();
    for (const std::string& problem : testing::contrastProblemsInLightAndDark(window))
        ADD_FAILURE() << problem;
}

// Shift+F10 opens a context menu as the Menu key does, which many keyboards lack: on the sidebar, the menu of the
// app on the current row, at that row.
TEST(MainWindowTest, ShiftF10OpensTheSidebarsMenuForTheCurrentRow) {
    ShellHarness s;
    startWithNotesSelected(s);
    const Project tally = s.addProject("Tally");
    s.app().selectedProjectID = tally.id;
    s.queue.runUntilIdle();
    MainWindow& window = *s.delegate->mainWindow();
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    auto* sidebar = window.findChild<SidebarViewController*>();
    ASSERT_NE(sidebar, nullptr);
    QListWidget* list = sidebar->list();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->hasFocus());
    const int current = list->currentRow();
    ASSERT_GE(current, 0);

    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "Shift+F10 opened no menu";
    EXPECT_EQ(menu->objectName(), QStringLiteral("sidebarMenu"));
    QStringList titles;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) {
            titles << action->text();
            EXPECT_EQ(action->data().toString(), QString::fromStdString(tally.id.text()))
                << action->text().toStdString() << " acts on another app than the current row's";
        }
    EXPECT_TRUE(titles.contains(QStringLiteral("Rename…"))) << titles.join(QStringLiteral(", ")).toStdString();
    const QRect row(list->viewport()->mapToGlobal(list->visualItemRect(list->item(current)).topLeft()),
                    list->visualItemRect(list->item(current)).size());
    EXPECT_TRUE(row.contains(menu->pos())) << "the menu opens away from the current row";
    menu->close();
}

TEST(MainWindowTest, AfterARestartWithoutAppsTheSidebarIsHiddenAndTakesNoFocus) {
    ShellHarness s;
    s.startUp();
    s.load();
    s.delegate->mainWindow()->show();
    s.delegate->mainWindow()->hide(); // stores the frame, the sidebar at no width
    s.restart();
    s.startUp();
    s.load();
    MainWindow& window = *s.delegate->mainWindow();
    window.show();
    EXPECT_TRUE(window.isSidebarCollapsed());
    EXPECT_FALSE(window.sidebar().isVisible()) << "a sidebar at no width is hidden";
    for (QWidget* each = window.nextInFocusChain(); each != &window; each = each->nextInFocusChain()) {
        if ((each->focusPolicy() & Qt::TabFocus) != 0 && each->isVisible()) {
            EXPECT_FALSE(window.sidebar().isAncestorOf(each)) << "Tab stops in the sidebar";
        }
    }
}

TEST(MainWindowTest, CloseHidesAndASecondLaunchReopens) {
    ShellHarness s;
    s.startUp();
    s.load();
    MainWindow& window = *s.delegate->mainWindow();
    QPointer<MainWindow> alive(&window);
    window.close();
    QApplication::processEvents();
    ASSERT_FALSE(alive.isNull());
    EXPECT_FALSE(window.isVisible());

    // The running app listens; a second launch hands it a reopen and its documents, as Main.cpp wires them.
    const auto socket = s.root() / "runtime" / "Quillmark-test.socket";
    std::filesystem::create_directories(socket.parent_path());
    SingleInstance instance;
    ASSERT_TRUE(instance.listen(socket));
    struct stat info {};
    ASSERT_EQ(::stat(socket.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "the socket is the user's alone";
    std::vector<InstanceMessage> received;
    instance.onMessage = [&](const InstanceMessage& message) {
        received.push_back(message);
        s.delegate->openDocuments(message.documents);
        if (message.reopen)
            s.delegate->reopen();
    };
    InstanceMessage second;
    second.documents = {"/work/Notes/Notes.xcodeproj"};
    ASSERT_TRUE(SingleInstance::handOver(socket, second));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, 5000));
    EXPECT_EQ(received.front(), second);
    EXPECT_TRUE(window.isVisible());

    // ⌘0 brings the window back too.
    window.close();
    s.delegate->menu()->action(MenuCommand::showMainWindow)->trigger();
    EXPECT_TRUE(window.isVisible());
}

TEST(SingleInstanceTest, AStaleSocketIsReplacedAndNobodyListeningMeansFirstLaunch) {
    TemporaryFolder folder{"qm-instance-"};
    const auto socket = folder.path() / "Quillmark-stale.socket";
    EXPECT_FALSE(SingleInstance::handOver(socket, InstanceMessage{})) << "nobody listens: this launch is the first";
    std::ofstream(socket) << "left behind";
    SingleInstance instance;
    EXPECT_TRUE(instance.listen(socket));
    SingleInstance another;
    EXPECT_FALSE(another.listen(socket)) << "a live instance is never pushed aside";
}

// The data folder's lock decides who runs: the first launch takes it; a later one hands its message to the holder
// and ends, waiting a little for a holder that doesn't listen yet; a holder that never answers ends it with no
// message taken. Nothing of the store is made by a launch that doesn't run.
TEST(SingleInstanceTest, TheDataFolderLockDecidesWhoRuns) {
    TemporaryFolder folder{"qm-claim-"};
    const Paths paths = Paths::under(folder.path());
    const auto socket = folder.path() / "Quillmark-claim.socket";
    InstanceMessage message;
    message.documents = {"/work/Notes/Notes.xcodeproj"};

    auto first = SingleInstance::claim(paths, socket, message, std::chrono::milliseconds(200));
    EXPECT_EQ(first.claim, SingleInstance::Claim::first);
    ASSERT_TRUE(first.lock);
    EXPECT_TRUE(std::filesystem::exists(SingleInstance::lockFile(paths)));
    EXPECT_EQ(SingleInstance::lockFile(paths).parent_path(), paths.dataFolder());

    // Held, and nobody listens (the holder is starting, or stuck): this launch ends unanswered.
    auto unanswered = SingleInstance::claim(paths, socket, message, std::chrono::milliseconds(200));
    EXPECT_EQ(unanswered.claim, SingleInstance::Claim::unanswered);
    EXPECT_FALSE(unanswered.lock);
    auto noSocket = SingleInstance::claim(paths, std::nullopt, message, std::chrono::milliseconds(0));
    EXPECT_EQ(noSocket.claim, SingleInstance::Claim::unanswered);

    // Held, and the holder listens: the message is handed over.
    SingleInstance holder;
    ASSERT_TRUE(holder.listen(socket));
    std::vector<InstanceMessage> received;
    holder.onMessage = [&](const InstanceMessage& got) { received.push_back(got); };
    auto second = SingleInstance::claim(paths, socket, message, std::chrono::milliseconds(200));
    EXPECT_EQ(second.claim, SingleInstance::Claim::handedOver);
    EXPECT_FALSE(second.lock);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, 5000));
    EXPECT_EQ(received.front(), message);

    // The holder stops listening as it winds down and then lets go: the next launch is the first again, even with
    // a socket file left behind.
    holder.close();
    EXPECT_FALSE(std::filesystem::exists(socket));
    std::ofstream(socket) << "left behind";
    first.lock.reset();
    auto next = SingleInstance::claim(paths, socket, message, std::chrono::milliseconds(200));
    EXPECT_EQ(next.claim, SingleInstance::Claim::first);
    EXPECT_TRUE(next.lock);
    EXPECT_FALSE(std::filesystem::exists(paths.dataFolder() / "projects")) << "claiming opens no store";
}

TEST(SingleInstanceTest, TheSocketLivesInAPrivateRuntimeFolderPerDataFolder) {
    TemporaryFolder folder{"qm-runtime-"};
    const auto runtime = folder.path() / "run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const auto first = SingleInstance::socketPath(Paths::under(folder.path() / "one"), {{"XDG_RUNTIME_DIR", runtime}});
    const auto second = SingleInstance::socketPath(Paths::under(folder.path() / "two"), {{"XDG_RUNTIME_DIR", runtime}});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->parent_path(), runtime);
    EXPECT_NE(*first, *second) << "a run on its own data folder is an app of its own";

    // The same folder named another way is the same app: one socket for all its names.
    const auto data = folder.path() / "one" / ".local" / "share";
    std::filesystem::create_directory_symlink(data, folder.path() / "link");
    for (const std::string& spelled :
         {(folder.path() / "link").string(), folder.path().string() + "//one/.local/share", data.string() + "/.",
          (folder.path() / "two" / ".." / "one" / ".local" / "share").string()}) {
        const auto named = SingleInstance::socketPath(Paths::fromEnvironment({{"XDG_DATA_HOME", spelled}}),
                                                      {{"XDG_RUNTIME_DIR", runtime}});
        EXPECT_EQ(named, first) << spelled;
    }
    // A folder that can't be had is refused with the reason.
    std::ofstream(folder.path() / "file") << "not a folder";
    const auto refusal = fakes::thrown<FileError>([&] {
        SingleInstance::socketPath(Paths::fromEnvironment({{"XDG_DATA_HOME", (folder.path() / "file").string()}}),
                                   {{"XDG_RUNTIME_DIR", runtime}});
    });
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(std::string(refusal->what())
                    .starts_with("Couldn't make the data folder \u201c" +
                                 (folder.path() / "file" / "Quillmark").string() + "\u201d: "))
        << refusal->what();

    // A runtime folder others may enter is not used.
    std::filesystem::permissions(runtime, std::filesystem::perms::all);
    const auto fallback =
        SingleInstance::socketPath(Paths::under(folder.path() / "one"), {{"XDG_RUNTIME_DIR", runtime}});
    ASSERT_TRUE(fallback.has_value());
    EXPECT_NE(fallback->parent_path(), runtime);
    struct stat info {};
    ASSERT_EQ(::stat(fallback->parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST(WindowErrorAlertsTest, GoesOnTheWindowInFrontElseTheMainWindowElseOnItsOwn) {
    fakes::RecordingDialogService dialogs;
    WindowErrorAlerts alerts(dialogs);
    QWidget mainWindow;
    alerts.setMainWindow(&mainWindow);
    alerts.present(ErrorAlert{.informativeText = "The disk is full."});
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_FALSE(dialogs.alerts[0].hadWindow) << "no window shows: application-modal";
    EXPECT_EQ(dialogs.alerts[0].request.messageText, "Something went wrong");
    EXPECT_EQ(dialogs.alerts[0].request.informativeText, "The disk is full.");
    EXPECT_EQ(dialogs.alerts[0].request.style, AlertStyle::warning);

    mainWindow.show();
    alerts.present(ErrorAlert{.informativeText = "again"});
    EXPECT_EQ(alerts.parentWindow() == &mainWindow || alerts.parentWindow() == QApplication::activeWindow(), true);
    EXPECT_TRUE(dialogs.alerts[1].hadWindow);

    QWidget settings;
    settings.show();
    settings.activateWindow();
    QApplication::setActiveWindow(&settings);
    alerts.present(ErrorAlert{.informativeText = "on settings"});
    EXPECT_EQ(dialogs.alerts[2].window, &settings);
}

TEST(WindowSizesTest, FirstSizeMinimumAndSplit) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "window sizes are checked under Xvfb (ctest runs this under xvfb-run)";
    ShellHarness s;
    startWithNotesSelected(s);
    MainWindow& window = *s.delegate->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), MainWindow::firstSize);
    const QRect screen = window.screen()->availableGeometry();
    EXPECT_LE(std::abs(window.frameGeometry().center().x() - screen.center().x()), 40) << "centred";

    window.resize(400, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() != MainWindow::firstSize; }, 2000));
    EXPECT_GE(window.width(), MainWindow::minimumSize.width());
    EXPECT_GE(window.height(), MainWindow::minimumSize.height());

    window.resize(1400, 800);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == QSize(1400, 800); }, 2000));
    window.splitter().setSizes({900, 500});
    EXPECT_LE(window.sidebar().width(), MainWindow::sidebarMaximum);
    window.splitter().setSizes({50, 1350});
    EXPECT_GE(window.sidebar().width(), MainWindow::sidebarMinimum);
    EXPECT_GE(window.content().width(), MainWindow::contentMinimum);
    testing::saveScreenshot(window, "main-window-xvfb");
}

} // namespace
} // namespace qm
