#include "Hosting/R2Destination.hpp"
#include "Hosting/SimulatedR2.hpp"
#include "Platform/Files/Files.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace qm {
namespace {

Url url(const std::string& text) {
    return *Url::parse(text);
}

/// Keeps uploads in memory and records every call.
class RecordingR2Host final : public R2Host {
public:
    mutable std::mutex mutex;
    mutable std::vector<std::string> calls;
    mutable std::vector<R2Upload> uploads;
    std::map<std::string, R2ObjectInfo> objects;
    int listed = 0;

    std::vector<R2ListedObject> listObjects(const std::string& bucket, const std::string& prefix, int limit,
                                            std::stop_token) const override {
        std::lock_guard lock(mutex);
        calls.push_back("list " + bucket + " " + prefix + " " + std::to_string(limit));
        return std::vector<R2ListedObject>(static_cast<std::size_t>(std::min(listed, limit)), R2ListedObject{"k", 1});
    }
    std::optional<R2ObjectInfo> headObject(const std::string& bucket, const std::string& key,
                                           std::stop_token) const override {
        std::lock_guard lock(mutex);
        calls.push_back("head " + bucket + " " + key);
        const auto found = objects.find(key);
        return found == objects.end() ? std::nullopt : std::optional(found->second);
    }
    R2PutOutcome putObject(const R2Upload& upload, const std::string& bucket, const UploadProgress& progress,
                           std::stop_token) const override {
        {
            std::lock_guard lock(mutex);
            calls.push_back("put " + bucket + " " + upload.key);
            uploads.push_back(upload);
        }
        progress(upload.length);
        return R2PutOutcome::written;
    }
};

class R2DestinationTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    std::shared_ptr<RecordingR2Host> host = std::make_shared<RecordingR2Host>();
    R2UploadSettings settings{"0123456789abcdef0123456789abcdef", "my-bucket", "AKID", false};

    UploadFile file(UploadFile::Kind kind, const std::string& address, const std::string& contents = "bytes") {
        const auto path = folder.path() / std::to_string(counter_++);
        std::ofstream(path, std::ios::binary) << contents;
        return {kind, path, url(address),
                kind == UploadFile::Kind::feed ? std::optional<FileDigest>()
                                               : std::optional<FileDigest>(fileDigest(path))};
    }

private:
    int counter_ = 0;
};

TEST_F(R2DestinationTest, PlacementComparesOnlyTheHostInLowerCase) {
    const R2Destination destination{host, settings, {"dl.example.com"}};
    EXPECT_NO_THROW(destination.checkPlacement(file(UploadFile::Kind::archive, "http://DL.Example.COM:8080/a.zip")));
    const auto outside = file(UploadFile::Kind::archive, "https://cdn.example.com/apps/a.zip");
    try {
        destination.checkPlacement(outside);
        FAIL();
    } catch (const R2Error& error) {
        EXPECT_EQ(error, R2Error::outsideBucket("https://cdn.example.com/apps/a.zip"));
    }
    EXPECT_THROW(
        R2Destination({host, settings, {}}).checkPlacement(file(UploadFile::Kind::feed, "https://dl.example.com/x")),
        R2Error);
}

TEST_F(R2DestinationTest, ObjectKeysAreTheDecodedPathWithoutOuterSlashes) {
    for (const auto& [address, key] : std::vector<std::pair<std::string, std::string>>{
             {"https://h/MyApp-1.2.zip", "MyApp-1.2.zip"},
             {"https://h/apps/MyApp/MyApp-1.2.zip", "apps/MyApp/MyApp-1.2.zip"},
             {"https://h//apps//x.zip//", "apps//x.zip"},
             {"https://h/apps/My%20App/My%20App-1.2.zip", "apps/My App/My App-1.2.zip"},
         }) {
        EXPECT_EQ(R2Destination::objectKey(url(address)), key) << address;
    }
}

TEST_F(R2DestinationTest, UploaderSendsHeadersByKindAndLooksUpOnlyTheArchive) {
    const R2Uploader uploader{host, settings, {"dl.example.com"}};
    const auto archive = file(UploadFile::Kind::archive, "https://dl.example.com/apps/MyApp-1.2.zip");
    const auto latest = file(UploadFile::Kind::latest, "https://dl.example.com/apps/MyApp-latest.zip");
    const auto image = file(UploadFile::Kind::archive, "https://dl.example.com/apps/MyApp.DMG");
    const auto feed = file(UploadFile::Kind::feed, "https://dl.example.com/apps/appcast.xml");
    const auto plain = file(UploadFile::Kind::feed, "https://dl.example.com/apps/README");
    const UploadReport report = uploader.upload({feed, latest, archive, image, plain}, {});
    EXPECT_EQ(report.uploaded.size(), 5u);
    EXPECT_EQ(host->calls,
              (std::vector<std::string>{"head my-bucket apps/MyApp-1.2.zip", "put my-bucket apps/MyApp-1.2.zip",
                                        "head my-bucket apps/MyApp.DMG", "put my-bucket apps/MyApp.DMG",
                                        "put my-bucket apps/MyApp-latest.zip", "put my-bucket apps/appcast.xml",
                                        "put my-bucket apps/README"}));
    const auto& sent = host->uploads;
    EXPECT_EQ(sent[0].contentType, "application/zip");
    EXPECT_EQ(sent[0].cacheControl, "public, max-age=31536000, immutable");
    EXPECT_EQ(sent[0].sha256, archive.expected->sha256);
    EXPECT_EQ(sent[0].file, archive.local);
    EXPECT_EQ(sent[1].contentType, "application/x-apple-diskimage");
    EXPECT_EQ(sent[2].contentType, "application/zip");
    EXPECT_EQ(sent[2].cacheControl, "no-cache");
    EXPECT_EQ(sent[3].contentType, "application/xml");
    EXPECT_EQ(sent[4].contentType, "application/octet-stream");
}

TEST_F(R2DestinationTest, ArchivesAlreadyInTheBucket) {
    const R2Uploader uploader{host, settings, {"dl.example.com"}};
    const auto archive = file(UploadFile::Kind::archive, "https://dl.example.com/a/App-1.zip", "12345");
    const auto feed = file(UploadFile::Kind::feed, "https://dl.example.com/a/appcast.xml");
    // Without the digest metadata the length decides.
    host->objects["a/App-1.zip"] = R2ObjectInfo{5, std::nullopt};
    EXPECT_EQ(uploader.upload({archive, feed}, {}).alreadyThere, std::vector<std::string>{"App-1.zip"});
    host->objects["a/App-1.zip"] = R2ObjectInfo{5, std::string(64, 'f')};
    try {
        uploader.upload({archive, feed}, {});
        FAIL();
    } catch (const R2Error& error) {
        EXPECT_STREQ(error.what(), "a/App-1.zip is already in the bucket with different contents. Quillmark never "
                                   "replaces a release's archive.");
    }
    EXPECT_EQ(R2Destination({host, settings, {}}).makeUnreadableError(archive),
              R2Error::unreadableResponse("App-1.zip in the release folder"));
    EXPECT_EQ(R2Destination({host, settings, {}}).makeChangedError(archive), R2Error::fileChanged("App-1.zip"));
}

TEST_F(R2DestinationTest, AFileOffTheDomainsStopsTheRunBeforeAnyRequest) {
    const R2Uploader uploader{host, settings, {"dl.example.com"}};
    EXPECT_THROW(uploader.upload({file(UploadFile::Kind::archive, "https://dl.example.com/App-1.zip"),
                                  file(UploadFile::Kind::feed, "https://elsewhere.example.com/appcast.xml")},
                                 {}),
                 R2Error);
    EXPECT_TRUE(host->calls.empty());
}

TEST_F(R2DestinationTest, ConnectionCheckCountsUpToFiftyUnderTheFolderPrefix) {
    for (const auto& [address, prefix] : std::vector<std::pair<std::string, std::string>>{
             {"https://h/", ""},
             {"https://h", ""},
             {"https://h/apps/MyApp", "apps/MyApp/"},
             {"https://h/apps/MyApp/", "apps/MyApp/"},
             {"https://h/apps/My%20App/", "apps/My App/"},
         }) {
        EXPECT_EQ(R2ConnectionCheck::folderPrefix(url(address)), prefix) << address;
    }
    host->listed = 120;
    EXPECT_EQ(R2ConnectionCheck::run(*host, settings, url("https://h/apps/MyApp/")).objectsInFolder, 50);
    EXPECT_EQ(host->calls.back(), "list my-bucket apps/MyApp/ 50");
}

TEST(UploadLocationHosts, OneNameWhenFeedAndDownloadsShareAHost) {
    const auto same = std::get<UploadLocation>(UploadLocation::parse("https://DL.example.com/apps/", false));
    EXPECT_EQ(same.hostSet(), (std::set<std::string>{"dl.example.com"}));
    UploadLocation split = same;
    split.feedURL = url("https://feeds.example.com/appcast.xml");
    EXPECT_EQ(split.hostSet(), (std::set<std::string>{"dl.example.com", "feeds.example.com"}));
}

} // namespace
} // namespace qm
