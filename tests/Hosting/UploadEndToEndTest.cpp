// A release's three files go to a real S3-compatible server (s3rver) through the live client, and the verifier
// reads them back through a real web server (nginx) that serves the bucket's folder as the download address.
#include "Hosting/R2Destination.hpp"
#include "Hosting/ServedRelease.hpp"
#include "Hosting/UploadVerifier.hpp"
#include "Platform/Http/CurlFetcher.hpp"
#include "Platform/Http/CurlHTTPTransport.hpp"

#include "S3rverPeer.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace qm {
namespace {

class UploadEndToEnd : public ::testing::Test {
protected:
    fakes::S3rverPeer s3rver{{"my-bucket"}};
    // The bucket's folder served as the download address. s3rver keeps each object as "<key>._S3rver_object";
    // the Age header grows with every connection, as a cache's copy grows older.
    fakes::NginxPeer nginx{"    location / {\n      root " + s3rver.bucketFolder("my-bucket").string() +
                           ";\n      try_files $uri._S3rver_object =404;\n      add_header Age $connection always;\n"
                           "    }"};
    testing::ServedRelease release{nginx};
    std::shared_ptr<LiveR2Client> client =
        std::make_shared<LiveR2Client>(fakes::loopbackClient(s3rver.endpoint(), std::make_shared<CurlHTTPTransport>()));
    R2Uploader uploader{client, R2UploadSettings{fakes::testAccountID, "my-bucket", "S3RVER", false}, {"127.0.0.1"}};
    UploadVerifier verifier{std::make_shared<CurlFetcher>(), std::chrono::seconds(0), std::make_shared<SystemClock>()};
};

TEST_F(UploadEndToEnd, UploadThenVerifyThenTellTheFaults) {
    const auto [contents, archive, latest, feed] = release.version12();
    const Url feedURL = feed.servedAt;

    std::vector<UploadEvent> events;
    std::mutex mutex;
    const auto record = [&](const UploadEvent& e) {
        std::lock_guard lock(mutex);
        events.push_back(e);
    };
    EXPECT_EQ(uploader.upload({feed, latest, archive}, record).uploaded,
              (std::vector<std::string>{"App-1.2.zip", "App-latest.zip", "appcast.xml"}));
    EXPECT_EQ(events.back(), UploadEvent::uploaded("appcast.xml"));
    EXPECT_EQ(client->headObject("my-bucket", "app/App-1.2.zip", {}), (R2ObjectInfo{300000, archive.expected->sha256}));

    // Live as users see it.
    const auto live =
        verifier.verify("App", "1.2", feedURL, "12", {testing::expected(archive), testing::expected(latest)});
    EXPECT_TRUE(live.isLive()) << (live.problem ? live.problem->title + "\n" + live.problem->details : "");

    // Uploading again finds the archive there and replaces only the latest copy and the feed.
    const UploadReport again = uploader.upload({archive, latest, feed}, {});
    EXPECT_EQ(again.alreadyThere, std::vector<std::string>{"App-1.2.zip"});
    EXPECT_EQ(again.uploaded, (std::vector<std::string>{"App-latest.zip", "appcast.xml"}));

    // A feed that doesn't list the new build yet, served with an Age that grows: a cache's copy.
    const auto stale = verifier.verify("App", "1.3", feedURL, "13", {});
    ASSERT_TRUE(stale.problem);
    EXPECT_EQ(stale.problem->kind, Problem::Kind::hostStale);
    EXPECT_EQ(stale.problem->message, "Your host is serving a saved copy of appcast.xml, so nobody sees 1.3 yet. "
                                      "Clear the cached appcast.xml, then check again. Your app files are fine.");
    EXPECT_TRUE(stale.problem->details.starts_with("Newest build on your host: 12. Expected: 13.\nAge: "));

    // A file uploaded one folder too high, and one not uploaded at all.
    UploadFile high = release.file(UploadFile::Kind::archive, "Other-1.0.zip", release.write("Other-1.0.zip", "other"));
    high.servedAt = *Url::parse(nginx.url("/Other-1.0.zip"));
    uploader.upload({high}, {});
    ExpectedFile misplaced = testing::expected(high);
    misplaced.url = *Url::parse(nginx.url("/app/Other-1.0.zip"));
    const auto highOutcome = verifier.verify("App", "1.2", feedURL, "12", {misplaced});
    ASSERT_TRUE(highOutcome.problem);
    EXPECT_EQ(highOutcome.problem->title, "Other-1.0.zip is one folder too high, not in app/");
    ExpectedFile missing = misplaced;
    missing.filename = "Missing.zip";
    missing.url = *Url::parse(nginx.url("/app/Missing.zip"));
    const auto missingOutcome = verifier.verify("App", "1.2", feedURL, "12", {missing});
    ASSERT_TRUE(missingOutcome.problem);
    EXPECT_EQ(missingOutcome.problem->title, "Missing.zip isn't on your host yet");
    EXPECT_EQ(missingOutcome.problem->message, "Your host answered 404 for Missing.zip. Upload it, then check again.");

    // A rebuilt archive under the served name is never uploaded over the one users download, and the run
    // stops before the latest copy and the feed.
    const UploadFile changed = release.replaced(archive, "App-1.2-rebuilt.zip", contents + "!");
    const UploadFile newFeed = release.replaced(feed, "appcast-new.xml", testing::feedListing(nginx.url(), "99"));
    try {
        uploader.upload({changed, newFeed}, {});
        ADD_FAILURE() << "the archive was replaced";
    } catch (const R2Error& error) {
        EXPECT_EQ(error, R2Error::objectDiffers("app/App-1.2.zip"));
    }
    EXPECT_EQ(client->headObject("my-bucket", "app/App-1.2.zip", {})->sha256, archive.expected->sha256);
    EXPECT_TRUE(verifier.verify("App", "1.2", feedURL, "12", {testing::expected(archive)}).isLive());
}

} // namespace
} // namespace qm
