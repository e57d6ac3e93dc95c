// Check Connection against real servers on loopback: s3rver as the R2 bucket, vsftpd as the FTP server. The
// result line says what was found or why it failed, and goes as soon as an input it spoke for changes.
#include "AppSettingsSheetFixtures.hpp"

#include "Hosting/FtpPeers.hpp"
#include "Hosting/LiveR2Client.hpp"
#include "Hosting/R2Error.hpp"
#include "Hosting/S3rverPeer.hpp"
#include "Quillmark/Model/UploadClients.hpp"
#include "Quillmark/UI/AppSettings/UploadDraftChecks.hpp"

#include <fstream>

namespace qm::testing {
namespace {

class ConnectionCheckTest : public AppSettingsSheetTest {
protected:
    const ConnectionStatus& check(AppSettingsView& view) {
        click(named<QPushButton>(view, "checkConnection"));
        settleUntil(h, [&] { return !view.drafts().checkingConnection; });
        static const ConnectionStatus none;
        EXPECT_TRUE(view.drafts().connectionStatus.has_value());
        return view.drafts().connectionStatus ? *view.drafts().connectionStatus : none;
    }
    QString statusLine(AppSettingsView& view) { return named<QLabel>(view, "connectionStatus")->text(); }
    /// Cloudflare chosen with the bucket "releases" under the notes folder, and `secret` typed.
    static void chooseR2(AppSettingsView& view, const std::string& secret) {
        view.editDrafts([&](AppSettingsDrafts& d) {
            appsettings::setUploadChoice(d, UploadChoice::cloudflare);
            d.uploadFolder = "https://updates.example.com/notes/";
            d.r2Account = fakes::testAccountID;
            d.r2KeyID = sampleKeyID;
            d.r2Bucket = "releases";
            d.r2Secret = secret;
        });
    }
};

TEST_F(ConnectionCheckTest, R2AgainstS3rver) {
    fakes::S3rverPeer s3rver{{"releases"}};
    const auto project = storeApp();
    auto& view = open(project, AppSettingsTab::upload);
    // The app's own client, pointed at s3rver, whose one account is "S3RVER": the typed secret is the one tried.
    view.setConnectionClients(
        {.r2 =
             [this, endpoint = s3rver.endpoint()](const R2UploadSettings& settings,
                                                  const std::optional<std::string>& secret) {
                 AppEnvironment live = h.env();
                 live.simulatedCloudflareRoot.reset();
                 R2UploadSettings account = settings;
                 account.keyID = "S3RVER";
                 auto client = std::make_shared<LiveR2Client>(
                     *std::dynamic_pointer_cast<const LiveR2Client>(makeR2Host(live, account, secret)));
                 client->endpointOverride = endpoint;
                 return std::shared_ptr<const R2Host>(client);
             },
         .ftp = {}});
    chooseR2(view, "S3RVER");

    auto status = check(view);
    EXPECT_TRUE(status.good) << status.text;
    EXPECT_EQ(status.text, "Connected to releases. 0 files in notes/.");
    EXPECT_EQ(statusLine(view), QString::fromStdString(status.text));
    saveScreenshot(view, "app-settings-connected");

    // Any input the result vouched for: the line goes at once.
    type("r2Bucket", QStringLiteral("other"));
    EXPECT_FALSE(view.drafts().connectionStatus.has_value());
    EXPECT_FALSE(named<QLabel>(view, "connectionStatus")->isVisibleTo(&view));

    // What the server refuses. (s3rver takes any signature, so a wrong secret isn't something it can show.)
    view.editDrafts([](AppSettingsDrafts& d) { d.r2Bucket = "missing"; });
    status = check(view);
    EXPECT_FALSE(status.good);
    EXPECT_FALSE(status.text.empty());
    EXPECT_EQ(statusLine(view), QString::fromStdString(status.text));

    // Drafts the check refuses before sending anything.
    view.editDrafts([](AppSettingsDrafts& d) { d.uploadFolder.clear(); });
    status = check(view);
    EXPECT_EQ(status, (ConnectionStatus{"Set the upload folder in Updates first.", false, status.vouchedFor}));
}

// The simulated bucket needs the secret the live one does: with none typed or stored the check fails with the live
// client's sentence, never "Connected"; a typed secret or a stored one passes.
TEST_F(ConnectionCheckTest, R2InTheSimulationNeedsASecretAsOnR2) {
    const auto root = h.env().simulatedCloudflareRoot;
    ASSERT_TRUE(root.has_value());
    std::filesystem::create_directories(*root / "releases");
    const auto project = storeApp();
    auto& view = open(project, AppSettingsTab::upload);
    chooseR2(view, "");
    h.env().r2Secrets->remove(sampleKeyID);

    auto status = check(view);
    EXPECT_FALSE(status.good);
    EXPECT_EQ(status.text, R2Error::accessKeyMissing(sampleKeyID).what());
    EXPECT_EQ(statusLine(view), QString::fromStdString(status.text));

    type("r2Secret", QStringLiteral("typed secret"));
    status = check(view);
    EXPECT_TRUE(status.good) << status.text;
    EXPECT_EQ(status.text, "Connected to releases. 0 files in notes/.");

    h.env().r2Secrets->save("stored secret", sampleKeyID);
    type("r2Secret", QString());
    status = check(view);
    EXPECT_TRUE(status.good) << status.text;
    h.env().r2Secrets->remove(sampleKeyID);
}

TEST_F(ConnectionCheckTest, FTPAgainstVsftpd) {
    Vsftpd vsftpd;
    std::filesystem::create_directories(vsftpd.pub() / "app");
    std::ofstream(vsftpd.pub() / "app" / "Notes-1.0.zip") << "zip";
    const auto project = storeApp();
    auto& view = open(project, AppSettingsTab::upload);
    view.editDrafts([&](AppSettingsDrafts& d) {
        appsettings::setUploadChoice(d, UploadChoice::ftp);
        d.ftpServer = "127.0.0.1:" + std::to_string(vsftpd.port());
        d.ftpSecurity = FTPUploadSettings::Security::none;
        d.ftpUser = "anonymous";
        d.ftpArchiveFolder = "pub/app";
        d.ftpFeedFolder = "pub/feed";
    });
    // The app's own client, without the simulated FTP of the test environment.
    view.setConnectionClients(
        {.r2 = {}, .ftp = [this](const FTPUploadSettings& settings, const std::optional<std::string>& password) {
             AppEnvironment live = h.env();
             live.simulatedFTPRoot.reset();
             return makeFTPClient(live, settings, password);
         }});

    // An SFTP address refused under the server field; the field corrected, the refusal goes with it.
    const std::string server = view.drafts().ftpServer;
    type("ftpServer", QString::fromStdString("sftp://" + server));
    const auto sftp = std::get<UploadDraftError>(appsettings::checkFTPDraft(view.drafts()));
    auto status = check(view);
    EXPECT_FALSE(status.good);
    EXPECT_EQ(status.text, sftp.message);
    EXPECT_TRUE(named<QLabel>(view, "connectionStatus")->isVisibleTo(&view));
    type("ftpServer", QString::fromStdString(server));
    EXPECT_FALSE(view.drafts().connectionStatus.has_value());
    EXPECT_FALSE(named<QLabel>(view, "connectionStatus")->isVisibleTo(&view));

    status = check(view);
    EXPECT_EQ(status.text, "Enter the password first.") << "no password typed or stored";
    EXPECT_FALSE(status.good);

    type("ftpPassword", QStringLiteral("tester@example.com"));
    status = check(view);
    EXPECT_TRUE(status.good) << status.text;
    EXPECT_EQ(status.text, "Connected to 127.0.0.1:" + std::to_string(vsftpd.port()) +
                               ". pub/app has 1 file. pub/feed isn't there yet; the first upload makes it.");
    type("ftpFeedFolder", QStringLiteral("pub"));
    EXPECT_FALSE(view.drafts().connectionStatus.has_value()) << "the feed folder was one it vouched for";

    type("ftpUser", QStringLiteral("nobody"));
    status = check(view);
    EXPECT_FALSE(status.good);
    EXPECT_FALSE(status.text.empty());
    saveScreenshot(view, "app-settings-connection-failed");
}

} // namespace
} // namespace qm::testing
