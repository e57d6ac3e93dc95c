// A release's three files go to a real FTP server (vsftpd) through the real curl, and the verifier reads them
// back over HTTP through a real web server (nginx) that serves the same folder as the download address.
#include "Hosting/CurlFTPClient.hpp"
#include "Hosting/FTPUploader.hpp"
#include "Hosting/FtpPeers.hpp"
#include "Hosting/ProcessCurlRunner.hpp"
#include "Hosting/ServedRelease.hpp"
#include "Hosting/UploadVerifier.hpp"
#include "Platform/Http/CurlFetcher.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace qm {
namespace {

class FTPUploadEndToEnd : public ::testing::Test {
protected:
    testing::Vsftpd ftp;
    fakes::NginxPeer nginx{"    location / {\n      root " + ftp.pub().string() + ";\n    }"};
    testing::ServedRelease release{nginx};
    FTPUploadSettings settings = [] {
        FTPUploadSettings s;
        s.server = "127.0.0.1";
        s.security = FTPUploadSettings::Security::none;
        s.user = "anonymous";
        s.archiveFolder = "pub/app";
        return s;
    }();
    UploadLocation location{*Url::parse(nginx.url("/app/")), *Url::parse(nginx.url("/app/appcast.xml")),
                            *Url::parse(nginx.url("/app/"))};
    FTPUploader uploader{std::make_shared<CurlFTPClient>(
                             "127.0.0.1", ftp.port(), FTPUploadSettings::Security::none,
                             std::make_shared<StaticFTPLogin>(FTPLogin{"anonymous", "quillmark@example.com"}),
                             std::make_shared<ProcessCurlRunner>()),
                         settings, location};
    UploadVerifier verifier{std::make_shared<CurlFetcher>(), std::chrono::seconds(0), std::make_shared<SystemClock>()};
};

TEST_F(FTPUploadEndToEnd, UploadedFilesAreLiveAndTheArchiveIsNeverReplaced) {
    const auto [contents, archive, latest, feed] = release.version12();

    std::mutex mutex;
    std::vector<UploadEvent> events;
    const auto report = uploader.upload({feed, latest, archive}, [&](const UploadEvent& e) {
        std::lock_guard lock(mutex);
        events.push_back(e);
    });
    EXPECT_EQ(report.uploaded, (std::vector<std::string>{"App-1.2.zip", "App-latest.zip", "appcast.xml"}));
    EXPECT_EQ(events.front(), UploadEvent::uploading("App-1.2.zip", 0, 300000));
    EXPECT_EQ(events.back(), UploadEvent::uploaded("appcast.xml"));
    const auto live =
        verifier.verify("App", "1.2", feed.servedAt, "12", {testing::expected(archive), testing::expected(latest)});
    EXPECT_TRUE(live.isLive()) << (live.problem ? live.problem->title + "\n" + live.problem->details : "");

    // The same archive again: already there; the latest copy and the feed are replaced.
    const auto again = uploader.upload({archive, latest, feed}, {});
    EXPECT_EQ(again.alreadyThere, std::vector<std::string>{"App-1.2.zip"});
    EXPECT_EQ(again.uploaded, (std::vector<std::string>{"App-latest.zip", "appcast.xml"}));

    // A rebuilt archive under the served name is refused before the latest copy and the feed are touched.
    const UploadFile changed = release.replaced(archive, "App-1.2-rebuilt.zip", contents + "!");
    const UploadFile newFeed = release.replaced(feed, "appcast-new.xml", testing::feedListing(nginx.url(), "99"));
    try {
        uploader.upload({changed, newFeed}, {});
        ADD_FAILURE() << "the archive was replaced";
    } catch (const FTPError& error) {
        EXPECT_EQ(error, FTPError::fileDiffers("pub/app/App-1.2.zip"));
    }
    // Same length, other bytes: found by the digest of the server's copy.
    std::string flipped = contents;
    flipped[0] = static_cast<char>(flipped[0] ^ 1);
    const UploadFile sameLength = release.replaced(archive, "App-1.2-flipped.zip", flipped);
    EXPECT_THROW(uploader.upload({sameLength, newFeed}, {}), FTPError);
    EXPECT_EQ(files::read(ftp.pub() / "app/App-1.2.zip"), contents);
    EXPECT_TRUE(
        verifier.verify("App", "1.2", feed.servedAt, "12", {testing::expected(archive), testing::expected(latest)})
            .isLive());
}

} // namespace
} // namespace qm
