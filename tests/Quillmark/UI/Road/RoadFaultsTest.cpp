// Faults met along the road, through the real windows: a host that refuses the upload, Apple rejecting the app,
// and the project edited behind Quillmark's back before an undo. Each leaves nothing half done and a way on, and a
// picture of the screen that shows it.
#include "Quillmark/Model/RoadPeers.hpp"
#include "Quillmark/UI/AppSettings/AddTrackView.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsView.hpp"
#include "Quillmark/UI/Connect/ConnectFixtures.hpp"
#include "Quillmark/UI/Connect/ConnectSheetController.hpp"
#include "Quillmark/UI/Connect/FinishSetupController.hpp"
#include "Quillmark/UI/Screens/PlaceholderTextView.hpp"
#include "Quillmark/UI/Screens/ReleaseSheetController.hpp"
#include "Quillmark/UI/Shell/MainMenu.hpp"
#include "RoadTesting.hpp"

#include "ProjectIntegration/BackupManager.hpp"

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QRadioButton>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

/// The content area's screen when it is the one of that name.
QWidget* faultScreen(ShellHarness& s, const char* name) {
    auto* screen = s.delegate->mainWindow()->content().currentScreen();
    return screen && screen->objectName() == QString::fromLatin1(name) ? screen : nullptr;
}

std::string faultLabel(const QWidget& root, const char* name) {
    for (auto* label : root.findChildren<QLabel*>(QString::fromLatin1(name)))
        if (label->isVisibleTo(&root))
            return label->text().toStdString();
    return {};
}

/// The visible button of that name inside `root`, or none.
QPushButton* faultButton(const QWidget& root, const char* name) {
    for (auto* button : root.findChildren<QPushButton*>(QString::fromLatin1(name)))
        if (button->isVisibleTo(&root))
            return button;
    return nullptr;
}

/// Release… from the menu with notes, then the progress screen followed as the user would, continuing past the
/// check the stand-in app can't pass, until `rests` holds for the progress screen. Gives the version released.
std::string faultRelease(ShellHarness& s, Road& road, const std::function<bool(QWidget& progress)>& rests) {
    s.delegate->menu()->action(MenuCommand::release)->trigger();
    EXPECT_TRUE(road.settleUntil([&] { return road.sheet<ReleaseSheetController>() != nullptr; }));
    auto* sheet = road.sheet<ReleaseSheetController>();
    if (!sheet)
        return {};
    road.shownIn<PlaceholderTextView>(*sheet, "notesView")->setPlainText(QStringLiteral("Counts faster."));
    const std::string version = road.shownIn<QLabel>(*sheet, "summaryVersion")->text().toStdString();
    road.press(road.shownIn<QPushButton>(*sheet, "releaseButton"));
    // Each stop is continued once, as a user presses a button once.
    std::vector<QPointer<QPushButton>> pressed;
    EXPECT_TRUE(road.settleUntil([&] {
        auto* progress = faultScreen(s, "progressScreen");
        if (!progress)
            return false;
        for (auto* button : progress->findChildren<QPushButton*>())
            if (button->isVisible() && button->text() == QStringLiteral("Continue Release") &&
                std::find(pressed.begin(), pressed.end(), button) == pressed.end()) {
                pressed.emplace_back(button);
                road.press(button);
                return false;
            }
        return rests(*progress);
    })) << (faultScreen(s, "progressScreen") ? faultLabel(*faultScreen(s, "progressScreen"), "titleLabel") : "");
    return version;
}

bool faultReadyToUpload(QWidget& progress) {
    return faultButton(progress, "uploadFilesButton") != nullptr;
}

/// A fault that keeps a build from being notarized, made where it starts, and what the progress screen says.
struct AppleFault {
    std::string name;
    std::function<void(ShellHarness&, const fs::path& folder)> arrange;
    JobStage stage; ///< where the release rests
    std::string problemTitle;
    std::string problemMessage;
};

void PrintTo(const AppleFault& fault, std::ostream* out) {
    *out << fault.name;
}

using RoadAppleFaultsTest = RoadFixture<::testing::TestWithParam<AppleFault>>;

// The release stops on the progress screen with the problem in the system's words; nothing is staged or offered
// for upload.
TEST_P(RoadAppleFaultsTest, TheReleaseStopsBeforeAnythingIsOfferedForUpload) {
    const AppleFault& fault = GetParam();
    const auto connected = connectReadyPebble(s, road);
    ASSERT_TRUE(connected);
    const fs::path folder = *connected;
    const Uuid projectID = s.app().projects.get().front().id;
    fault.arrange(s, folder);

    const std::string version = faultRelease(s, road, [](QWidget& progress) {
        auto* card = progress.findChild<QWidget*>(QStringLiteral("problemCard"));
        return (card && card->isVisibleTo(&progress)) || faultReadyToUpload(progress);
    });
    ASSERT_FALSE(version.empty());
    QWidget* progress = faultScreen(s, "progressScreen");
    ASSERT_NE(progress, nullptr);
    road.picture(*s.delegate->mainWindow(), "fault-" + fault.name);
    const auto job = s.app().latestActiveJob(projectID);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->stage, fault.stage) << plainName(job->stage);
    auto* card = progress->findChild<QWidget*>(QStringLiteral("problemCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(faultLabel(*card, "problemTitle"), fault.problemTitle);
    EXPECT_EQ(faultLabel(*card, "problemMessage"), fault.problemMessage);
    EXPECT_EQ(faultButton(*progress, "uploadFilesButton"), nullptr);
    EXPECT_TRUE(s.app().history(projectID).releases.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RoadAppleFaultsTest,
    ::testing::Values(
        // The project turns the hardened runtime off: the built app is checked before it goes to Apple.
        AppleFault{"hardened-runtime-off",
                   [](ShellHarness&, const fs::path& folder) {
                       const fs::path pbxproj = folder / "Pebble.xcodeproj" / "project.pbxproj";
                       while (files::read(pbxproj).find("ENABLE_HARDENED_RUNTIME = YES;") != std::string::npos)
                           editFile(pbxproj, "ENABLE_HARDENED_RUNTIME = YES;", "ENABLE_HARDENED_RUNTIME = NO;");
                   },
                   JobStage::verifyingApp, "Pebble's signature isn't ready for Apple",
                   "Hardened runtime is off in the built app. Nothing was sent to Apple."},
        // Simulated Apple set to reject what it is sent, as the simulation's own setting does: the card gives
        // the notary log's finding.
        AppleFault{"apple-rejects",
                   [](ShellHarness& s, const fs::path&) {
                       s.app().env.defaults->set(
                           DefaultsKey<std::string>{AppPreferences::simulationScenarioKey, std::string()},
                           std::string("rejectUnsignedFile"));
                   },
                   JobStage::notarizationRejected, "Apple didn't notarize Pebble",
                   "Apple says one file inside Pebble isn't signed with your Developer ID."}),
    [](const ::testing::TestParamInfo<AppleFault>& info) {
        std::string name;
        for (char c : info.param.name)
            if (c != '-')
                name += c;
        return name;
    });

using RoadFaultsTest = RoadFixture<>;

// The host refuses the login: the upload screen says so in the host's own words with a way on, nothing counts as
// uploaded, and once the login is put right in App Settings the same release goes up and is live.
TEST_F(RoadFaultsTest, AHostThatRefusesTheLoginKeepsTheReleaseUntilTheLoginIsPutRight) {
    for (const char* program : {"/usr/sbin/vsftpd", "/usr/sbin/nginx"})
        if (!fs::exists(program))
            GTEST_SKIP() << program << " isn't installed";
    // The live checks ask the real web server that serves what vsftpd took.
    s.app().env.fetcher = std::make_shared<CurlFetcher>();
    VsftpdRoadHost host(false);

    // Pebble, ready as it is, its feed at the test's web server, connected by a drop.
    const fs::path folder = s.copySampleProject("Pebble");
    editFile(folder / "Pebble" / "Info.plist", sampleKey, s.env().keyStore->createKey("com.example.Pebble"));
    editFile(folder / "Pebble" / "Info.plist", "https://updates.example.com/pebble/appcast.xml",
             host.uploadFolder() + "appcast.xml");
    ASSERT_TRUE(dropOnWelcome(s, folder));
    ASSERT_TRUE(road.settleUntil([&] { return s.app().projects.get().size() == 1; }));
    const Uuid projectID = s.app().projects.get().front().id;

    // Its FTP login names a user the server doesn't have; the user starts the upload themselves.
    Project project = *s.app().project(projectID);
    host.configure(s.app(), project);
    project.ftp->user = "pebble";
    project.ftp->automatic = false;
    s.run(
        s.app().saveUploadSettings(project, std::nullopt, AppModel::NewFTPPassword{"not-the-password", *project.ftp}));
    setUpNotaryKeyDirectly(s);
    road.settle();

    const std::string version = faultRelease(s, road, faultReadyToUpload);
    ASSERT_FALSE(version.empty());
    road.press(faultButton(*faultScreen(s, "progressScreen"), "uploadFilesButton"));
    // The host panel comes with the screen's first render, a turn after the screen itself.
    ASSERT_TRUE(road.settleUntil([&] {
        const QWidget* screen = faultScreen(s, "uploadScreen");
        return screen != nullptr && faultButton(*screen, "uploadButton") != nullptr;
    }));
    QWidget* upload = faultScreen(s, "uploadScreen");
    const std::string server = host.placeName();
    auto* start = faultButton(*upload, "uploadButton");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->text().toStdString(), "Upload to " + server);
    road.press(start);
    ASSERT_TRUE(road.settleUntil([&] {
        upload = faultScreen(s, "uploadScreen");
        return upload && upload->findChild<QWidget*>(QStringLiteral("uploadProblem"));
    }));
    auto* problem = upload->findChild<QWidget*>(QStringLiteral("uploadProblem"));
    EXPECT_EQ(faultLabel(*problem, "problemTitle"), "The upload to " + server + " didn't finish");
    EXPECT_NE(faultLabel(*problem, "problemMessage")
                  .find(" refused the user name and password. Check them in App Settings; your host's control "
                        "panel lists its FTP accounts."),
              std::string::npos)
        << faultLabel(*problem, "problemMessage");
    auto* tryAgain = faultButton(*problem, "mainAction");
    ASSERT_NE(tryAgain, nullptr);
    EXPECT_EQ(tryAgain->text(), QStringLiteral("Try Again"));
    road.picture(*s.delegate->mainWindow(), "fault-upload-refused");

    // Nothing counts as uploaded, and nothing is on the web.
    const auto releases = s.app().history(projectID).releases;
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases.front().uploadStatus, UploadStatus::staged);
    const auto feed = CurlFetcher().fetch(*Url::parse(host.uploadFolder() + "appcast.xml"), 1'000'000, {});
    EXPECT_EQ(feed.response.statusCode, 404);
    const auto checks = s.app().uploadChecks.get();
    EXPECT_FALSE(checks.contains(releases.front().id)) << "a check started after a refused upload";

    // The user puts the login right in App Settings' Upload tab and saves.
    s.delegate->menu()->action(MenuCommand::appSettings)->trigger();
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<AppSettingsView>() != nullptr; }));
    auto* settings = road.sheet<AppSettingsView>();
    settings->selectTab(AppSettingsTab::upload);
    road.settle();
    auto* user = road.shownIn<QLineEdit>(*settings, "ftpUser");
    ASSERT_NE(user, nullptr);
    user->selectAll();
    QTest::keyClicks(user, "anonymous");
    auto* password = road.shownIn<QLineEdit>(*settings, "ftpPassword");
    ASSERT_NE(password, nullptr);
    password->selectAll();
    QTest::keyClicks(password, "road-test@example.com");
    road.settle();
    road.press(road.namedIn<QPushButton>(*settings, "save"));
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<AppSettingsView>() == nullptr; }))
        << (road.sheet<AppSettingsView>() ? faultLabel(*road.sheet<AppSettingsView>(), "error") : "");
    EXPECT_EQ(s.app().project(projectID)->ftp->user, "anonymous");

    // Try Again: the same release goes up and checks out live.
    upload = faultScreen(s, "uploadScreen");
    ASSERT_NE(upload, nullptr);
    road.press(faultButton(*upload->findChild<QWidget*>(QStringLiteral("uploadProblem")), "mainAction"));
    ASSERT_TRUE(road.settleUntil([&] {
        upload = faultScreen(s, "uploadScreen");
        return upload && (upload->findChild<QWidget*>(QStringLiteral("liveCard")) ||
                          upload->findChild<QWidget*>(QStringLiteral("checkProblem")));
    }));
    ASSERT_NE(upload->findChild<QWidget*>(QStringLiteral("liveCard")), nullptr)
        << faultLabel(*upload->findChild<QWidget*>(QStringLiteral("checkProblem")), "problemMessage");
    EXPECT_EQ(faultLabel(*upload, "liveTitle"), "Pebble " + version + " is live");
    EXPECT_EQ(s.app().history(projectID).releases.front().uploadStatus, UploadStatus::verifiedLive);
    road.picture(*s.delegate->mainWindow(), "fault-upload-fixed-live");
}

/// Tally's folder dropped on the welcome screen and set up through the connect sheet with its feed at
/// https://cdn.example.com/tally/, Finish Setup closed: its Set Up change is written, with a backup.
void faultSetUpTally(ShellHarness& s, Road& road, const fs::path& folder) {
    ASSERT_TRUE(dropOnWelcome(s, folder));
    auto* connect = road.sheet<ConnectSheetController>();
    ASSERT_NE(connect, nullptr);
    ASSERT_TRUE(road.settleUntil([&] { return connect->findChild<QLineEdit*>(QStringLiteral("uploadFolder")); }));
    auto* address = road.shownIn<QLineEdit>(*connect, "uploadFolder");
    address->setFocus();
    QTest::keyClicks(address, "https://cdn.example.com/tally/");
    road.settle();
    road.press(road.shownIn<QPushButton>(*connect, "setUp"));
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<FinishSetupController>() != nullptr; }));
    road.sheet<FinishSetupController>()->reject();
    road.settle();
}

// Set Up wrote its changes with a backup; then the project file is edited in Xcode. Undoing the change from App
// Settings' This Mac tab would throw that edit away, so it is refused with the file named and nothing touched; once
// the edit is gone again the undo goes through.
TEST_F(RoadFaultsTest, AnUndoDoesNotThrowAwayAnEditMadeBehindQuillmarksBack) {

    // Tally set up through the connect sheet.
    const fs::path folder = s.copySampleProject("Tally");
    const fs::path pbxproj = folder / "Tally.xcodeproj" / "project.pbxproj";
    const fs::path infoPlist = folder / "Tally" / "Info.plist";
    const std::string untouched = files::read(pbxproj);
    ASSERT_NO_FATAL_FAILURE(faultSetUpTally(s, road, folder));
    const Uuid projectID = s.app().projects.get().front().id;
    const std::string setUp = files::read(pbxproj);
    const std::string setUpInfo = files::read(infoPlist);
    ASSERT_NE(setUp, untouched);

    // Someone raises the deployment target in Xcode.
    const std::string edited = [&] {
        std::string text = setUp;
        const std::string from = "MACOSX_DEPLOYMENT_TARGET = 14.0;";
        text.replace(text.find(from), from.size(), "MACOSX_DEPLOYMENT_TARGET = 15.0;");
        return text;
    }();
    files::writeAtomically(pbxproj, edited);

    // App Settings, This Mac: the Set Up change, its undo asked for and confirmed.
    s.delegate->menu()->action(MenuCommand::appSettings)->trigger();
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<AppSettingsView>() != nullptr; }));
    auto* settings = road.sheet<AppSettingsView>();
    settings->selectTab(AppSettingsTab::thisMac);
    road.settle();
    EXPECT_TRUE(faultLabel(*settings, "projectChange").starts_with("Set Up, "))
        << faultLabel(*settings, "projectChange");
    const auto undo = [&] {
        road.press(road.shownIn<QPushButton>(*settings, "undoChange"));
        ASSERT_FALSE(s.dialogs.alerts.empty());
        EXPECT_EQ(s.dialogs.alerts.back().request.messageText, "Undo this change to Tally?");
        s.dialogs.pressButton(0);
        road.settle();
    };
    undo();
    ASSERT_TRUE(road.settleUntil([&] { return !faultLabel(*settings, "error").empty(); }));
    EXPECT_EQ(faultLabel(*settings, "error"),
              "Undo didn't finish: project.pbxproj changed since Quillmark read it. Review the changes again.");
    road.picture(*settings, "fault-undo-refused");

    // Nothing was put back: the edit stays, and so does the rest of the change, still listed for undo.
    EXPECT_EQ(files::read(pbxproj), edited);
    EXPECT_EQ(files::read(infoPlist), setUpInfo);
    EXPECT_EQ(BackupManager(s.store().backupsFolder(projectID)).list().size(), 1u);
    EXPECT_TRUE(faultLabel(*settings, "projectChange").starts_with("Set Up, "));

    // With the edit taken back, the undo goes through and the project is as it was before Set Up.
    files::writeAtomically(pbxproj, setUp);
    undo();
    ASSERT_TRUE(
        road.settleUntil([&] { return faultLabel(*settings, "projectChange") == "Quillmark hasn't changed Tally."; }));
    EXPECT_EQ(files::read(pbxproj), untouched);
    EXPECT_EQ(faultLabel(*settings, "error"), "");
    road.picture(*settings, "fault-undo-after-revert");
}

/// The "Something went wrong" alerts shown so far.
std::size_t faultErrorAlerts(const ShellHarness& s) {
    return static_cast<std::size_t>(std::count_if(s.dialogs.alerts.begin(), s.dialogs.alerts.end(), [](const auto& a) {
        return a.request.messageText == "Something went wrong";
    }));
}

// The app's record can't be stored (a folder stands where it goes). A Beta track with a separate feed writes its
// project change first; the track then isn't stored, so the change is taken back: one alert for the one failed save,
// and the taken-back change is never offered for undo, not even once Set Up, the change before it, is undone. That
// undo shows its own failed save once.
TEST_F(RoadFaultsTest, AChangeTakenBackForARecordThatCantBeStoredShowsOneAlertAndLeavesNothingToUndo) {

    // Tally set up through the connect sheet: its Set Up change is the one listed.
    const fs::path folder = s.copySampleProject("Tally");
    const fs::path pbxproj = folder / "Tally.xcodeproj" / "project.pbxproj";
    const std::string untouched = files::read(pbxproj);
    ASSERT_NO_FATAL_FAILURE(faultSetUpTally(s, road, folder));
    const Uuid projectID = s.app().projects.get().front().id;
    const std::string setUp = files::read(pbxproj);
    ASSERT_NE(setUp, untouched);

    // App Settings, Build: Add Track for a separate Beta feed from the Debug configuration.
    s.delegate->menu()->action(MenuCommand::appSettings)->trigger();
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<AppSettingsView>() != nullptr; }));
    auto* settings = road.sheet<AppSettingsView>();
    settings->selectTab(AppSettingsTab::build);
    road.settle();
    road.press(road.shownIn<QPushButton>(*settings, "addTrackRow"));
    ASSERT_TRUE(road.settleUntil([&] { return settings->addTrackSheet() != nullptr; }));
    QPointer<AddTrackView> add = settings->addTrackSheet();
    auto* name = road.shownIn<QLineEdit>(*add, "trackName");
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "Beta");
    auto* separate = road.shownIn<QRadioButton>(*add, "separateDestination");
    QTest::mouseClick(separate, Qt::LeftButton, {}, QPoint(8, separate->height() / 2));
    road.settle();
    auto* feedFolder = road.shownIn<QLineEdit>(*add, "folder");
    feedFolder->setFocus();
    QTest::keyClicks(feedFolder, "https://cdn.example.com/tally-beta/");
    add->setConfiguration("Debug");
    road.settle();

    // From here the app's record can't be written.
    const fs::path record = s.store().projectFolder(projectID) / "project.json";
    fs::remove(record);
    fs::create_directories(record / "in the way");
    const auto alertsBefore = faultErrorAlerts(s);
    road.press(road.shownIn<QPushButton>(*add, "add"));
    ASSERT_TRUE(road.settleUntil([&] { return add && !add->drafts().working; }));
    EXPECT_EQ(add->drafts().error, "The track wasn't added.");
    EXPECT_EQ(faultErrorAlerts(s) - alertsBefore, 1u) << "one failed save, one alert";
    EXPECT_EQ(files::read(pbxproj), setUp) << "the Beta feed's change is taken back";
    EXPECT_TRUE(s.app().project(projectID)->extraTracks().empty());
    EXPECT_EQ(BackupManager(s.store().backupsFolder(projectID)).list().size(), 1u) << "Set Up's backup alone";
    road.picture(*add, "fault-track-not-stored");
    add->reject();
    road.settle();

    // This Mac offers Set Up's change; undone, the project is as before Set Up and nothing else is offered.
    settings->selectTab(AppSettingsTab::thisMac);
    road.settle();
    EXPECT_TRUE(faultLabel(*settings, "projectChange").starts_with("Set Up, "))
        << faultLabel(*settings, "projectChange");
    road.press(road.shownIn<QPushButton>(*settings, "undoChange"));
    ASSERT_FALSE(s.dialogs.alerts.empty());
    EXPECT_EQ(s.dialogs.alerts.back().request.messageText, "Undo this change to Tally?");
    const auto alertsBeforeUndo = faultErrorAlerts(s);
    s.dialogs.pressButton(0);
    ASSERT_TRUE(
        road.settleUntil([&] { return faultLabel(*settings, "projectChange") == "Quillmark hasn't changed Tally."; }));
    EXPECT_EQ(files::read(pbxproj), untouched);
    EXPECT_EQ(faultLabel(*settings, "error"), "");
    EXPECT_EQ(faultErrorAlerts(s) - alertsBeforeUndo, 1u) << "the undo's failed save, once";
    road.picture(*settings, "fault-undo-record-not-stored");
}

} // namespace
} // namespace qm::testing
