// A release's three files go to a real FTP server (vsftpd) through the real curl, and the verifier reads them
// back over HTTP through a real web server (nginx) that serves the same folder as the download address.
#include "Hosting/CurlFTPClient.hpp"
#include "Hosting/FTPUploader.hpp"
#include "Hosting/FtpPeers.hpp"
#include "Hosting/ProcessCurlRunner.hpp"
#include "Hosting/UploadVerifier.hpp"
#include "Platform/Crypto/Random.hpp"
#include "Platform/Http/CurlFetcher.hpp"

#include "fakes/NginxPeer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace qm {
namespace {

std::string feedListing(const std::string& base, const std::string& build) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>App</title>
<item><title>1.2</title><sparkle:version>)" +
           build + "</sparkle:version><enclosure url=\"" + base +
           "app/App-1.2.zip\" length=\"1\" type=\"application/octet-stream\"/></item></channel></rss>";
}

class FTPUploadEndToEnd : public ::testing::Test {
protected:
    testing::Vsftpd ftp;
    fakes::NginxPeer nginx{"    location / {\n      root " + ftp.pub().string() + ";\n    }"};
    TemporaryFolder release;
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

    std::filesystem::path write(const std::string& name, const std::string& contents) {
        const auto path = release.path() / name;
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    UploadFile file(UploadFile::Kind kind, const std::string& name, const std::filesystem::path& local) {
        return {kind, local, *Url::parse(nginx.url("/app/" + name)),
                kind == UploadFile::Kind::feed ? std::optional<FileDigest>() : std::optional(fileDigest(local))};
    }
    ExpectedFile expected(const UploadFile& f) {
        return {f.filename(), f.servedAt, f.expected->length, f.expected->sha256};
    }
};

TEST_F(FTPUploadEndToEnd, UploadedFilesAreLiveAndTheArchiveIsNeverReplaced) {
    const Bytes random = randomBytes(300000);
    const std::string contents(random.begin(), random.end());
    const auto archive = file(UploadFile::Kind::archive, "App-1.2.zip", write("App-1.2.zip", contents));
    const auto latest = file(UploadFile::Kind::latest, "App-latest.zip", write("App-latest.zip", contents));
    const auto feed = file(UploadFile::Kind::feed, "appcast.xml", write("appcast.xml", feedListing(nginx.url(), "12")));

    std::mutex mutex;
    std::vector<UploadEvent> events;
    const auto report = uploader.upload({feed, latest, archive}, [&](const UploadEvent& e) {
        std::lock_guard lock(mutex);
        events.push_back(e);
    });
    EXPECT_EQ(report.uploaded, (std::vector<std::string>{"App-1.2.zip", "App-latest.zip", "appcast.xml"}));
    EXPECT_EQ(events.front(), UploadEvent::uploading("App-1.2.zip", 0, 300000));
    EXPECT_EQ(events.back(), UploadEvent::uploaded("appcast.xml"));
    const auto live = verifier.verify("App", "1.2", feed.servedAt, "12", {expected(archive), expected(latest)});
    EXPECT_TRUE(live.isLive()) << (live.problem ? live.problem->title + "\n" + live.problem->details : "");

    // The same archive again: already there; the latest copy and the feed are replaced.
    const auto again = uploader.upload({archive, latest, feed}, {});
    EXPECT_EQ(again.alreadyThere, std::vector<std::string>{"App-1.2.zip"});
    EXPECT_EQ(again.uploaded, (std::vector<std::string>{"App-latest.zip", "appcast.xml"}));

    // A rebuilt archive under the served name is refused before the latest copy and the feed are touched.
    UploadFile changed = archive;
    changed.local = write("App-1.2-rebuilt.zip", contents + "!");
    changed.expected = fileDigest(changed.local);
    UploadFile newFeed = feed;
    newFeed.local = write("appcast-new.xml", feedListing(nginx.url(), "99"));
    try {
        uploader.upload({changed, newFeed}, {});
        ADD_FAILURE() << "the archive was replaced";
    } catch (const FTPError& error) {
        EXPECT_EQ(error, FTPError::fileDiffers("pub/app/App-1.2.zip"));
    }
    // Same length, other bytes: found by the digest of the server's copy.
    UploadFile sameLength = archive;
    std::string flipped = contents;
    flipped[0] = static_cast<char>(flipped[0] ^ 1);
    sameLength.local = write("App-1.2-flipped.zip", flipped);
    sameLength.expected = fileDigest(sameLength.local);
    EXPECT_THROW(uploader.upload({sameLength, newFeed}, {}), FTPError);
    EXPECT_EQ(files::read(ftp.pub() / "app/App-1.2.zip"), contents);
    EXPECT_TRUE(verifier.verify("App", "1.2", feed.servedAt, "12", {expected(archive), expected(latest)}).isLive());
}

} // namespace
} // namespace qm
