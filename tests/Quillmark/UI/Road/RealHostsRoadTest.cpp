// The road once more through the real windows, against real servers on loopback that the test starts: vsftpd as
// the user's FTP server and s3rver as their R2 bucket, each served back over HTTP by nginx. The host is set up in
// App Settings' Upload tab and checked there, a release goes from the release sheet through progress to the upload
// screen, which puts it on the server; the live check reads it back through nginx, and the history lists it.
#include "Quillmark/Model/RoadPeers.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsView.hpp"
#include "Quillmark/UI/Connect/ConnectFixtures.hpp"
#include "Quillmark/UI/Screens/HistoryController.hpp"
#include "Quillmark/UI/Screens/PlaceholderTextView.hpp"
#include "Quillmark/UI/Screens/ReleaseSheetController.hpp"
#include "Quillmark/UI/Shell/MainMenu.hpp"
#include "RoadTesting.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QTableView>
#include <QUrl>

#include <unistd.h>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

/// One host the road is taken to: its servers, and what the user types in the Upload tab.
struct RealHost {
    const char* name;
    /// The picture names' step prefix.
    const char* step;
    RoadHostKind kind;
    /// The Upload tab's "Upload" segment: 1 Cloudflare, 2 FTP.
    int uploadChoice;
};

const RealHost realHosts[] = {
    {"FTP", "ftp-", RoadHostKind::ftp, 2},
    {"S3", "s3-", RoadHostKind::r2, 1},
};

/// The programs a host's servers need, or the first one missing.
std::optional<std::string> missingProgram(RoadHostKind kind) {
    const std::string node = std::string(QM_SOURCE_DIR) + "/tools/node/node_modules/s3rver";
    const std::vector<std::pair<std::string, std::string>> needed =
        kind == RoadHostKind::r2
            ? std::vector<std::pair<std::string, std::string>>{{"s3rver", node}, {"nginx", "/usr/sbin/nginx"}}
            : std::vector<std::pair<std::string, std::string>>{
                  {"vsftpd", "/usr/sbin/vsftpd"}, {"nginx", "/usr/sbin/nginx"}, {"curl", "/usr/bin/curl"}};
    for (const auto& [program, path] : needed)
        if (!fs::exists(path))
            return program;
    if (kind == RoadHostKind::r2 && std::system("node --version > /dev/null 2>&1") != 0)
        return "node";
    return std::nullopt;
}

/// The Upload tab's text fields, as the user fills them for this host; the secret last.
std::vector<std::pair<const char*, std::string>> uploadFields(const RealHost& host, RoadHost& server) {
    if (host.kind == RoadHostKind::r2)
        return {{"r2Account", fakes::testAccountID},
                {"r2Bucket", "releases"},
                {"r2KeyID", S3rverRoadHost::keyID},
                {"r2Secret", "not-checked-by-s3rver"}};
    return {{"ftpServer", "127.0.0.1:" + std::to_string(dynamic_cast<VsftpdRoadHost&>(server).port())},
            {"ftpUser", "anonymous"},
            {"ftpArchiveFolder", "pub/app"},
            {"ftpPassword", "road@example.com"}};
}

std::string progressHeadline(ContentView& content) {
    auto* screen = content.currentScreen();
    if (!screen || screen->objectName() != QStringLiteral("progressScreen"))
        return {};
    auto* title = screen->findChild<QLabel*>(QStringLiteral("titleLabel"));
    return title ? title->text().toStdString() : std::string();
}

/// A visible widget of that name anywhere under `root`, or null (the upload screen rebuilds its panels).
template <class T> T* visibleIn(const QWidget& root, const char* name) {
    for (auto* each : root.findChildren<T*>(QString::fromLatin1(name)))
        if (each->isVisibleTo(&root))
            return each;
    return nullptr;
}

void PrintTo(const RealHost& host, std::ostream* out) {
    *out << host.name;
}

class RealHostsRoadTest : public ::testing::TestWithParam<RealHost> {};

TEST_P(RealHostsRoadTest, ReleasedThroughTheWindowsOntoTheServerAndLive) {
    const RealHost& param = GetParam();
    if (const auto missing = missingProgram(param.kind))
        GTEST_SKIP() << missing->c_str() << " isn't installed";
    if (param.kind != RoadHostKind::r2 && ::geteuid() != 0)
        GTEST_SKIP() << "vsftpd runs as root only";
    // The servers, started once, outlive the app that talks to them.
    const std::unique_ptr<RoadHost> server = makeRoadHost(param.kind);
    ShellHarness::Setup setup;
    setup.realHosts = true;
    ShellHarness s(std::move(setup));
    if (!fs::exists(s.env().tools.tool("xcodebuild")))
        GTEST_SKIP() << "the stand-in tools aren't built";
    Road road(s);
    const std::string step = param.step;
    s.startUp();
    s.load();
    MainWindow& window = *s.delegate->mainWindow();
    window.resize(1100, 760);
    ContentView& content = window.content();

    // A sample that is ready as it is, its feed at the address nginx serves: connected at once.
    const fs::path folder = s.copySampleProject("Pebble");
    editFile(folder / "Pebble" / "Info.plist", "https://updates.example.com/pebble/appcast.xml",
             server->uploadFolder() + "appcast.xml");
    editFile(folder / "Pebble" / "Info.plist", sampleKey, s.env().keyStore->createKey("com.example.Pebble"));
    ASSERT_TRUE(dropOnWelcome(s, folder));
    ASSERT_TRUE(road.settleUntil([&] { return s.app().projects.get().size() == 1; }));
    const Uuid projectID = s.app().projects.get().front().id;
    setUpNotaryKeyDirectly(s);
    road.settle();
    EXPECT_TRUE(s.app().project(projectID)->readiness.isReady());
    road.picture(window, step + "connected");

    // The host, typed into App Settings' Upload tab; uploads by hand from the upload screen.
    if (param.kind == RoadHostKind::r2) {
        // The one thing no field says: the app's R2 client goes to s3rver rather than to R2's own endpoint.
        auto& s3 = dynamic_cast<S3rverRoadHost&>(*server);
        s.app().uploadClients.r2Host = [&s3, &s](const R2UploadSettings& settings) {
            return s3.r2Host(s.app().env, settings);
        };
    }
    s.delegate->menu()->action(MenuCommand::appSettings)->trigger();
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<AppSettingsView>() != nullptr; }));
    auto* settings = road.sheet<AppSettingsView>();
    AppSettingsView::ConnectionClients clients;
    if (auto* s3 = dynamic_cast<S3rverRoadHost*>(server.get()))
        clients.r2 = [s3, &s](const R2UploadSettings& chosen, const std::optional<std::string>& secret) {
            return s3->r2Host(s.app().env, chosen, secret);
        };
    settings->setConnectionClients(clients);
    const auto segment = [&](const std::string& name) {
        auto* button = road.namedIn<QAbstractButton>(*settings, name.c_str());
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        road.settle();
    };
    segment("tabBarSegment3");
    segment("uploadChoiceSegment" + std::to_string(param.uploadChoice));
    if (param.kind == RoadHostKind::ftp)
        segment("ftpSecuritySegment1");
    for (const auto& [name, text] : uploadFields(param, *server)) {
        auto* field = road.shownIn<QLineEdit>(*settings, name);
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClicks(field, QString::fromStdString(text));
    }
    auto* automatic = road.shownIn<QCheckBox>(*settings, "automatic");
    ASSERT_NE(automatic, nullptr);
    if (automatic->isChecked())
        QTest::mouseClick(automatic, Qt::LeftButton, {}, QPoint(8, automatic->height() / 2));
    road.settle();
    EXPECT_FALSE(settings->drafts().uploadAutomatically);
    road.press(road.shownIn<QPushButton>(*settings, "checkConnection"));
    ASSERT_TRUE(road.settleUntil([&] { return !settings->drafts().checkingConnection; }));
    ASSERT_TRUE(settings->drafts().connectionStatus);
    EXPECT_TRUE(settings->drafts().connectionStatus->good) << settings->drafts().connectionStatus->text;
    road.picture(*settings, step + "connection-checked");
    road.press(road.shownIn<QPushButton>(*settings, "save"));
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<AppSettingsView>() == nullptr; }))
        << road.namedIn<QLabel>(*settings, "error")->text().toStdString();
    const Project saved = *s.app().project(projectID);
    ASSERT_TRUE(saved.r2 || saved.ftp);
    EXPECT_EQ(saved.r2.has_value(), param.kind == RoadHostKind::r2);
    EXPECT_EQ(saved.ftp.has_value(), param.kind == RoadHostKind::ftp);
    // The typed secret is kept for the uploads, which read it from the store.
    const std::string secret = uploadFields(param, *server).back().second;
    const auto stored = saved.r2 ? s.app().env.r2Secrets->read(saved.r2->keyID)
                                 : s.app().env.ftpPasswords->read(saved.ftp->passwordAccount());
    EXPECT_EQ(stored, secret);

    // Opened again: the saved host is in the fields, the secret field is empty, and the check uses the stored one.
    s.delegate->menu()->action(MenuCommand::appSettings)->trigger();
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<AppSettingsView>() != nullptr; }));
    settings = road.sheet<AppSettingsView>();
    settings->setConnectionClients(clients);
    segment("tabBarSegment3");
    for (const auto& [name, text] : uploadFields(param, *server)) {
        auto* field = road.shownIn<QLineEdit>(*settings, name);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text().toStdString(), text == secret ? "" : text) << name;
    }
    road.press(road.shownIn<QPushButton>(*settings, "checkConnection"));
    ASSERT_TRUE(road.settleUntil([&] { return !settings->drafts().checkingConnection; }));
    ASSERT_TRUE(settings->drafts().connectionStatus);
    EXPECT_TRUE(settings->drafts().connectionStatus->good) << settings->drafts().connectionStatus->text;
    // Scrolled down to the result, as the user would.
    road.namedIn<QScrollArea>(*settings, "scroll")
        ->ensureWidgetVisible(road.namedIn<QLabel>(*settings, "connectionStatus"));
    road.picture(*settings, step + "saved-host-checked");
    road.press(road.shownIn<QPushButton>(*settings, "cancel"));
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<AppSettingsView>() == nullptr; }));

    // A release from the release sheet, followed through progress to the upload screen.
    s.delegate->menu()->action(MenuCommand::release)->trigger();
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<ReleaseSheetController>() != nullptr; }));
    auto* sheet = road.sheet<ReleaseSheetController>();
    auto* notes = road.shownIn<PlaceholderTextView>(*sheet, "notesView");
    ASSERT_NE(notes, nullptr);
    notes->setFocus();
    QTest::keyClicks(notes, "Rounder pebbles.");
    const std::string version = road.shownIn<QLabel>(*sheet, "summaryVersion")->text().toStdString();
    road.picture(*sheet, step + "release-sheet");
    road.press(road.shownIn<QPushButton>(*sheet, "releaseButton"));
    ASSERT_TRUE(road.settleUntil([&] {
        auto* screen = content.currentScreen();
        if (!screen || screen->objectName() != QStringLiteral("progressScreen"))
            return false;
        for (auto* button : screen->findChildren<QPushButton*>())
            if (button->isVisible() && button->text() == QStringLiteral("Continue Release")) {
                road.press(button);
                return false;
            }
        auto* upload = screen->findChild<QPushButton*>(QStringLiteral("uploadFilesButton"));
        return upload && upload->isVisible();
    })) << progressHeadline(content);
    EXPECT_EQ(progressHeadline(content), "Pebble " + version + " is ready to upload");
    road.picture(window, step + "ready-to-upload");
    road.press(content.currentScreen()->findChild<QPushButton*>(QStringLiteral("uploadFilesButton")));
    ASSERT_TRUE(road.settleUntil(
        [&] { return content.currentScreen() && visibleIn<QPushButton>(*content.currentScreen(), "uploadButton"); }));
    EXPECT_EQ(road.namedIn<QLabel>(*content.currentScreen(), "pageTitle")->text().toStdString(),
              "Put Pebble " + version + " on your host");
    road.picture(window, step + "upload-screen");

    // The upload screen's own upload, onto the server; once it is up the app checks it live through nginx.
    road.press(visibleIn<QPushButton>(*content.currentScreen(), "uploadButton"));
    ASSERT_TRUE(road.settleUntil([&] {
        auto* screen = content.currentScreen();
        if (!screen)
            return false;
        return visibleIn<QLabel>(*screen, "liveTitle") || visibleIn<QWidget>(*screen, "checkProblem") ||
               visibleIn<QWidget>(*screen, "uploadProblem");
    }));
    road.picture(window, step + "live");
    auto* live = visibleIn<QLabel>(*content.currentScreen(), "liveTitle");
    ASSERT_NE(live, nullptr) << "the upload or its check failed";
    EXPECT_EQ(live->text().toStdString(), "Pebble " + version + " is live");

    // On the server's side: the archive and the feed, and the feed nginx serves lists the new version.
    const auto history = s.app().history(projectID);
    ASSERT_EQ(history.releases.size(), 1u);
    const Release& release = history.releases.front();
    EXPECT_EQ(release.version, version);
    EXPECT_EQ(release.uploadStatus, UploadStatus::verifiedLive);
    // Every file under its own name, no temporary one left behind, and the archive the one made here.
    std::vector<std::string> expected{release.archiveFilename, release.latestFilename, "appcast.xml"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(server->storedNames(), expected);
    ASSERT_TRUE(release.stagedFolder);
    EXPECT_EQ(files::read(server->storedFile(release.archiveFilename)),
              files::read(fs::path(*release.stagedFolder) / release.archiveFilename));
    const auto served = CurlFetcher().fetch(*Url::parse(server->uploadFolder() + "appcast.xml"), 5'000'000, {});
    const std::string feed(served.body.begin(), served.body.end());
    EXPECT_NE(feed.find("<sparkle:version>" + release.build + "</sparkle:version>"), std::string::npos) << feed;
    EXPECT_NE(feed.find(server->uploadFolder() + release.archiveFilename), std::string::npos) << feed;
    EXPECT_NE(feed.find(">" + version + "<"), std::string::npos) << feed;

    // The history sheet lists it.
    road.press(visibleIn<QPushButton>(*content.currentScreen(), "doneButton"));
    road.settle();
    s.delegate->menu()->action(MenuCommand::history)->trigger();
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<HistoryController>() != nullptr; }));
    auto* historySheet = road.sheet<HistoryController>();
    QAbstractItemModel* rows = historySheet->tableView()->model();
    ASSERT_EQ(rows->rowCount(), 1);
    bool listed = false;
    for (int column = 0; column < rows->columnCount(); ++column)
        listed = listed || rows->data(rows->index(0, column)).toString().toStdString() == version;
    EXPECT_TRUE(listed) << "the history doesn't show " << version;
    road.picture(*historySheet, step + "history");
}

INSTANTIATE_TEST_SUITE_P(Hosts, RealHostsRoadTest, ::testing::ValuesIn(realHosts),
                         [](const ::testing::TestParamInfo<RealHost>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qm::testing
