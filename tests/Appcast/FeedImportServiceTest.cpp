/*
 * Runs the import of a feed address and the recognition of the kind of host behind a URL, without
 * a network. The import tests load a ScriptedHTTPFetcher with a body, an answer or an exception
 * before calling importFeed, and a ManualClock supplies the time. Where only the message matters,
 * importFailure turns the outcome into text to compare; the other tests call importFeed themselves
 * to look at the wrapped reader error, the recorded request or the imported fields. Host detection
 * needs neither helper, as it works from a URL and an optional answer.
 */
#include "Appcast/FeedImportService.hpp"

#include "Appcast/HostKind.hpp"
#include "AppcastTestSupport.hpp"
#include "ScriptedHTTPFetcher.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::feedWith;
using test::ScriptedHTTPFetcher;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The parse result is dereferenced without a check during static initialization, so this text has
// to stay a valid URL.
const Url kFeed = *Url::parse("https://updates.example.com/penmark/appcast.xml");

// Gives the failure's text, or "imported" when nothing is thrown, so an import that unexpectedly
// succeeds shows up as a mismatch. Only Failure is caught: a fetcher error that came through
// unwrapped would escape and fail the test.
std::string importFailure(ScriptedHTTPFetcher& fetcher, const Url& url = kFeed) {
    ManualClock clock;
    try {
        FeedImportService(fetcher, clock).importFeed(url);
    } catch (const FeedImportService::Failure& failure) {
        return failure.what();
    }
    return "imported";
}

TEST(FeedImportService, SortsEveryFailureIntoItsCase) {
    // When thrown is set, the fetcher rethrows it before it looks at the body or the answer, so
    // the 200 in those rows has no effect.
    struct FailureCase {
        const char* name;
        HTTPResponse response;
        std::string body;
        std::exception_ptr thrown;
        std::string url;
        std::string failure;
    };
    const std::string feed = kFeed.text();
    // A 403 counts as "no feed yet" only with a sign of S3: the Server header, the request id
    // header or a bucket host name. The same status from nginx keeps the plain message. 204 and
    // 304 have to fail too, although HTTP doesn't class them as errors.
    const std::vector<FailureCase> cases{
        {"404", {404, {}}, "", nullptr, feed, "There's no feed at that address yet (HTTP 404)."},
        {"403 from Amazon's server",
         {403, {{"Server", "AmazonS3"}}},
         "",
         nullptr,
         feed,
         "There's no feed at that address yet (HTTP 403)."},
        {"403 with an S3 request id",
         {403, {{"X-Amz-Request-Id", "A1"}}},
         "",
         nullptr,
         feed,
         "There's no feed at that address yet (HTTP 403)."},
        {"403 from an S3 bucket address",
         {403, {}},
         "",
         nullptr,
         "https://bucket.s3.eu-west-1.amazonaws.com/appcast.xml",
         "There's no feed at that address yet (HTTP 403)."},
        {"403 from any other host", {403, {{"Server", "nginx"}}}, "", nullptr, feed, "The feed address answered 403."},
        {"204 is not a feed", {204, {}}, "", nullptr, feed, "The feed address answered 204."},
        {"304 is not a feed", {304, {}}, "", nullptr, feed, "The feed address answered 304."},
        {"500", {500, {}}, "", nullptr, feed, "The feed address answered 500."},
        {"answer not over HTTP",
         {200, {}},
         "",
         std::make_exception_ptr(HTTPFetchError(HTTPFetchError::Kind::notHTTP)),
         feed,
         "Quillmark couldn't download the feed: The server didn't answer over HTTP."},
        {"transport failure",
         {200, {}},
         "",
         std::make_exception_ptr(Error("Couldn't connect to server.")),
         feed,
         "Quillmark couldn't download the feed: Couldn't connect to server."},
        {"an HTML page that is well-formed XML",
         {200, {}},
         "<html><body>Hello</body></html>",
         nullptr,
         feed,
         "That file isn't an RSS appcast."},
        {"a feed with a DOCTYPE",
         {200, {}},
         "<!DOCTYPE html><html/>",
         nullptr,
         feed,
         "The feed declares a DOCTYPE or entities, which Quillmark never reads."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHTTPFetcher fetcher;
        fetcher.response = c.response;
        fetcher.body = bytesOf(c.body);
        fetcher.failure = c.thrown;
        EXPECT_EQ(importFailure(fetcher, *Url::parse(c.url)), c.failure);
    }
}

// The unclosed paragraph breaks the XML itself, unlike the well-formed HTML page above, which is
// refused for not being RSS. The reader's error has to travel inside the Failure, with the same
// text on both.
TEST(FeedImportService, InvalidFeedCarriesTheReadersError) {
    ScriptedHTTPFetcher fetcher;
    fetcher.body = bytesOf("<html><body><p>Unclosed</body></html>");
    ManualClock clock;
    try {
        FeedImportService(fetcher, clock).importFeed(kFeed);
        FAIL() << "imported";
    } catch (const FeedImportService::Failure& failure) {
        EXPECT_EQ(failure.kind(), FeedImportService::Failure::Kind::invalid);
        // Has to stop the test when the error is absent, because the next lines dereference it.
        ASSERT_TRUE(failure.importError());
        EXPECT_EQ(failure.importError()->kind(), AppcastImportError::Kind::malformed);
        EXPECT_STREQ(failure.what(), failure.importError()->what());
    }
}

TEST(FeedImportService, DownloadsWithTheReadersLimit) {
    // XML allows a comment after the root element, so spaces inside one grow the feed without
    // changing its content. The opening mark is already in exact.size(), and the 3 leaves room for
    // the closing one, which gives exactly 8 × 1024 × 1024 = 8,388,608 bytes.
    std::string exact = feedWith("<title>Big</title>") + "<!--";
    exact += std::string(8'388'608 - exact.size() - 3, ' ');
    exact += "-->";
    ASSERT_EQ(exact.size(), 8'388'608u);

    ScriptedHTTPFetcher fetcher;
    fetcher.body = bytesOf(exact);
    ManualClock clock;
    EXPECT_EQ(FeedImportService(fetcher, clock).importFeed(kFeed).channelTitle, "Big");
    ASSERT_EQ(fetcher.requests().size(), 1u);
    EXPECT_EQ(fetcher.requests()[0].limit, 8'388'608);
    EXPECT_EQ(fetcher.requests()[0].url, kFeed.text());

    // A trailing newline is still valid XML, so size alone can make this import fail: 8,388,609
    // bytes is one over the limit that the importer passes to the fetcher.
    fetcher.body.push_back('\n');
    EXPECT_EQ(importFailure(fetcher), "Quillmark couldn't download the feed: The response is larger than expected.");
}

TEST(FeedImportService, ImportedFeedRecordsAddressAndClockTime) {
    ScriptedHTTPFetcher fetcher;
    fetcher.body = bytesOf(feedWith("<title>Penmark</title>"));
    ManualClock clock;
    // The 1,500 microseconds add a part smaller than a second. The expected time below goes
    // through time::toTimestamp, so the check doesn't depend on how finely a Timestamp counts.
    clock.advance(std::chrono::hours(5) + std::chrono::microseconds(1500));
    const ImportedFeed imported = FeedImportService(fetcher, clock).importFeed(kFeed);
    EXPECT_EQ(imported.schemaVersion, 1);
    EXPECT_EQ(imported.sourceURL, kFeed.text());
    EXPECT_EQ(imported.importedAt, time::toTimestamp(clock.now()));
    EXPECT_EQ(imported.channelTitle, "Penmark");
    EXPECT_EQ(imported.namespaces.size(), 1u);
    EXPECT_TRUE(imported.items.empty());
}

TEST(HostKindDetection, ByNameAndAnswer) {
    struct HostCase {
        std::string url;
        std::optional<HTTPResponse> answer;
        HostKind kind;
    };
    // Rows without an answer are decided by the host name alone; the others show a header
    // revealing what the name doesn't. The odd capitals in CloudFront.net and CLOUDFRONT check
    // that case is ignored. A plain 200 without headers stays generic.
    const std::vector<HostCase> cases{
        {"https://d1234.CloudFront.net/a", std::nullopt, HostKind::cloudFront},
        {"https://cdn.example.com/a", HTTPResponse{200, {{"Via", "1.1 abc.cloudfront.net (CloudFront)"}}},
         HostKind::cloudFront},
        {"https://cdn.example.com/a", HTTPResponse{200, {{"X-Cache", "Hit from CLOUDFRONT"}}}, HostKind::cloudFront},
        {"https://cdn.example.com/a", HTTPResponse{200, {{"CF-Cache-Status", "HIT"}}}, HostKind::cloudflare},
        {"https://cdn.example.com/a", HTTPResponse{200, {{"Server", "Cloudflare"}}}, HostKind::cloudflare},
        {"https://bucket.s3.amazonaws.com/a", std::nullopt, HostKind::s3},
        {"https://example.com/a", HTTPResponse{200, {{"x-amz-request-id", "1"}}}, HostKind::s3},
        {"https://example.com/a", std::nullopt, HostKind::generic},
        {"https://example.com/a", HTTPResponse{200, {}}, HostKind::generic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(detectHostKind(*Url::parse(c.url), c.answer), c.kind);
    }
    EXPECT_EQ(title(HostKind::generic), "Your host");
    EXPECT_TRUE(isCDN(HostKind::cloudflare));
    EXPECT_FALSE(isCDN(HostKind::s3));
}

} // namespace
} // namespace qm
