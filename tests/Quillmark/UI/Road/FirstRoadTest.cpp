// The road a new user takes, through the real windows the shell builds: the first start's tour, the welcome screen,
// a dropped sample project set up through the connect sheet, its review and its backup, the setup finished with
// the update key's backup saved, the setup check run, the updater's two lines pasted and the check run again; hosting
// on Cloudflare from App Settings and its guide, the notary key from the Settings window; then two releases, each
// through every stage to its upload and its live check, the history between them, and the upload screen's links and
// file manager. A picture of every step is saved for people to look at.
#include "Quillmark/Model/CloudflareSetupSession.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsView.hpp"
#include "Quillmark/UI/CloudflareSetup/CloudflareHostingGuide.hpp"
#include "Quillmark/UI/Connect/ConnectSheetController.hpp"
#include "Quillmark/UI/Connect/FinishSetupController.hpp"
#include "Quillmark/UI/Connect/ReviewChangesController.hpp"
#include "Quillmark/UI/Screens/HistoryController.hpp"
#include "Quillmark/UI/Screens/PlaceholderTextView.hpp"
#include "Quillmark/UI/Screens/ReleaseSheetController.hpp"
#include "Quillmark/UI/Settings/SettingsView.hpp"
#include "Quillmark/UI/Settings/SettingsWindowController.hpp"
#include "Quillmark/UI/Shell/MainMenu.hpp"
#include "Quillmark/UI/Shell/ShellHarness.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"
#include "RoadTesting.hpp"

#include "ProjectIntegration/BackupManager.hpp"

#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

TEST(FirstRoadTest, FromTheFirstStartToTwoReleasesLiveOnCloudflare) {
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
    ASSERT_TRUE(dropOnWelcome(s, folder));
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
    // The plan for the typed folder is made off the main thread; the link opens it once it is there.
    ASSERT_TRUE(road.settleUntil([&] { return connect->session()->plan.get().has_value(); }));
    auto* reviewLink = road.shownIn<QPushButton>(*connect, "reviewChanges");
    ASSERT_NE(reviewLink, nullptr);
    EXPECT_TRUE(reviewLink->isEnabled());
    auto* setUp = road.shownIn<QPushButton>(*connect, "setUp");
    ASSERT_NE(setUp, nullptr);
    EXPECT_TRUE(setUp->isEnabled());
    road.picture(*connect, "connect-address");
    road.press(reviewLink);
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
    const auto checkFinished = [&] {
        const auto checks = s.app().setupChecks.get();
        return checks.contains(project.id) && checks.at(project.id).kind == SetupCheckState::Kind::finished;
    };
    road.press(runCheck);
    ASSERT_TRUE(road.settleUntil(checkFinished));
    // The build checks out, but the two lines that start the updater aren't in Tally yet: the card still asks.
    const auto unhooked = s.app().setupChecks.get().at(project.id);
    ASSERT_TRUE(unhooked.result);
    EXPECT_FALSE(unhooked.result->allPassed());
    ASSERT_TRUE(road.settleUntil([&] { return finish->findChild<QWidget*>(QStringLiteral("checkItems")); }));
    EXPECT_EQ(road.shownIn<QLabel>(*finish, "headline")->text(), QStringLiteral("One quick thing and Tally is ready"));
    auto* hookupCard = road.shownIn<QWidget>(*finish, "hookupCard");
    ASSERT_NE(hookupCard, nullptr);
    EXPECT_EQ(road.shownIn<QLabel>(*hookupCard, "cardTitle")->text(),
              QStringLiteral("Add \"Check for Updates\u2026\" to your menu"));
    EXPECT_NE(std::find(s.app().project(project.id)->pendingSetup.begin(),
                        s.app().project(project.id)->pendingSetup.end(), PendingSetupItem::updaterHookup),
              s.app().project(project.id)->pendingSetup.end());
    road.picture(*finish, "finish-setup-lines-missing");

    // The two lines pasted into the app delegate, as the card shows them; the check again passes.
    pasteUpdaterLines(folder);
    road.press(road.shownIn<QPushButton>(*finish, "runCheck"));
    ASSERT_TRUE(road.settleUntil([&] {
        const auto checks = s.app().setupChecks.get();
        return checkFinished() && checks.at(project.id).result && checks.at(project.id).result->allPassed();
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

    // App Settings from the menu, its Upload tab: hosting on Cloudflare set up through the guide, on the simulated
    // account, at the address the app already names; Save keeps it.
    useRunScriptCloudflareAccount(s);
    s.delegate->menu()->action(MenuCommand::appSettings)->trigger();
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<AppSettingsView>() != nullptr; }));
    auto* appSettings = road.sheet<AppSettingsView>();
    chooseSegment(road, *appSettings, "tabBar", 3);
    road.settle();
    ASSERT_EQ(appSettings->drafts().tab, AppSettingsTab::upload);
    chooseSegment(road, *appSettings, "uploadChoice", 1);
    road.settle();
    road.picture(*appSettings, "app-settings-upload");
    road.press(road.shownIn<QPushButton>(*appSettings, "uploadCloudflare"));
    road.settle();
    auto* guide = appSettings->findChild<CloudflareHostingGuide*>();
    ASSERT_NE(guide, nullptr);
    const auto hosting = guide->session();
    EXPECT_TRUE(hosting->fixed()) << "the address the app names is the one set up";
    road.picture(*guide, "hosting-guide");
    road.press(road.shownIn<QPushButton>(*guide, "guideAction_begin"));
    using GuidePhase = CloudflareSetupSession::Phase::Case;
    ASSERT_TRUE(road.settleUntil([&] { return hosting->phase.get().kind == GuidePhase::offerMake; }));
    road.picture(*guide, "hosting-guide-offer");
    road.press(road.shownIn<QPushButton>(*guide, "guideAction_acceptOffer"));
    ASSERT_TRUE(road.settleUntil([&] { return hosting->phase.get().kind == GuidePhase::finished; }));
    road.picture(*guide, "hosting-guide-finished");
    QPointer<CloudflareHostingGuide> guideShown(guide);
    road.press(road.shownIn<QPushButton>(*guide, "guideAction_useResult"));
    ASSERT_TRUE(road.settleUntil([&] { return !guideShown; }));
    EXPECT_EQ(appSettings->drafts().tab, AppSettingsTab::upload);
    EXPECT_EQ(appSettings->drafts().uploadFolder, "https://cdn.example.com/tally/");
    road.picture(*appSettings, "app-settings-hosting-filled-in");
    // Each release is uploaded from its upload screen here.
    auto* automatic = road.shownIn<QCheckBox>(*appSettings, "automatic");
    ASSERT_NE(automatic, nullptr);
    if (automatic->isChecked())
        QTest::mouseClick(automatic, Qt::LeftButton, {}, QPoint(8, automatic->height() / 2));
    road.settle();
    EXPECT_FALSE(appSettings->drafts().uploadAutomatically);
    QPointer<AppSettingsView> settingsShown(appSettings);
    road.press(road.shownIn<QPushButton>(*appSettings, "save"));
    ASSERT_TRUE(road.settleUntil([&] { return !settingsShown && s.app().project(project.id)->r2.has_value(); }));
    EXPECT_EQ(s.app().project(project.id)->r2->bucket, "cdn-example-com");
    EXPECT_EQ(s.app().project(project.id)->uploadFolder, "https://cdn.example.com/tally/");

    // Notarization set up in the Settings window: its Signing & Notarization pane, the key sheet, the key chosen
    // in the open panel and the issuer typed.
    s.delegate->menu()->action(MenuCommand::settings)->trigger();
    road.settle();
    auto* settingsWindow = dynamic_cast<SettingsWindowController*>(s.delegate->coordinator()->settingsWindow());
    ASSERT_NE(settingsWindow, nullptr);
    auto* panes = road.namedIn<QListWidget>(*settingsWindow, "settingsSidebar");
    ASSERT_NE(panes, nullptr);
    clickRowTitled(*panes, QStringLiteral("Signing & Notarization"));
    road.settle();
    ASSERT_EQ(settingsWindow->view().selection(), SettingsPane::apple);
    road.picture(*settingsWindow, "settings-signing");
    // The window the user clicks in is the active one; the offscreen platform has to be told.
    settingsWindow->activateWindow();
    QApplication::setActiveWindow(settingsWindow);
    road.press(road.shownIn<QPushButton>(*settingsWindow, "notaryKeyButton"));
    road.settle();
    auto* keySheet = settingsWindow->findChild<QDialog*>(QStringLiteral("notaryKeySheet"));
    ASSERT_NE(keySheet, nullptr);
    ASSERT_TRUE(keySheet->isVisible());
    s.dialogs.scriptedOpenPanels.push_back(writeNotaryKeyFile(s));
    road.press(road.shownIn<QPushButton>(*keySheet, "chooseKeyFile"));
    road.settle();
    EXPECT_EQ(road.shownIn<QLineEdit>(*keySheet, "keyIDField")->text(), QStringLiteral("AB12CD34EF"));
    auto* issuer = road.shownIn<QLineEdit>(*keySheet, "issuerIDField");
    issuer->setFocus();
    QTest::keyClicks(issuer, "69a6de7e-1111-47e3-e053-5b8c7c11a4d1");
    road.settle();
    road.picture(*keySheet, "notary-key");
    QPointer<QDialog> keySheetShown(keySheet);
    road.press(road.shownIn<QPushButton>(*keySheet, "addKeyButton"));
    ASSERT_TRUE(road.settleUntil([&] { return !keySheetShown || !keySheetShown->isVisible(); }));
    EXPECT_EQ(s.env().preferences().notaryProfile(), "Quillmark-AB12CD34EF");
    road.picture(*settingsWindow, "settings-notary-set-up");
    settingsWindow->close();
    road.settle();
    road.picture(window, "ready-to-release");

    // Release… from the menu: the release sheet with notes, then each stage on the progress screen.
    const std::string version = releaseWithNotes(road, s, "The first release.", "release-sheet");
    const auto headlines = followReleaseToUpload(road, s, "progress");
    ASSERT_FALSE(headlines.empty());
    EXPECT_EQ(headlines.back(), "Tally " + version + " is ready to upload");
    EXPECT_GE(headlines.size(), 3u);

    // Upload Files leads to the release's upload screen; its button puts the files on Cloudflare and the check
    // that follows finds them live. Done goes home, where the release shows as live.
    QWidget* upload = uploadUntilLive(road, s, "Tally " + version, "upload");
    ASSERT_NE(upload, nullptr);
    road.press(road.shownIn<QPushButton>(*upload, "doneButton"));
    ASSERT_TRUE(road.settleUntil([&] { return screenNamed(s, "homeScreen") != nullptr; }));
    auto* home = screenNamed(s, "homeScreen");
    EXPECT_EQ(road.shownIn<QLabel>(*home, "releaseVersion")->text().toStdString(), version);
    EXPECT_EQ(road.shownIn<QLabel>(*home, "releaseStatus")->text(), QStringLiteral("Live"));
    road.picture(window, "home-live");

    // The history sheet, from the home screen's "See All", lists the release.
    road.press(road.shownIn<QPushButton>(*home, "seeAllButton"));
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<HistoryController>() != nullptr; }));
    auto* history = road.sheet<HistoryController>();
    ASSERT_EQ(history->entries().size(), 1u);
    ASSERT_NE(history->entries().front().release, nullptr);
    EXPECT_EQ(history->entries().front().release->version, version);
    EXPECT_EQ(history->entries().front().release->uploadStatus, UploadStatus::verifiedLive);
    road.picture(*history, "history");
    QPointer<HistoryController> historyShown(history);
    road.press(road.shownIn<QPushButton>(*history, "doneButton"));
    ASSERT_TRUE(road.settleUntil([&] { return !historyShown || !historyShown->isVisible(); }));

    // A second release, at the version and build the release sheet offers, the same way to live.
    const std::string second = releaseWithNotes(road, s, "Counts faster.", "second-release-sheet");
    EXPECT_NE(second, version);
    const auto secondHeadlines = followReleaseToUpload(road, s, "second-progress");
    ASSERT_FALSE(secondHeadlines.empty());
    EXPECT_EQ(secondHeadlines.back(), "Tally " + second + " is ready to upload");
    upload = uploadUntilLive(road, s, "Tally " + second, "second-upload");
    ASSERT_NE(upload, nullptr);
    const auto releases = s.app().history(project.id).releases;
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_NE(releases[0].build, releases[1].build);

    // Copy Links: the archive's address, the latest copy's and the feed's, one a line. Show in Finder: the
    // release's staged files.
    const auto newest = s.app().release(releases[0].version == second ? releases[0].id : releases[1].id, project.id);
    ASSERT_TRUE(newest);
    road.press(road.shownIn<QPushButton>(*upload, "copyLinksButton"));
    ASSERT_EQ(s.workspace.clipboard.size(), 1u);
    EXPECT_EQ(s.workspace.clipboard.back(), "https://cdn.example.com/tally/" + newest->archiveFilename + "\n" +
                                                "https://cdn.example.com/tally/" + newest->latestFilename + "\n" +
                                                "https://cdn.example.com/tally/appcast.xml");
    road.press(road.shownIn<QPushButton>(*upload, "showInFinderButton"));
    ASSERT_TRUE(newest->stagedFolder);
    ASSERT_EQ(s.workspace.revealed.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(s.workspace.revealed.back()));
    EXPECT_TRUE(fs::equivalent(s.workspace.revealed.back().parent_path(), *newest->stagedFolder));
    road.picture(window, "second-upload-links-copied");
}

} // namespace
} // namespace qm::testing
