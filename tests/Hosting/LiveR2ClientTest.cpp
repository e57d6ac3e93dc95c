/*
 * Runs the R2 client's real HTTP path against servers on the local machine and checks what it
 * sends, what it returns and the exact sentence of its errors. Scripted loopback servers give
 * answers a real store rarely would: broken XML, endless bodies, an error inside a 200. The
 * fixture-based tests talk to an s3rver peer instead, so that objects are really stored, listed
 * and read back. Where requests matter, a recording transport or the server's own log is read
 * afterwards. Uploads start as small temporary files whose digest and length are taken before the
 * call, so a test can then change either side to force a mismatch.
 */
#include "Hosting/LiveR2Client.hpp"
#include "Hosting/FileDigest.hpp"
#include "Hosting/R2Signer.hpp"
#include "Platform/Http/CurlHTTPTransport.hpp"

#include "S3rverPeer.hpp"
#include "fakes/LoopbackServer.hpp"
#include "fakes/LoopbackWebServer.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <map>

namespace qm {
namespace {

using fakes::LoopbackServer;
using fakes::RecordingTransport;

// Turns a thrown R2Error into its sentence so that a test can compare text. Another type of
// exception passes through and fails the test by itself, and an operation that doesn't throw gives
// "no failure", which matches none of the expected sentences.
std::string r2Failure(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const R2Error& error) {
        return error.what();
    }
    return "no failure";
}

// The stream is a temporary, so it is flushed and closed at the end of its statement, and the file
// is complete before the path is returned. An existing file is replaced, which lets a test rewrite
// the same path.
std::filesystem::path writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

// The digest and length describe the file at this moment, so the file must already exist. Tests
// that need a stale description alter the returned fields afterwards.
R2Upload uploadOf(const std::filesystem::path& file, const std::string& key) {
    const FileDigest digest = fileDigest(file);
    return {key, file, "application/zip", "no-cache", digest.sha256, digest.length};
}

TEST(LiveR2Client, SettingsAreCheckedBeforeAnythingIsSent) {
    auto recorder = std::make_shared<RecordingTransport>(std::make_shared<CurlHTTPTransport>());
    auto client = fakes::loopbackClient("http://127.0.0.1:1", recorder);
    // Copied into a string because the error object is gone at the end of this statement.
    const std::string invalid = R2Error::settingsInvalid().what();
    // 32 characters long, but the last one, "g", isn't a hexadecimal digit.
    client.accountID = "0123456789abcdef0123456789abcdeg";
    EXPECT_EQ(r2Failure([&] { client.headObject("my-bucket", "k", {}); }), invalid);
    client.accountID = fakes::testAccountID;
    EXPECT_EQ(r2Failure([&] { client.listObjects("My-Bucket", "", 50, {}); }), invalid);
    // The upload is default-made and names no file, so getting the settings error rather than an
    // unreadable-file error shows that the settings are checked before the file is opened.
    EXPECT_EQ(r2Failure([&] { client.putObject(R2Upload{}, "b", {}, {}); }), invalid);
    EXPECT_TRUE(recorder->sent().empty());

    // A copy, so that dropping the loopback override leaves the first client as it was. Without
    // the override the host is built from the account ID; only the URL text is compared here.
    LiveR2Client live = client;
    live.endpointOverride.reset();
    // Slashes in the key stay as path separators while spaces become %20.
    EXPECT_EQ(live.objectURL("my-bucket", "apps/My App/My App-1.2.zip", std::nullopt).text(),
              "https://" + fakes::testAccountID + ".r2.cloudflarestorage.com/my-bucket/apps/My%20App/My%20App-1.2.zip");
    // With an empty key the URL ends at the bucket, without a trailing slash before the query.
    EXPECT_EQ(live.objectURL("my-bucket", "", std::string("uploads=")).text(),
              "https://" + fakes::testAccountID + ".r2.cloudflarestorage.com/my-bucket?uploads=");
}

TEST(LiveR2Client, ErrorSentences) {
    EXPECT_STREQ(R2Error::accessKeyMissing("AKID").what(),
                 "The secret for access key AKID isn't in your Keychain. Enter it again in App Settings.");
    EXPECT_STREQ(R2Error::service(500, "Error", "Internal Server Error").what(),
                 "Cloudflare answered 500 Error: Internal Server Error");
    EXPECT_STREQ(R2Error::unreadableResponse("The bucket listing").what(), "The bucket listing couldn't be read.");
    EXPECT_STREQ(R2Error::network("Timeout was reached").what(),
                 "Quillmark couldn't reach Cloudflare: Timeout was reached");
}

/// Canned answers of a small loopback server, one per path, mapped to the client's errors.
TEST(LiveR2Client, AnswersBecomeTheirErrors) {
    LoopbackServer server([](LoopbackServer::Connection& c) {
        // Without a "?", find gives npos and substr keeps the whole target, so one comparison
        // serves requests with and without a query.
        const std::string path = c.request().target.substr(0, c.request().target.find('?'));
        const std::string denied = "<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>";
        if (path == "/my-bucket/denied-with-id") {
            c.respond(403, "Forbidden", denied, {{"x-amz-request-id", "4442587FB7D0A2F9"}});
        } else if (path == "/my-bucket/denied-bare") {
            c.respond(403, "Forbidden", "");
        } else if (path == "/my-bucket/missing") {
            c.respond(404, "Not Found", "");
        } else if (path == "/my-bucket/broken") {
            c.respond(500, "Internal Server Error", "");
        } else if (path == "/no-bucket") {
            c.respond(403, "Forbidden", "<Error><Code>NoSuchBucket</Code><Message>gone</Message></Error>");
        } else if (path == "/my-bucket/created") {
            c.respond(201, "Created", "");
        } else if (path == "/my-bucket/not-http") {
            c.write("220 ftp.example.com ready\r\n");
        } else if (path == "/my-bucket/slow") {
            c.write("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n<ListBucketResult>");
            c.waitForPeerToLeave();
        } else if (path == "/my-bucket/head-ok") {
            c.respond(200, "OK", "", {{"content-length", "1234"}, {"X-Amz-Meta-Sha256", "abc"}});
        } else if (path == "/my-bucket/head-bare") {
            c.respond(200, "OK", "");
        } else if (path == "/my-bucket/endless" || path == "/endless-listing") {
            // A broken proxy's answer: far more than any S3 answer, sent until the client leaves.
            c.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<ListBucketResult>");
            const std::string block(65536, ' ');
            // At most 1024 blocks of 64 KiB, 64 MiB in all. The loop also stops when a write
            // fails, which is how the client's leaving ends it.
            for (int i = 0; i < 1024 && c.write(block); ++i) {
            }
        } else if (path == "/listing-garbage") {
            c.respond(200, "OK", "<ListBucketResult><Contents>");
        } else if (path == "/listing-capital-true") {
            c.respond(
                200, "OK",
                "<ListBucketResult><IsTruncated>True</IsTruncated><NextContinuationToken>t</NextContinuationToken>"
                "<Contents><Key>a</Key><Size>x</Size></Contents></ListBucketResult>");
        } else {
            c.respond(400, "Bad Request", "");
        }
    });
    auto transport = std::make_shared<CurlHTTPTransport>(CurlOptions{std::nullopt, std::chrono::seconds(1)});
    const auto client = fakes::loopbackClient("http://127.0.0.1:" + std::to_string(server.port()), transport);
    const auto head = [&](const std::string& key) { return client.headObject("my-bucket", key, {}); };

    // The expected sentence carries the status line's "Forbidden", not the "Access Denied" of the
    // XML body: a HEAD answer has no body for the client to read.
    EXPECT_EQ(r2Failure([&] { head("denied-with-id"); }), R2Error::accessDenied("Forbidden").what());
    EXPECT_EQ(r2Failure([&] { head("denied-bare"); }),
              "Cloudflare refused: Forbidden. Check that the key has Object Read & Write on this bucket.");
    EXPECT_EQ(std::string(R2Error::accessDenied("The key isn't in our records.").what()),
              "Cloudflare refused: The key isn't in our records. Check that the key has Object Read & Write on this "
              "bucket.")
        << "a message that ends its own sentence gets no second full stop";
    // A 404 on a head is an ordinary result, an empty optional, and not an error. Callers can
    // therefore ask whether an object exists without catching anything.
    EXPECT_EQ(head("missing"), std::nullopt);
    // With no XML to read, the code falls back to "Error" and the message to the reason phrase.
    EXPECT_EQ(r2Failure([&] { head("broken"); }), "Cloudflare answered 500 Error: Internal Server Error");
    // The server writes the two header names in different letter case, and both must still be
    // found.
    EXPECT_EQ(head("head-ok"), (R2ObjectInfo{1234, std::string("abc")}));
    // A 200 alone proves that the object exists; a missing digest header gives nullopt, and the
    // length is 0.
    EXPECT_EQ(head("head-bare"), (R2ObjectInfo{0, std::nullopt}));
    EXPECT_EQ(r2Failure([&] { head("not-http"); }),
              "Quillmark couldn't reach Cloudflare: The server didn't answer over HTTP.");
    // The listing asks for "/my-bucket" itself, which matches none of the paths above and so gets
    // the final 400.
    EXPECT_TRUE(r2Failure([&] { client.listObjects("my-bucket", "", 5, {}); }).starts_with("Cloudflare answered 400"));

    TemporaryFolder folder;
    const auto file = writeFile(folder.path() / "App.zip", "zip");
    // An upload must be answered with 200. Even another success status such as 201 is reported as
    // a failure.
    EXPECT_EQ(r2Failure([&] { client.putObject(uploadOf(file, "created"), "my-bucket", {}, {}); }),
              "Cloudflare answered 201 Error: Created");
    // The digest is taken while the file still exists; only then is the path pointed at a missing
    // one. The failure therefore comes from the client's own read, and its sentence shows the file
    // name without the folder.
    R2Upload unreadable = uploadOf(file, "created");
    unreadable.file = folder.path() / "gone.zip";
    EXPECT_EQ(r2Failure([&] { client.putObject(unreadable, "my-bucket", {}, {}); }), "gone.zip couldn't be read.");

    // The same limit on the answer's size must hold for an upload's reply and for a listing, or an
    // endless body would fill memory.
    const std::string tooLarge = "Quillmark couldn't reach Cloudflare: The response is larger than expected.";
    EXPECT_EQ(r2Failure([&] { client.putObject(uploadOf(file, "endless"), "my-bucket", {}, {}); }), tooLarge);
    EXPECT_EQ(r2Failure([&] { client.listObjects("endless-listing", "", 5, {}); }), tooLarge);
}

TEST(LiveR2Client, ListingAnswers) {
    LoopbackServer server([](LoopbackServer::Connection& c) {
        const std::string target = c.request().target;
        if (target.starts_with("/no-bucket")) {
            c.respond(403, "Forbidden", "<Error><Code>NoSuchBucket</Code><Message>gone</Message></Error>");
        } else if (target.starts_with("/garbage")) {
            c.respond(200, "OK", "<ListBucketResult><Contents>");
        } else if (target.starts_with("/slow")) {
            // 50 bytes are promised and 18 sent, and the server then waits for the other side to
            // go. The client has to give up by itself, or neither would ever finish.
            c.write("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n<ListBucketResult>");
            c.waitForPeerToLeave();
        } else {
            c.respond(
                200, "OK",
                "<ListBucketResult><IsTruncated>True</IsTruncated><NextContinuationToken>t</NextContinuationToken>"
                "<Contents><Key>a</Key><Size>x</Size></Contents><Contents><Size>4</Size></Contents>"
                "<Contents><Key>b</Key><Size>7</Size></Contents></ListBucketResult>");
        }
    });
    auto transport = std::make_shared<CurlHTTPTransport>(CurlOptions{std::nullopt, std::chrono::seconds(1)});
    const auto client = fakes::loopbackClient("http://127.0.0.1:" + std::to_string(server.port()), transport);
    // The status is 403, yet the error code in the body decides: NoSuchBucket gets its own
    // sentence with the bucket's name instead of the access-denied one.
    EXPECT_EQ(r2Failure([&] { client.listObjects("no-bucket", "", 5, {}); }),
              "There's no bucket named no-bucket in this account.");
    EXPECT_EQ(r2Failure([&] { client.listObjects("garbage", "", 5, {}); }), "The bucket listing couldn't be read.");
    EXPECT_TRUE(
        r2Failure([&] { client.listObjects("slow", "", 5, {}); }).starts_with("Quillmark couldn't reach Cloudflare: "));
    // "True" is not "true": one page only. A Size that isn't a number is 0. Records are told apart by a repeated
    // field: the Size-only Contents opens a record that the next Key completes, and the last Size is left without
    // a Key, so it isn't listed.
    const auto listed = client.listObjects("page", "apps/My App/", 5, {});
    EXPECT_EQ(listed, (std::vector<R2ListedObject>{{"a", 0}, {"b", 4}}));
    const auto requests = server.requests();
    // In the query the prefix's slashes are encoded as %2F, unlike those of a key in the path. The
    // page size is the caller's limit of 5, since that is below a full page.
    EXPECT_EQ(requests.back().target, "/page?list-type=2&max-keys=5&prefix=apps%2FMy%20App%2F");
    EXPECT_EQ(requests.back().header("User-Agent"), "Quillmark");
    EXPECT_TRUE(requests.back().header("Authorization").starts_with("AWS4-HMAC-SHA256 Credential=S3RVER/"));
    // A listing has no body, so the hash header must be the one for an empty payload.
    EXPECT_EQ(requests.back().header("x-amz-content-sha256"), R2Signer::emptyPayloadHash);
}

TEST(LiveR2Client, MultipartAnswersFromR2) {
    std::string completion;
    LoopbackServer server([&](LoopbackServer::Connection& c) {
        const auto& request = c.request();
        // This test must come before the plain POST branch, because starting and completing an
        // upload are both POSTs and differ only in their query.
        if (request.method == "POST" && request.target.ends_with("?uploads=")) {
            c.respond(200, "OK",
                      "<InitiateMultipartUploadResult><UploadId>id/with+chars=</UploadId>"
                      "</InitiateMultipartUploadResult>");
        } else if (request.method == "PUT") {
            // The tag holds quotes, "&", "<" and ">", which would break the completion XML if they
            // were copied in unescaped.
            c.respond(200, "OK", "", {{"ETag", "\"a&b<1>\""}});
        } else if (request.method == "POST") {
            completion = request.body;
            // S3 may answer a completion with status 200 and still report an error in the body, so
            // the client must read the body before it counts the upload as done.
            c.respond(200, "OK", "<Error><Code>InternalError</Code><Message>try again</Message></Error>");
        } else {
            c.respond(500, "Internal Server Error", ""); // the abort fails too; nothing changes
        }
    });
    auto client = fakes::loopbackClient("http://127.0.0.1:" + std::to_string(server.port()),
                                        std::make_shared<CurlHTTPTransport>());
    // The file's 20 bytes are over the threshold of 10, and parts of 8 give 8, 8 and 4 bytes.
    client.multipartThreshold = 10;
    client.partSize = 8;
    TemporaryFolder folder;
    const auto file = writeFile(folder.path() / "App.zip", "0123456789abcdef0123");
    // The sentence is that of the failed completion. The abort that follows is answered with 500,
    // and that second failure must not replace the first.
    EXPECT_EQ(r2Failure([&] { client.putObject(uploadOf(file, "App.zip"), "my-bucket", {}, {}); }),
              "Cloudflare answered 200 InternalError: try again");
    const auto requests = server.requests();
    // One start, three parts, one completion and one abort. It is an assertion because the fixed
    // indexes below would otherwise run past the end.
    ASSERT_EQ(requests.size(), 6u);
    // The parts go up several at once, so they may arrive in any order.
    std::map<std::string, std::string> parts;
    for (std::size_t i = 1; i <= 3; ++i)
        parts[requests[i].target] = requests[i].body;
    // The upload ID came back as "id/with+chars=", so its "/", "+" and "=" must be encoded; a bare
    // "+" could be read as a space.
    EXPECT_EQ(parts, (std::map<std::string, std::string>{
                         {"/my-bucket/App.zip?partNumber=1&uploadId=id%2Fwith%2Bchars%3D", "01234567"},
                         {"/my-bucket/App.zip?partNumber=2&uploadId=id%2Fwith%2Bchars%3D", "89abcdef"},
                         {"/my-bucket/App.zip?partNumber=3&uploadId=id%2Fwith%2Bchars%3D", "0123"}}));
    EXPECT_EQ(completion, "<CompleteMultipartUpload>"
                          "<Part><PartNumber>1</PartNumber><ETag>&quot;a&amp;b&lt;1&gt;&quot;</ETag></Part>"
                          "<Part><PartNumber>2</PartNumber><ETag>&quot;a&amp;b&lt;1&gt;&quot;</ETag></Part>"
                          "<Part><PartNumber>3</PartNumber><ETag>&quot;a&amp;b&lt;1&gt;&quot;</ETag></Part>"
                          "</CompleteMultipartUpload>");
    EXPECT_EQ(requests[5].method, "DELETE");
    EXPECT_EQ(requests[5].target, "/my-bucket/App.zip?uploadId=id%2Fwith%2Bchars%3D");
}

// The next part is read and sent while the ones before are on their way, never more than `partsAtOnce` at once:
// the server holds each part's answer until that many are in flight (or every part has arrived), so an upload
// that waits for each answer before it sends the next part never gets its answer in time.
TEST(LiveR2Client, PartsGoUpAFewAtOnce) {
    using Server = fakes::LoopbackWebServer;
    constexpr int partCount = 10;
    constexpr int atOnce = 3;
    // Guards the counters and keptWaiting, since several part requests run the handler at the same
    // time.
    std::mutex mutex;
    std::condition_variable changed;
    int inFlight = 0;
    int most = 0;
    int arrived = 0;
    bool keptWaiting = false;
    std::string completion;
    Server server(
        [&](const Server::Request& r) -> Server::Response {
            if (r.method == "POST" && r.target.ends_with("?uploads="))
                return {
                    200, "<InitiateMultipartUploadResult><UploadId>u</UploadId></InitiateMultipartUploadResult>", {}};
            if (r.method == "POST") {
                completion = r.body;
                return {200, "<CompleteMultipartUploadResult/>", {}};
            }
            // Taken after the POST branches, so only part requests are counted and held.
            std::unique_lock lock(mutex);
            ++arrived;
            // The peak is taken as the count rises, so a client that sent a fourth part too early
            // would show up as 4.
            most = std::max(most, ++inFlight);
            changed.notify_all();
            // A bound on the wait only for the fault: a sequential upload would otherwise hang here.
            if (!changed.wait_for(lock, std::chrono::seconds(2),
                                  [&] { return inFlight >= atOnce || arrived == partCount; }))
                keptWaiting = true;
            --inFlight;
            // 11 is the length of "partNumber=". For "?partNumber=7&uploadId=u" the cut gives "7",
            // so each part's tag is its own number in quotes.
            const auto at = r.target.find("partNumber=");
            return {200, "", {{"ETag", "\"" + r.target.substr(at + 11, r.target.find('&') - at - 11) + "\""}}};
        },
        Server::Serving::concurrently);
    auto client = fakes::loopbackClient(server.base(), std::make_shared<CurlHTTPTransport>());
    // 40 bytes are over the threshold of 10, and parts of 4 bytes make exactly ten.
    client.multipartThreshold = 10;
    client.partSize = 4;
    client.partsAtOnce = atOnce;
    TemporaryFolder folder;
    const auto file = writeFile(folder.path() / "App.zip", std::string(4 * partCount, 'p'));
    std::vector<std::int64_t> progress;
    client.putObject(uploadOf(file, "App.zip"), "my-bucket", [&](std::int64_t sent) { progress.push_back(sent); }, {});

    EXPECT_FALSE(keptWaiting);
    // Equality checks both sides: parts do overlap, and never more than the setting allows.
    EXPECT_EQ(most, atOnce);
    // Since each tag repeats its part number, this text matches only if the completion lists the
    // parts in number order with their own tags, whatever order the answers came in.
    std::string expected = "<CompleteMultipartUpload>";
    for (int n = 1; n <= partCount; ++n)
        expected += "<Part><PartNumber>" + std::to_string(n) + "</PartNumber><ETag>&quot;" + std::to_string(n) +
                    "&quot;</ETag></Part>";
    EXPECT_EQ(completion, expected + "</CompleteMultipartUpload>");
    ASSERT_FALSE(progress.empty());
    // Parts finish in any order, but the reported total must not go back, and it has to end at the
    // full 40 bytes.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 4 * partCount);
}

// Gives each test its own peer, recorder, client and folder. The order of the members matters: the
// client's initializer uses the peer's endpoint and the recorder, so both must be declared before
// it.
class LiveR2ClientS3rver : public ::testing::Test {
protected:
    fakes::S3rverPeer s3rver{{"my-bucket"}};
    // Wraps the real transport, so requests reach the peer and can also be inspected afterwards.
    std::shared_ptr<RecordingTransport> recorder =
        std::make_shared<RecordingTransport>(std::make_shared<CurlHTTPTransport>());
    LiveR2Client client = fakes::loopbackClient(s3rver.endpoint(), recorder);
    TemporaryFolder folder;
};

TEST_F(LiveR2ClientS3rver, PutThenHeadKeepsTheDigestMetadata) {
    const auto file = writeFile(folder.path() / "My App-1.2.zip", std::string(70000, 'z'));
    const R2Upload upload = uploadOf(file, "apps/My App/My App-1.2.zip");
    std::vector<std::int64_t> progress;
    client.putObject(upload, "my-bucket", [&](std::int64_t sent) { progress.push_back(sent); }, {});
    // The digest isn't something the store works out here: it travels as metadata with the upload
    // and must come back unchanged beside the length.
    EXPECT_EQ(client.headObject("my-bucket", upload.key, {}), (R2ObjectInfo{70000, upload.sha256}));
    EXPECT_EQ(client.headObject("my-bucket", "apps/My App/other.zip", {}), std::nullopt);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 70000);
    EXPECT_EQ(recorder->sent().front().url, s3rver.endpoint() + "/my-bucket/apps/My%20App/My%20App-1.2.zip");
}

// The road's tests read what s3rver keeps as soon as it has answered, as a host serves an object once it has
// answered its write: a feed written again in place is whole by then, never the empty file of a write under way.
TEST_F(LiveR2ClientS3rver, AnAnsweredWriteIsWholeWhereTheObjectIsKept) {
    // The file in which s3rver keeps the object's bytes, read directly so that no second request
    // gives the write time to finish.
    const auto kept = s3rver.bucketFolder("my-bucket") / "app" / "appcast.xml._S3rver_object";
    for (int round = 0; round < 150; ++round) {
        // The length grows by one each round and the letter changes, so contents left over from
        // the round before differ in both size and bytes.
        const std::string contents(6000 + round, static_cast<char>('a' + round % 26));
        client.putObject(uploadOf(writeFile(folder.path() / "appcast.xml", contents), "app/appcast.xml"), "my-bucket",
                         {}, {});
        const std::string read = files::read(kept);
        // Size first: a write cut short then fails with two numbers instead of thousands of
        // letters.
        ASSERT_EQ(read.size(), contents.size()) << "write " << round;
        ASSERT_EQ(read, contents) << "write " << round;
    }
}

TEST_F(LiveR2ClientS3rver, ListsEveryPageUpToTheLimit) {
    // Keys whose continuation tokens need encoding: s3rver's tokens are Base64 and hold "+", "/" and "=".
    const auto file = writeFile(folder.path() / "tiny", "t");
    // More than one page of 1000 and less than two, so a full listing takes two requests, of 1000
    // and 205 keys.
    constexpr int count = 1205;
    for (int i = 0; i < count; ++i) {
        char key[64];
        // Zero-padded numbers make the order by name the same as the order by number, which is why
        // key 0000 is expected first.
        std::snprintf(key, sizeof key, "apps/%04d>?~%d", i, i % 7);
        client.putObject(uploadOf(file, key), "my-bucket", {}, {});
    }
    // Lies outside the "apps/" prefix, so it must not raise the counts below.
    client.putObject(uploadOf(file, "other/outside"), "my-bucket", {}, {});

    // Each listing gets a fresh random token; across a few, some hold "+", "/" or "=" and must travel encoded.
    bool sawEncodedToken = false;
    for (int listing = 0; listing < 5; ++listing) {
        // The recorder still holds the uploads and earlier listings, so this listing's requests
        // are found from here on.
        const auto start = recorder->sent().size();
        const auto all = client.listObjects("my-bucket", "apps/", 2500, {});
        EXPECT_EQ(all.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(all.front(), (R2ListedObject{"apps/0000>?~0", 1}));
        const auto sent = recorder->sent();
        ASSERT_EQ(sent.size() - start, 2u);
        // The caller allows 2500 keys, but a single request asks for no more than 1000.
        EXPECT_NE(sent[start].url.find("max-keys=1000&prefix=apps%2F"), std::string::npos);
        // 19 is the length of "continuation-token=". The cut runs to the end of the URL, so this
        // relies on the token being the last parameter; a later one would bring its own "=" and
        // fail the next check.
        const auto token = sent[start + 1].url.substr(sent[start + 1].url.find("continuation-token=") + 19);
        EXPECT_EQ(token.find_first_of("+/="), std::string::npos) << token;
        sawEncodedToken = sawEncodedToken || token.find('%') != std::string::npos;
    }
    EXPECT_TRUE(sawEncodedToken);

    // One key more than a page: the second request must add a single key and not its whole page.
    EXPECT_EQ(client.listObjects("my-bucket", "apps/", 1001, {}).size(), 1001u);
    EXPECT_EQ(client.listObjects("my-bucket", "apps/", 3, {}).size(), 3u);
    // A prefix that matches nothing gives an empty list, not an error.
    EXPECT_EQ(client.listObjects("my-bucket", "nothing/", 50, {}).size(), 0u);
}

// Checks where a single PUT gives way to parts, with the threshold and part size the fixture's
// client starts with. A file of exactly 104857600 bytes still goes up whole; one byte more is
// split into six parts of 16777216 and a last one of 4194305.
TEST_F(LiveR2ClientS3rver, MultipartBoundaries) {
    struct Case {
        std::int64_t size;
        std::vector<std::int64_t> parts; ///< empty: one PUT
    };
    for (const Case& c : std::vector<Case>{
             {104857600, {}},
             {104857601, {16777216, 16777216, 16777216, 16777216, 16777216, 16777216, 4194305}},
         }) {
        SCOPED_TRACE(c.size);
        const auto path = folder.path() / "big.zip";
        {
            std::ofstream out(path, std::ios::binary);
            std::string block(1 << 20, '\0');
            for (std::int64_t written = 0; written < c.size; written += static_cast<std::int64_t>(block.size())) {
                // The index is at most 100, so it fits in a char. Differing blocks mean that parts
                // sent twice or in the wrong place change the digest.
                block[0] = static_cast<char>(written / (1 << 20)); // no two mebibytes alike
                // The last write is cut to what is left: for 104857601 bytes the final block adds
                // a single byte.
                out.write(block.data(),
                          static_cast<std::streamsize>(std::min<std::int64_t>(block.size(), c.size - written)));
            }
        }
        const auto before = recorder->sent().size();
        const R2Upload upload = uploadOf(path, "big-" + std::to_string(c.size) + ".zip");
        std::int64_t last = 0;
        client.putObject(upload, "my-bucket", [&](std::int64_t sent) { last = sent; }, {});
        EXPECT_EQ(last, c.size);
        // By part number: the parts go up several at once.
        std::map<int, std::int64_t> numbered;
        const auto sent = recorder->sent();
        for (auto it = sent.begin() + static_cast<std::ptrdiff_t>(before); it != sent.end(); ++it) {
            if (const auto at = it->url.find("partNumber="); at != std::string::npos) {
                // stoi stops at the first character that isn't a digit, so the rest of the query
                // does no harm.
                numbered[std::stoi(it->url.substr(at + 11))] = it->bodySize;
            }
        }
        std::vector<std::int64_t> parts;
        for (const auto& [number, size] : numbered) {
            parts.push_back(size);
        }
        EXPECT_EQ(parts, c.parts);
        // Together with the sizes above, this shows that the part numbers run from 1 without a
        // gap; both sides are 0 for a single PUT.
        EXPECT_EQ(numbered.empty() ? 0 : numbered.rbegin()->first, static_cast<int>(c.parts.size()));
        EXPECT_EQ(client.headObject("my-bucket", upload.key, {}), (R2ObjectInfo{c.size, upload.sha256}));
        std::filesystem::remove(path);
    }
}

TEST_F(LiveR2ClientS3rver, AMultipartUploadOfAChangedFileIsAborted) {
    // The 10000 bytes are over the threshold and go up as 4096, 4096 and 1808, so a mismatch is
    // found when an upload is already open.
    client.multipartThreshold = 1000;
    client.partSize = 4096;
    const auto file = writeFile(folder.path() / "App.zip", std::string(10000, 'a'));
    struct Case {
        std::string name;
        std::function<void(R2Upload&)> change;
    };
    for (const Case& c : std::vector<Case>{
             {"the file grew", [&](R2Upload& u) { u.length -= 1; }},
             {"the bytes changed", [&](R2Upload& u) { u.sha256 = std::string(64, '0'); }},
             {"the file is gone", [&](R2Upload& u) { u.file = folder.path() / "gone.zip"; }},
         }) {
        SCOPED_TRACE(c.name);
        R2Upload upload = uploadOf(file, "changed.zip");
        // Changed after the digest was taken, so that the description and the file disagree.
        c.change(upload);
        const auto before = recorder->sent().size();
        const std::string failure = r2Failure([&] { client.putObject(upload, "my-bucket", {}, {}); });
        EXPECT_TRUE(failure.find("in the release folder isn't the file Quillmark made") != std::string::npos ||
                    failure == "gone.zip couldn't be read.")
            << failure;
        // Has to be read before the head request below, which would become the last one recorded.
        // The DELETE gives up the open upload, so its parts aren't left in the bucket.
        EXPECT_EQ(recorder->sent().back().method, "DELETE");
        // The first request of the round opens a multipart upload, so even the missing file is
        // noticed only after that, and the abort is needed there too.
        EXPECT_EQ(recorder->sent()[before].url, s3rver.endpoint() + "/my-bucket/changed.zip?uploads=");
        EXPECT_EQ(client.headObject("my-bucket", "changed.zip", {}), std::nullopt);
    }
    // Upper-case hexadecimal is the same digest.
    R2Upload upper = uploadOf(file, "upper.zip");
    // The character is taken as unsigned because toupper is undefined for negative values.
    std::transform(upper.sha256.begin(), upper.sha256.end(), upper.sha256.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    client.putObject(upper, "my-bucket", {}, {});
    // The full length shows that the upload was completed: had letter case counted in the digest
    // comparison, it would have been aborted like those above.
    EXPECT_EQ(client.headObject("my-bucket", "upper.zip", {})->length, 10000);
}

} // namespace
} // namespace qm
