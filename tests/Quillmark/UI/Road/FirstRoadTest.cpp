// The road a new user takes, through the real windows the shell builds: the first start's tour, the welcome screen,
// a dropped sample project set up through the connect sheet, its review and its backup, and the setup finished with
// the update key's backup saved and the setup check run. A picture of every step is saved for people to look at.
#include "Quillmark/UI/Connect/ConnectSheetController.hpp"
#include "Quillmark/UI/Connect/FinishSetupController.hpp"
#include "Quillmark/UI/Connect/ReviewChangesController.hpp"
#include "Quillmark/UI/Screens/PlaceholderTextView.hpp"
#include "Quillmark/UI/Screens/ReleaseSheetController.hpp"
#include "Quillmark/UI/Shell/MainMenu.hpp"
#include "Quillmark/UI/Shell/ShellHarness.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"
#include "RoadTesting.hpp"

#include "ProjectIntegration/BackupManager.hpp"

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

TEST(FirstRoadTest, FromTheFirstStartToAnAppThatIsSetUpAndChecked) {
    ShellHarness::Setup first;
    first.welcomeTourSeen = false;
    ShellHarness s(std::move(first));
    if (!fs::exists(s.env().tools.tool("xcodebuild")))
        GTEST_SKIP() << "the stand-in tools aren't built";
    Road road(s);
    s.startUp();
    s.load();

    // The tour, page by page, then the welcome screen.
    MainWindow& window = *s.delegate->mainWindow();
    window.resize(1100, 760);
    ContentView& content = window.content();
    ASSERT_EQ(content.currentRoute(), ContentRoute::welcomeTour());
    road.picture(window, "tour-first-page");
    for (int page = 0; page < 3; ++page) {
        road.press(road.shownIn<QPushButton>(*content.currentScreen(), "tourPrimaryButton"));
        road.settle();
    }
    auto* done = road.shownIn<QPushButton>(*content.currentScreen(), "tourPrimaryButton");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), QStringLiteral("Connect Your App"));
    road.picture(window, "tour-last-page");
    road.press(done);
    road.settle();
    ASSERT_EQ(content.currentRoute(), ContentRoute::welcome());
    road.picture(window, "welcome");

    // A sample project that needs setting up, dropped on the welcome screen: the connect sheet reads it.
    const fs::path folder = s.copySampleProject("Tally");
    auto* zone = content.currentScreen()->findChild<QWidget*>(QStringLiteral("welcomeDropZone"));
    ASSERT_NE(zone, nullptr);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &drop);
    ASSERT_TRUE(drop.isAccepted());
    auto* connect = road.sheet<ConnectSheetController>();
    ASSERT_NE(connect, nullptr);
    ASSERT_TRUE(road.settleUntil([&] { return connect->findChild<QLineEdit*>(QStringLiteral("uploadFolder")); }));
    auto* field = road.shownIn<QLineEdit>(*connect, "uploadFolder");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(road.shownIn<QLabel>(*connect, "pageTitle")->text(), QStringLiteral("Tally is almost ready"));
    road.picture(*connect, "connect-needs-setup");

    // The address where updates will live, then the changes reviewed before anything is written.
    field->setFocus();
    QTest::keyClicks(field, "https://cdn.example.com/tally/");
    road.settle();
    auto* setUp = road.shownIn<QPushButton>(*connect, "setUp");
    ASSERT_NE(setUp, nullptr);
    EXPECT_TRUE(setUp->isEnabled());
    road.picture(*connect, "connect-address");
    road.press(road.shownIn<QPushButton>(*connect, "reviewChanges"));
    road.settle();
    auto* review = connect->findChild<ReviewChangesController*>();
    ASSERT_NE(review, nullptr);
    EXPECT_FALSE(review->findChildren<QWidget*>(QStringLiteral("change")).isEmpty());
    road.picture(*review, "review-changes");
    road.press(road.namedIn<QPushButton>(*review, "done"));
    road.settle();

    // Set Up writes the changes with a backup; the connect sheet goes and Finish Setup follows.
    const fs::path pbxproj = folder / "Tally.xcodeproj" / "project.pbxproj";
    const std::string before = files::read(pbxproj);
    road.press(setUp);
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<FinishSetupController>() != nullptr; }));
    EXPECT_NE(files::read(pbxproj), before) << "the setup wrote nothing into the project";
    const auto projects = s.app().projects.get();
    ASSERT_EQ(projects.size(), 1u);
    const Project project = projects.front();
    EXPECT_EQ(BackupManager(s.store().backupsFolder(project.id)).list().size(), 1u);
    EXPECT_EQ(project.uploadFolder, "https://cdn.example.com/tally/");
    auto* finish = road.sheet<FinishSetupController>();
    ASSERT_TRUE(road.settleUntil([&] {
        return finish->findChild<QWidget*>(QStringLiteral("saveBackup")) &&
               finish->findChild<QWidget*>(QStringLiteral("runCheck"));
    }));
    road.picture(*finish, "finish-setup");
    road.picture(window, "finish-setup-over-window");

    // The key's backup saved where the user chose, readable by them only; then the check passes.
    const fs::path backup = s.root() / "Tally Update Key Backup.txt";
    s.dialogs.scriptedSavePanels.push_back(backup);
    road.press(road.shownIn<QPushButton>(*finish, "saveBackup"));
    ASSERT_TRUE(
        road.settleUntil([&] { return s.app().project(project.id)->keyBackup.kind == KeyBackupState::Case::saved; }));
    EXPECT_EQ(fs::status(backup).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    road.picture(*finish, "finish-setup-backup-saved");
    auto* runCheck = road.shownIn<QPushButton>(*finish, "runCheck");
    ASSERT_NE(runCheck, nullptr);
    EXPECT_TRUE(runCheck->isEnabled());
    road.press(runCheck);
    ASSERT_TRUE(road.settleUntil([&] {
        const auto checks = s.app().setupChecks.get();
        return checks.contains(project.id) && checks.at(project.id).kind == SetupCheckState::Kind::finished;
    }));
    const auto check = s.app().setupChecks.get().at(project.id);
    ASSERT_TRUE(check.result);
    EXPECT_TRUE(check.result->allPassed());
    EXPECT_TRUE(s.app().project(project.id)->readiness.isReady());
    road.picture(*finish, "finish-setup-checked");
    road.press(road.shownIn<QPushButton>(*finish, "done"));
    road.settle();
    EXPECT_EQ(road.sheet<FinishSetupController>(), nullptr);
    road.picture(window, "after-setup");

    // Notarization as its key sheet would set it up (that sheet isn't in the shell yet).
    const fs::path keyFile = s.root() / "AuthKey_AB12CD34EF.p8";
    files::writeAtomically(keyFile, "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49\n"
                                    "-----END PRIVATE KEY-----\n");
    s.run(s.app().setUpNotaryKey(keyFile, "AB12CD34EF", "69a6de7e-1111-47e3-e053-5b8c7c11a4d1"));
    road.settle();
    road.picture(window, "ready-to-release");

    // Release… from the menu: the release sheet, with notes.
    s.delegate->menu()->action(MenuCommand::release)->trigger();
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<ReleaseSheetController>() != nullptr; }));
    auto* releaseSheet = road.sheet<ReleaseSheetController>();
    auto* notes = road.shownIn<PlaceholderTextView>(*releaseSheet, "notesView");
    ASSERT_NE(notes, nullptr);
    notes->setFocus();
    QTest::keyClicks(notes, "The first release.");
    road.settle();
    road.picture(*releaseSheet, "release-sheet");
    const std::string version = road.shownIn<QLabel>(*releaseSheet, "summaryVersion")->text().toStdString();
    road.press(road.shownIn<QPushButton>(*releaseSheet, "releaseButton"));

    // Each stage on the progress screen as it comes; the check the stand-in app can't pass is continued from
    // the problem card, as the user would.
    std::vector<std::string> headlines;
    const auto progress = [&]() -> QWidget* {
        auto* screen = content.currentScreen();
        return screen && screen->objectName() == QStringLiteral("progressScreen") ? screen : nullptr;
    };
    ASSERT_TRUE(road.settleUntil([&] {
        auto* screen = progress();
        if (!screen)
            return false;
        auto* title = screen->findChild<QLabel*>(QStringLiteral("titleLabel"));
        const std::string now = title ? title->text().toStdString() : "";
        if (!now.empty() && (headlines.empty() || headlines.back() != now)) {
            headlines.push_back(now);
            road.picture(window, "progress-" + std::to_string(headlines.size()));
        }
        for (auto* button : screen->findChildren<QPushButton*>())
            if (button->isVisible() && button->text() == QStringLiteral("Continue Release")) {
                road.press(button);
                return false;
            }
        auto* upload = screen->findChild<QPushButton*>(QStringLiteral("uploadFilesButton"));
        return upload && upload->isVisible();
    })) << (headlines.empty() ? "" : headlines.back());
    EXPECT_EQ(headlines.back(), "Tally " + version + " is ready to upload");
    EXPECT_GE(headlines.size(), 3u);

    // Upload Files: the upload screen of the release just made.
    road.press(progress()->findChild<QPushButton*>(QStringLiteral("uploadFilesButton")));
    road.settle();
    ASSERT_TRUE(road.settleUntil([&] {
        return content.currentScreen() && content.currentScreen()->findChild<QLabel*>(QStringLiteral("pageTitle"));
    }));
    EXPECT_EQ(road.namedIn<QLabel>(*content.currentScreen(), "pageTitle")->text().toStdString(),
              "Put Tally " + version + " on your host");
    road.picture(window, "upload");
}

} // namespace
} // namespace qm::testing
