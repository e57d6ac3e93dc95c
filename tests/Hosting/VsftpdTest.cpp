// The FTP client with the real curl against a real daemon, vsftpd, over plain FTP and over FTPS.
#include "Hosting/CurlFTPClient.hpp"
#include "Hosting/FtpPeers.hpp"
#include "Hosting/ProcessCurlRunner.hpp"
#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace qm {
namespace {

namespace fs = std::filesystem;
using Security = FTPUploadSettings::Security;

class VsftpdTest : public ::testing::TestWithParam<Security> {
protected:
    fs::path local(const std::string& name, const std::string& contents) {
        const auto file = folder.path() / name;
        files::writeAtomically(file, contents);
        return file;
    }

    TemporaryFolder folder{"qm-vsftpd-test-"};
};

TEST_P(VsftpdTest, UploadsListsSizesAndHashesFiles) {
    const bool secure = GetParam() == Security::tls;
    std::optional<testing::TestCertificate> certificate;
    if (secure)
        certificate = testing::TestCertificate::makeIn(folder.path());
    testing::Vsftpd server(certificate);
    CurlFTPClient client("127.0.0.1", server.port(), GetParam(),
                         std::make_shared<StaticFTPLogin>(FTPLogin{"anonymous", "quillmark@example.com"}),
                         std::make_shared<ProcessCurlRunner>(),
                         certificate ? std::optional(certificate->certificate) : std::nullopt);

    EXPECT_EQ(client.listFolder("pub/updates", {}), std::nullopt);
    const std::string archive(1'500'000, 'a');
    std::mutex mutex;
    std::vector<std::int64_t> progress;
    client.upload(local("My App 1.0.zip", archive), FTPPath("pub/updates", "My App 1.0.zip"), 1'500'000, false,
                  [&](std::int64_t sent) {
                      std::lock_guard lock(mutex);
                      progress.push_back(sent);
                  },
                  {});
    client.upload(local("appcast.xml", "<rss/>"), FTPPath("/pub/updates", "appcast.xml"), 6, true, {}, {});
    // A real daemon renames onto an existing file: the new feed takes its place in the upload run itself.
    client.upload(local("appcast2.xml", "<rss>2</rss>"), FTPPath("pub/updates", "appcast.xml"), 12, true, {}, {});

    EXPECT_EQ(files::read(server.pub() / "updates/My App 1.0.zip"), archive);
    EXPECT_EQ(files::read(server.pub() / "updates/appcast.xml"), "<rss>2</rss>");
    auto names = client.listFolder("pub/updates", {});
    ASSERT_TRUE(names);
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"My App 1.0.zip", "appcast.xml"}));
    EXPECT_EQ(client.fileSize(FTPPath("pub/updates", "My App 1.0.zip"), {}), FTPRemoteFile{1'500'000});
    EXPECT_EQ(client.fileSize(FTPPath("pub/updates", "missing.zip"), {}), std::nullopt);
    EXPECT_EQ(client.download(FTPPath("pub/updates", "My App 1.0.zip"), 1'500'000, {}),
              hex::encode(Sha256::digest(archive)));
    EXPECT_EQ(client.download(FTPPath("pub/updates", "My App 1.0.zip"), 1'499'999, {}), std::nullopt);
    // curl redraws its bar as time passes, so a fast upload may report little; what it reports only grows.
    for (std::size_t i = 0; i < progress.size(); ++i) {
        EXPECT_LE(progress[i], 1'500'000);
        if (i > 0) {
            EXPECT_LE(progress[i - 1], progress[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PlainAndFTPS, VsftpdTest, ::testing::Values(Security::none, Security::tls),
                         [](const auto& info) { return info.param == Security::tls ? "FTPS" : "Plain"; });

} // namespace
} // namespace qm
