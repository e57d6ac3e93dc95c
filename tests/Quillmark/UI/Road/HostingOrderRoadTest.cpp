// The two orders a newcomer takes to hosting that the first road doesn't, through the real windows in the simulated
// world of ./run.sh: the sample connected at the address its connect sheet suggests, then either FTP chosen in App
// Settings before the first release, or a first release made with no host at all and Cloudflare set up for it
// afterwards. Each ends with the release live; a picture of every step is saved.
#include "Quillmark/Model/CloudflareSetupSession.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsView.hpp"
#include "Quillmark/UI/CloudflareSetup/CloudflareHostingGuide.hpp"
#include "Quillmark/UI/Connect/ConnectSheetController.hpp"
#include "Quillmark/UI/Connect/FinishSetupController.hpp"
#include "RoadTesting.hpp"

#include <QCheckBox>
#include <QLineEdit>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

/// The sample that needs setting up, dropped on the welcome screen and set up at the address the connect sheet's
/// placeholder suggests, Finish Setup done, and notarization set up. Gives the project's id.
std::optional<Uuid> connectTallyAtTheSuggestedAddress(ShellHarness& s, Road& road, const std::string& step) {
    const fs::path folder = s.copySampleProject("Tally");
    if (!dropOnWelcome(s, folder))
        return std::nullopt;
    auto* connect = road.sheet<ConnectSheetController>();
    if (!connect || !road.settleUntil([&] { return connect->findChild<QLineEdit*>(QStringLiteral("uploadFolder")); }))
        return std::nullopt;
    auto* field = road.shownIn<QLineEdit>(*connect, "uploadFolder");
    EXPECT_EQ(field->placeholderText(), QStringLiteral("https://updates.example.com/tally/"));
    field->setFocus();
    QTest::keyClicks(field, field->placeholderText());
    road.settle();
    road.picture(*connect, step + "connect");
    road.press(road.shownIn<QPushButton>(*connect, "setUp"));
    if (!road.settleUntil([&] { return road.sheet<FinishSetupController>() != nullptr; }))
        return std::nullopt;
    const auto projects = s.app().projects.get();
    if (projects.size() != 1)
        return std::nullopt;
    const Uuid projectID = projects.front().id;
    EXPECT_EQ(projects.front().uploadFolder, "https://updates.example.com/tally/");

    // Finish Setup as its cards ask: the key's backup saved, the updater's lines pasted, the check passed.
    auto* finish = road.sheet<FinishSetupController>();
    s.dialogs.scriptedSavePanels.push_back(s.root() / "Tally Update Key Backup.txt");
    if (!road.settleUntil([&] { return finish->findChild<QWidget*>(QStringLiteral("saveBackup")); }))
        return std::nullopt;
    road.press(road.shownIn<QPushButton>(*finish, "saveBackup"));
    if (!road.settleUntil(
            [&] { return s.app().project(projectID)->keyBackup.kind == KeyBackupState::Case::saved; }))
        return std::nullopt;
    pasteUpdaterLines(folder);
    road.press(road.shownIn<QPushButton>(*finish, "runCheck"));
    if (!road.settleUntil([&] { return s.app().project(projectID)->readiness.isReady() &&
                                       !s.app().project(projectID)->needsFinishSetup(); }))
        return std::nullopt;
    QPointer<FinishSetupController> finishShown(finish);
    road.press(road.shownIn<QPushButton>(*finish, "done"));
    if (!road.settleUntil([&] { return !finishShown || !finishShown->isVisible(); }))
        return std::nullopt;
    setUpNotaryKeyDirectly(s);
    road.settle();
    road.picture(*s.delegate->mainWindow(), step + "connected");
    return projectID;
}

/// App Settings from the menu, on its Upload tab with that host chosen (1 Cloudflare, 2 FTP).
AppSettingsView* appSettingsUploadTab(ShellHarness& s, Road& road, int host) {
    s.delegate->menu()->action(MenuCommand::appSettings)->trigger();
    if (!road.settleUntil([&] { return road.sheet<AppSettingsView>() != nullptr; }))
        return nullptr;
    auto* settings = road.sheet<AppSettingsView>();
    chooseSegment(road, *settings, "tabBar", 3);
    road.settle();
    chooseSegment(road, *settings, "uploadChoice", host);
    road.settle();
    return settings;
}

/// Saves App Settings with uploads made by hand from the upload screen; says whether the sheet closed.
bool saveByHand(Road& road, AppSettingsView& settings) {
    auto* automatic = road.shownIn<QCheckBox>(settings, "automatic");
    if (automatic && automatic->isChecked())
        QTest::mouseClick(automatic, Qt::LeftButton, {}, QPoint(8, automatic->height() / 2));
    road.settle();
    QPointer<AppSettingsView> shown(&settings);
    road.press(road.shownIn<QPushButton>(settings, "save"));
    return road.settleUntil([&] { return !shown || road.sheet<AppSettingsView>() == nullptr; });
}

/// Release… with notes, followed to "ready to upload", then Upload Files: the release's upload screen.
QWidget* releaseToUploadScreen(ShellHarness& s, Road& road, const std::string& step) {
    releaseWithNotes(road, s, "The first release.", step + "release-sheet");
    const auto headlines = followReleaseToUpload(road, s, step + "progress");
    if (headlines.empty())
        return nullptr;
    road.press(shownScreen(s, "progressScreen").findChild<QPushButton*>(QStringLiteral("uploadFilesButton")));
    if (!road.settleUntil([&] {
            const QWidget* screen = screenNamed(s, "uploadScreen");
            const auto* check = screen ? screen->findChild<QPushButton*>(QStringLiteral("checkButton")) : nullptr;
            return check && check->isVisible();
        }))
        return nullptr;
    return screenNamed(s, "uploadScreen");
}

/// The upload screen's check button, pressed before anything is uploaded: the problem card's title.
std::string checkBeforeUpload(ShellHarness& s, Road& road, QWidget& screen, const std::string& step) {
    road.press(road.shownIn<QPushButton>(screen, "checkButton"));
    if (!road.settleUntil([&] { return screen.findChild<QWidget*>(QStringLiteral("checkProblem")) != nullptr; }))
        return {};
    road.picture(*s.delegate->mainWindow(), step + "checked-before-upload");
    auto* title = screen.findChild<QWidget*>(QStringLiteral("checkProblem"))->findChild<QLabel*>("problemTitle");
    return title ? title->text().toStdString() : std::string();
}

/// The upload screen's upload button, titled `button`, and the check after it: whether the release shows live.
bool uploadAndCheck(ShellHarness& s, Road& road, QWidget& screen, const QString& button, const std::string& step) {
    auto* upload = road.shownIn<QPushButton>(screen, "uploadButton");
    if (!upload)
        return false;
    EXPECT_EQ(upload->text(), button);
    road.press(upload);
    const bool ended = road.settleUntil([&] {
        return screen.findChild<QLabel*>(QStringLiteral("liveTitle")) != nullptr ||
               screen.findChild<QWidget*>(QStringLiteral("uploadProblem")) != nullptr;
    });
    road.picture(*s.delegate->mainWindow(), step + "live");
    return ended && screen.findChild<QLabel*>(QStringLiteral("liveTitle")) != nullptr;
}

using HostingOrderRoadTest = RoadFixture<>;

TEST_F(HostingOrderRoadTest, FTPChosenInAppSettingsBeforeTheFirstReleaseGoesLive) {
    const auto projectID = connectTallyAtTheSuggestedAddress(s, road, "ftp-");
    ASSERT_TRUE(projectID) << "Tally wasn't connected";

    // FTP in App Settings: the server, the login and the folder, saved.
    auto* settings = appSettingsUploadTab(s, road, 2);
    ASSERT_NE(settings, nullptr);
    for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>>{
             {"ftpServer", "ftp.example.com"},
             {"ftpUser", "deploy"},
             {"ftpArchiveFolder", "public_html/tally"},
             {"ftpPassword", "road-password"}}) {
        auto* field = road.shownIn<QLineEdit>(*settings, name);
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClicks(field, QString::fromLatin1(text));
    }
    road.picture(*settings, "ftp-app-settings");
    ASSERT_TRUE(saveByHand(road, *settings));
    ASSERT_TRUE(s.app().project(*projectID)->ftp);

    // Released; before the upload the check finds the files missing from the host, not the host unreachable.
    QWidget* screen = releaseToUploadScreen(s, road, "ftp-");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(checkBeforeUpload(s, road, *screen, "ftp-"), "appcast.xml isn't on your host yet");

    // Uploaded to the simulated server, whose web side serves the app's folder at its address: live.
    ASSERT_TRUE(uploadAndCheck(s, road, *screen, QStringLiteral("Upload to ftp.example.com"), "ftp-"))
        << "not live; the pictures show why";
    const auto releases = s.app().history(*projectID).releases;
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases.front().uploadStatus, UploadStatus::verifiedLive);
    EXPECT_TRUE(fs::is_regular_file(*s.env().simulatedFTPRoot / "ftp.example.com" / "public_html" / "tally" /
                                    releases.front().archiveFilename));
}

TEST_F(HostingOrderRoadTest, CloudflareSetUpAfterTheFirstReleaseTakesItLive) {
    useRunScriptCloudflareAccount(s);
    const auto projectID = connectTallyAtTheSuggestedAddress(s, road, "cloudflare-");
    ASSERT_TRUE(projectID) << "Tally wasn't connected";

    // Released with no host: nothing serves the address yet, and the check says so.
    QWidget* screen = releaseToUploadScreen(s, road, "cloudflare-");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(checkBeforeUpload(s, road, *screen, "cloudflare-"), "Quillmark couldn't reach updates.example.com");
    ASSERT_TRUE(s.app().project(*projectID)->pinned) << "the first release pins the app";

    // App Settings ▸ Upload ▸ Cloudflare ▸ Set Up on Cloudflare…: the guide signs in and, nothing being published
    // at the address yet, offers to make the bucket that serves it.
    auto* settings = appSettingsUploadTab(s, road, 1);
    ASSERT_NE(settings, nullptr);
    road.press(road.shownIn<QPushButton>(*settings, "uploadCloudflare"));
    road.settle();
    auto* guide = settings->findChild<CloudflareHostingGuide*>();
    ASSERT_NE(guide, nullptr);
    const auto hosting = guide->session();
    ASSERT_TRUE(hosting->fixed());
    EXPECT_FALSE(hosting->fixed()->live);
    road.picture(*guide, "cloudflare-guide");
    road.press(road.shownIn<QPushButton>(*guide, "guideAction_begin"));
    using GuidePhase = CloudflareSetupSession::Phase::Case;
    ASSERT_TRUE(road.settleUntil([&] {
        const auto kind = hosting->phase.get().kind;
        return kind == GuidePhase::offerMake || kind == GuidePhase::offerMove || kind == GuidePhase::failed;
    }));
    road.picture(*guide, "cloudflare-guide-signed-in");
    ASSERT_EQ(hosting->phase.get().kind, GuidePhase::offerMake) << "the pictures show where the guide stopped";
    road.press(road.shownIn<QPushButton>(*guide, "guideAction_acceptOffer"));
    ASSERT_TRUE(road.settleUntil([&] { return hosting->phase.get().kind == GuidePhase::finished; }));
    road.picture(*guide, "cloudflare-guide-finished");
    QPointer<CloudflareHostingGuide> guideShown(guide);
    road.press(road.shownIn<QPushButton>(*guide, "guideAction_useResult"));
    ASSERT_TRUE(road.settleUntil([&] { return !guideShown; }));
    ASSERT_TRUE(saveByHand(road, *settings));
    ASSERT_TRUE(s.app().project(*projectID)->r2);

    // The upload screen still showing is now the new bucket's: the release goes up there and checks live.
    const bool uploadShown = road.settleUntil([&] {
        screen = screenNamed(s, "uploadScreen");
        auto* upload = screen ? screen->findChild<QPushButton*>(QStringLiteral("uploadButton")) : nullptr;
        return upload && upload->isVisible();
    });
    road.picture(*s.delegate->mainWindow(), "cloudflare-hosting-saved");
    ASSERT_TRUE(uploadShown) << "the upload screen still shows the steps by hand";
    // The check before found no host at all: nothing has been checked on the new one yet.
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("checkProblem")), nullptr) << "the old check still shows";
    EXPECT_NE(road.shownIn<QPushButton>(*screen, "checkButton"), nullptr);
    ASSERT_TRUE(uploadAndCheck(s, road, *screen, QStringLiteral("Upload to Cloudflare"), "cloudflare-"))
        << "not live; the pictures show why";
    EXPECT_EQ(s.app().history(*projectID).releases.front().uploadStatus, UploadStatus::verifiedLive);
}

} // namespace
} // namespace qm::testing
