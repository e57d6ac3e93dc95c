// Start-up in its order, the data folder that can't be opened, the test host, documents handed to the app and the
// quit rule.
#include "Platform/Files/Files.hpp"
#include "Quillmark/UI/Connect/ConnectSheetController.hpp"
#include "Quillmark/UI/Presentation/SheetBackdrop.hpp"
#include "Quillmark/UI/Settings/SettingsWindowController.hpp"
#include "Quillmark/UI/Shell/QuitRule.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"
#include "ShellHarness.hpp"

#include <QToolBar>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace qm {
namespace {

using testing::ShellHarness;

TEST(StartupTest, RunsInItsOrderAndLoadsAfterStartUpReturned) {
    ShellHarness s;
    s.startUp();
    EXPECT_EQ(s.delegate->startupSteps(),
              (std::vector<std::string>{"menu", "environment", "model", "coordinator", "window", "notifications",
                                        "load queued", "updater"}));
    EXPECT_FALSE(s.app().isLoaded.get()) << "the load waits for the main queue";
    ASSERT_NE(s.delegate->mainWindow(), nullptr);
    EXPECT_TRUE(s.delegate->mainWindow()->isVisible());
    EXPECT_EQ(s.delegate->coordinator()->mainWindow(), s.delegate->mainWindow());
    EXPECT_EQ(s.delegate->coordinator()->updatePreferences(), s.delegate->updatePreferences())
        << "the coordinator gets the same update preferences the updater made";

    // The updater's item sits right below "About Quillmark"; with no feed set at build time it is off.
    QMenuBar* bar = s.delegate->mainWindow()->menuBar();
    const auto appMenu = bar->findChild<QMenu*>(QStringLiteral("menu.Quillmark"));
    ASSERT_NE(appMenu, nullptr);
    const auto items = appMenu->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("About Quillmark"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Check for Updates…"));
    EXPECT_FALSE(items[1]->isEnabled());
    EXPECT_FALSE(s.delegate->updater()->isEnabled());

    s.load();
    const auto& steps = s.delegate->startupSteps();
    ASSERT_GE(steps.size(), 10u);
    EXPECT_EQ(steps[8], "load");
    EXPECT_EQ(steps[9], "loaded");
}

TEST(StartupTest, AFirstLaunchWithoutAppsShowsTheTourOnceThenTheWelcomeScreenTakesAProject) {
    ShellHarness::Setup first;
    first.welcomeTourSeen = false;
    // The connect sheet as a plain dialog that keeps what it was started with: its own reading is the connect
    // flow's business.
    std::vector<ConnectStart> starts;
    first.sheets = defaultSheetFactory();
    first.sheets->connect = [&starts](const ScreenContext&, const ConnectStart& start) {
        starts.push_back(start);
        auto sheet = std::make_unique<QDialog>();
        sheet->setObjectName(QStringLiteral("connectSheet"));
        return sheet;
    };
    ShellHarness s(std::move(first));
    s.startUp();
    s.load();
    EXPECT_EQ(s.delegate->mainWindow()->content().currentRoute(), ContentRoute::welcomeTour());
    EXPECT_FALSE(s.delegate->mainWindow()->toolbar().isVisible());
    testing::saveScreenshot(*s.delegate->mainWindow(), "main-window-first-launch");

    // Through the tour to its end: the welcome screen follows, and the tour is not shown by itself again.
    ContentView& content = s.delegate->mainWindow()->content();
    for (int page = 0; page < 3; ++page) {
        auto* next = content.currentScreen()->findChild<QPushButton*>(QStringLiteral("tourPrimaryButton"));
        ASSERT_NE(next, nullptr);
        QTest::mouseClick(next, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old footer's buttons
    }
    auto* done = content.currentScreen()->findChild<QPushButton*>(QStringLiteral("tourPrimaryButton"));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), QStringLiteral("Connect Your App"));
    QTest::mouseClick(done, Qt::LeftButton);
    s.queue.runUntilIdle();
    EXPECT_EQ(content.currentRoute(), ContentRoute::welcome());
    EXPECT_EQ(content.currentScreen()->objectName(), QStringLiteral("welcomeScreen"));
    EXPECT_TRUE(s.env().defaults->get(DefaultsKey<bool>{AppModel::welcomeTourSeenKey, false}));
    EXPECT_FALSE(s.app().showsWelcomeTour.get());

    // Ctrl+O there asks for a project in the open panel (the menu's "Add App…": the screen binds no key itself).
    MainWindow& window = *s.delegate->mainWindow();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(content.currentScreen(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(s.dialogs.openPanels.size(), 1u);
    s.dialogs.answerOpenPanel(0, std::nullopt);
    EXPECT_TRUE(s.delegate->coordinator()->presentedSheets().empty());

    // A project folder dropped on the welcome screen starts connecting it.
    const auto folder = s.root() / "Notes";
    std::filesystem::create_directories(folder / "Notes.xcodeproj");
    auto* zone = content.currentScreen()->findChild<QWidget*>(QStringLiteral("welcomeDropZone"));
    ASSERT_NE(zone, nullptr);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &drop);
    EXPECT_TRUE(drop.isAccepted());
    const auto sheets = s.delegate->coordinator()->presentedSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets.front()->objectName(), QStringLiteral("connectSheet"));
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].container, folder / "Notes.xcodeproj");
    EXPECT_FALSE(starts[0].alreadyConnected);
}

TEST(StartupTest, TheDemosFirstStartShowsItsSampleOnTheConnectSheetOverTheDimmedWelcomeScreen) {
    // As run.sh starts the demo the first time: the tour counted as seen, the sample named on the command line.
    ShellHarness s;
    const auto sample = s.copySampleProject("Tally") / "Tally.xcodeproj";
    s.delegate->openDocuments({sample});
    s.startUp();
    s.load();
    MainWindow& window = *s.delegate->mainWindow();
    EXPECT_EQ(window.content().currentRoute(), ContentRoute::welcome());
    const auto sheets = s.delegate->coordinator()->presentedSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_NE(qobject_cast<ConnectSheetController*>(sheets.front()), nullptr);

    // Dimmed beneath the sheet where no window manager frames the window (Xvfb: this test runs there too).
    const bool unframed = kit::SheetBackdrop::isUnframed(window.frameGeometry(), window.geometry());
    EXPECT_EQ(kit::SheetBackdrop::shownLayer(window) != nullptr, unframed);
    testing::saveScreenshot(window, "main-window-demo-first-start");
    sheets.front()->close();
    QApplication::processEvents();
    EXPECT_EQ(kit::SheetBackdrop::shownLayer(window), nullptr);
}

// Documents wait for the load; then each is opened or refused in words (a start that handed it over has already
// said the window comes to the front), never dropped.
TEST(StartupTest, DocumentsWaitForTheLoadAndAreOpenedOrRefusedInWords) {
    ShellHarness s;
    s.delegate->openDocuments({"/work/A/A.xcodeproj/"}); // before launching finished, as a shell completes it
    s.startUp();
    s.delegate->openDocuments({"/work/notes.txt", "/work/B/B.XcodeProj", "/work/C/C.xcworkspace"});
    EXPECT_EQ(s.delegate->pendingOpen(),
              (std::vector<std::filesystem::path>{"/work/A/A.xcodeproj/", "/work/notes.txt", "/work/B/B.XcodeProj",
                                                  "/work/C/C.xcworkspace"}));
    s.load();
    EXPECT_TRUE(s.delegate->pendingOpen().empty());
    const auto refusals = [&] {
        std::vector<std::string> titles;
        for (const auto& alert : s.dialogs.alerts)
            titles.push_back(alert.request.messageText);
        return titles;
    };
    EXPECT_EQ(refusals(), std::vector<std::string>{"\u201cnotes.txt\u201d isn't an Xcode project"});

    // Once loaded, a document goes straight to the coordinator and the hidden window comes back.
    s.delegate->mainWindow()->close();
    EXPECT_FALSE(s.delegate->mainWindow()->isVisible());
    s.delegate->openDocuments({"/work/notes.txt"});
    EXPECT_TRUE(s.delegate->mainWindow()->isVisible());
    EXPECT_TRUE(s.delegate->pendingOpen().empty());
    EXPECT_EQ(refusals().size(), 2u);
}

TEST(StartupTest, ADataFolderThatCantBeOpenedShowsTheAlertAndQuits) {
    // The data folder's parent is a file: the real environment builder can't make the folder.
    TemporaryFolder folder{"qm-blocked-"};
    const auto blocked = folder.path() / "data";
    std::ofstream(blocked) << "not a folder";
    ShellHarness::Setup setup;
    setup.makeEnvironment = [blocked](const std::map<std::string, std::string>& variables) {
        auto environment = variables;
        environment["XDG_DATA_HOME"] = blocked.string();
        environment[AppEnvironment::simulationVariable] = "1";
        return AppEnvironment::fromEnvironment(environment);
    };
    ShellHarness s(std::move(setup));
    s.startUp();
    EXPECT_EQ(s.delegate->startupSteps(), (std::vector<std::string>{"menu", "data folder failed"}));
    EXPECT_EQ(s.delegate->model(), nullptr);
    EXPECT_EQ(s.delegate->mainWindow(), nullptr);
    ASSERT_EQ(s.dialogs.alerts.size(), 1u);
    EXPECT_EQ(s.dialogs.alerts[0].request.messageText, "Quillmark couldn't open its data folder");
    const std::string text = s.dialogs.alerts[0].request.informativeText;
    EXPECT_NE(text.find((blocked / "Quillmark").string()), std::string::npos) << text;
    EXPECT_FALSE(s.dialogs.alerts[0].hadWindow);
    EXPECT_EQ(s.quits, 0) << "it quits once the alert is dismissed";
    s.dialogs.pressButton(0);
    EXPECT_EQ(s.quits, 1);

    // The app's own items stay off for the rest of the run; Quit works.
    ASSERT_NE(s.delegate->menu(), nullptr);
    EXPECT_FALSE(s.delegate->menu()->action(MenuCommand::addApp)->isEnabled());
    EXPECT_FALSE(s.delegate->menu()->action(MenuCommand::release)->isEnabled());
    EXPECT_TRUE(s.delegate->menu()->action(MenuCommand::quit)->isEnabled());
    s.delegate->requestQuit();
    EXPECT_EQ(s.quits, 2);
}

TEST(StartupTest, UnderATestHostNothingIsBuilt) {
    ShellHarness::Setup setup;
    setup.extraEnvironment[AppDelegate::testHostVariable] = "";
    ShellHarness s(std::move(setup));
    s.startUp();
    EXPECT_EQ(s.delegate->menu(), nullptr);
    EXPECT_EQ(s.delegate->model(), nullptr);
    EXPECT_EQ(s.delegate->mainWindow(), nullptr);
    EXPECT_EQ(s.delegate->updater(), nullptr);
    s.delegate->requestQuit();
    EXPECT_EQ(s.quits, 1);
    EXPECT_TRUE(s.dialogs.alerts.empty());
}

ReleaseJob jobAt(JobStage stage, std::optional<JobOverlay> overlay = std::nullopt) {
    ReleaseJob job;
    job.id = Uuid::random();
    job.projectID = Uuid::random();
    job.version = "1.4";
    job.stage = stage;
    job.overlay = overlay;
    return job;
}

TEST(QuitRuleTest, OnlyAWorkingReleaseAsks) {
    Problem problem;
    problem.title = "Stopped";
    struct Case {
        ReleaseJob job;
        bool asks;
    };
    const Case cases[] = {
        {jobAt(JobStage::archiving), true},
        {jobAt(JobStage::archiving, JobOverlay::retrying(problem, 2, Timestamp{})), true},
        {jobAt(JobStage::stapling), true},
        {jobAt(JobStage::waitingForApple), false},
        {jobAt(JobStage::stoppedWaiting), false},
        {jobAt(JobStage::buildFailed), false},
        {jobAt(JobStage::failed), false},
        {jobAt(JobStage::completed), false},
        {jobAt(JobStage::discarded), false},
        {jobAt(JobStage::archiving, JobOverlay::needsUserAction(problem)), false},
        {jobAt(JobStage::exporting, JobOverlay::recoverableFailed(problem)), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isWorking(c.job), c.asks) << static_cast<int>(c.job.stage);
        EXPECT_EQ(quitNeedsConfirmation({{c.job.id, c.job}}), c.asks);
    }
    EXPECT_FALSE(quitNeedsConfirmation({}));
}

TEST(QuitRuleTest, AWorkingReleaseAsksAndKeepRunningKeepsIt) {
    ShellHarness s;
    s.startUp();
    s.load();
    s.delegate->requestQuit();
    EXPECT_EQ(s.quits, 1) << "nothing works: quits at once";

    const auto job = jobAt(JobStage::archiving);
    s.app().jobs.mutate([&](auto& all) { all[job.id] = job; });
    s.delegate->requestQuit();
    ASSERT_EQ(s.dialogs.alerts.size(), 1u);
    const auto& ask = s.dialogs.alerts[0].request;
    EXPECT_EQ(ask.messageText, "A release is in progress");
    EXPECT_EQ(ask.informativeText, "Quitting stops it where it is. When you reopen Quillmark, you can resume it. "
                                   "While Apple is checking an app, quitting is always safe.");
    ASSERT_EQ(ask.buttons.size(), 2u);
    EXPECT_EQ(ask.buttons[0].title, "Quit");
    EXPECT_EQ(ask.buttons[1].title, "Keep Running");
    EXPECT_TRUE(ask.buttons[1].cancels);
    s.dialogs.pressButton(1);
    EXPECT_EQ(s.quits, 1);
    EXPECT_EQ(s.app().jobs.get().at(job.id), job);

    s.delegate->requestQuit();
    s.dialogs.pressButton(0);
    EXPECT_EQ(s.quits, 2);
}

// Ctrl+C or SIGTERM: nobody is at the window to answer, so the app quits as a confirmed Quit does, frame kept, even
// while a release works (it resumes at the next start).
TEST(QuitRuleTest, ASignalQuitsWithoutAskingAndKeepsTheFrame) {
    ShellHarness s;
    s.startUp();
    s.load();
    const auto job = jobAt(JobStage::archiving);
    s.app().jobs.mutate([&](auto& all) { all[job.id] = job; });
    const DefaultsKey<std::string> frame{"MainWindow", ""};
    s.app().env.defaults->set(frame, std::string());

    s.delegate->terminate();
    EXPECT_EQ(s.quits, 1);
    EXPECT_TRUE(s.dialogs.alerts.empty()) << "no question";
    EXPECT_FALSE(s.app().env.defaults->get(frame).empty()) << "the window's frame is kept for the next start";
}

// The Settings window keeps its frame when it closes or hides; one still open as the app quits never does either,
// so the quit keeps it.
TEST(QuitRuleTest, QuitWithTheSettingsWindowOpenKeepsWhereItWas) {
    ShellHarness s;
    s.startUp();
    s.load();
    s.delegate->run(MenuCommand::settings);
    QWidget* settings = s.delegate->coordinator()->settingsWindow();
    ASSERT_TRUE(settings && settings->isVisible());
    settings->resize(900, 640);
    settings->move(137, 91);
    QCoreApplication::processEvents();
    ASSERT_EQ(QRect(settings->pos(), settings->size()), QRect(137, 91, 900, 640));
    const DefaultsKey<std::vector<int>> frame{SettingsWindowController::frameAutosaveName, {}};

    s.delegate->run(MenuCommand::quit);
    EXPECT_EQ(s.quits, 1);
    EXPECT_EQ(s.app().env.defaults->get(frame), (std::vector<int>{137, 91, 900, 640}));
}

// A notification left on the desktop after the app has gone would open nothing when clicked (the project it names
// is known to the run that posted it): the app withdraws its notifications as it ends.
TEST(QuitRuleTest, TheRunsNotificationsGoWithIt) {
    ShellHarness s;
    s.startUp();
    s.load();
    s.app().notifier().post("Tally 1.0 is ready to upload", "Notarized and signed.", Uuid::random());
    EXPECT_EQ(s.notifications->withdrawals(), 0);
    s.delegate->shutDown();
    EXPECT_EQ(s.notifications->withdrawals(), 1);
}

/// A sheet that won't close, as the release sheet won't while its release starts.
class SheetThatStays final : public QDialog {
public:
    void reject() override {}
};

// Quit ends the program whatever is open: the Settings window (closing it only hides it) and a sheet that won't
// close yet would each have cancelled a quit that asks the windows first.
TEST(QuitRuleTest, QuitEndsTheRunLoopWhateverWindowsAreOpen) {
    struct Case {
        const char* name;
        bool sheet;
        bool releaseWorks; ///< Quit asks first, and "Quit" is chosen
    };
    for (const Case& c : {Case{"the Settings window", false, false}, Case{"a sheet that stays", true, false},
                          Case{"both, quitting from the release question", true, true}}) {
        ShellHarness::Setup setup;
        setup.endsRunLoop = true;
        ShellHarness s(setup);
        s.startUp();
        s.load();
        s.delegate->run(MenuCommand::settings);
        ASSERT_TRUE(s.delegate->coordinator()->settingsWindow() &&
                    s.delegate->coordinator()->settingsWindow()->isVisible())
            << c.name;
        if (c.sheet) {
            s.delegate->coordinator()->presentSheet(std::make_unique<SheetThatStays>());
            ASSERT_EQ(s.delegate->coordinator()->presentedSheets().size(), 1u) << c.name;
        }
        if (c.releaseWorks) {
            const auto job = jobAt(JobStage::archiving);
            s.app().jobs.mutate([&](auto& all) { all[job.id] = job; });
        }

        QTimer::singleShot(0, [&] {
            s.delegate->run(MenuCommand::quit);
            if (c.releaseWorks)
                s.dialogs.pressButton(0);
        });
        // Only a quit that didn't end the loop waits for this.
        bool stillRunning = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            stillRunning = true;
            QCoreApplication::exit(1);
        });
        guard.start(5000);
        const int status = QApplication::exec();
        guard.stop();
        EXPECT_EQ(s.quits, 1) << c.name;
        EXPECT_FALSE(stillRunning) << c.name << ": the program went on running after Quit";
        EXPECT_EQ(status, 0) << c.name;
        for (QDialog* sheet : s.delegate->coordinator()->presentedSheets())
            delete sheet;
    }
}

} // namespace
} // namespace qm
