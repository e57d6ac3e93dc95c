/*
 * Drives CurlHTTPTransport and CurlFetcher over real sockets. A LoopbackServer answers by path and
 * records what it was sent, so tests can compare both the client's result and the request on the
 * wire. The two clients differ: the transport hands back redirects and has a fixed bound on
 * answers, while the fetcher follows redirects and takes a limit with each call. Failures are told
 * apart by exception type and kind, and the last test replaces the loopback server with an openssl
 * process to check certificates.
 */
#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Http/CurlFetcher.hpp"
#include "Platform/Http/CurlHTTPTransport.hpp"
#include "Platform/Http/HTTPTransportError.hpp"

#include "fakes/CommandOutput.hpp"
#include "fakes/LoopbackServer.hpp"
#include "fakes/PeerProcess.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace qm {
namespace {

using fakes::LoopbackServer;

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Dereferences the parse result unchecked, so it is only for addresses that are known to parse.
Url url(const std::string& text) {
    return *Url::parse(text);
}

/// Answers by path: /ok, /missing (404 with a body), /error (500), /moved (302 to /ok), /to-file (302 to file://).
void cannedAnswers(LoopbackServer::Connection& c) {
    const std::string& target = c.request().target;
    if (target == "/missing") {
        c.respond(404, "Not Found", "no such file");
    } else if (target == "/error") {
        c.respond(500, "Internal Server Error", "<Error/>");
    } else if (target == "/moved") {
        c.respond(302, "Found", "", {{"Location", "/ok"}});
    } else if (target == "/to-file") {
        c.respond(302, "Found", "", {{"Location", "file:///etc/passwd"}});
    } else if (target == "/not-http") {
        // The first bytes are no HTTP status line, so the client must reject the peer instead of
        // treating the text as a body.
        c.write("SSH-2.0-OpenSSH_9.2\r\n");
    } else if (target == "/slow") {
        // Announces 100 bytes, sends 10, then stalls until the client gives up.
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
        // Keeps the connection open. Returning here could end the body early, and the client would
        // see a broken transfer instead of a stall.
        c.waitForPeerToLeave();
    } else if (target == "/empty") {
        c.respond(200, "OK", "");
    } else {
        // Twelve bytes long, which the limits of 12, 11 and 5 in the tests below rely on. The Age
        // header lets a test recognise this answer after a redirect.
        c.respond(200, "OK", "hello, world", {{"Age", "12"}});
    }
}

TEST(CurlHTTPTransport, ReturnsEveryStatusWithItsBodyAndSendsTheRequestAsBuilt) {
    LoopbackServer server(cannedAnswers);
    CurlHTTPTransport transport;
    struct Case {
        std::string path;
        int status;
        std::string body;
    };
    // Error statuses and the redirect are ordinary answers here: send() returns them with their
    // bodies and does not throw.
    for (const Case& c : std::vector<Case>{{"/ok", 200, "hello, world"},
                                           {"/missing", 404, "no such file"},
                                           {"/error", 500, "<Error/>"},
                                           {"/moved", 302, ""}}) {
        SCOPED_TRACE(c.path);
        HTTPRequest request(url(server.url(c.path)));
        request.setHeader("X-Amz-Date", "20250102T030405Z");
        const auto answer = transport.send(request, HTTPBody::none(), {}, {});
        EXPECT_EQ(answer.response.statusCode, c.status);
        EXPECT_EQ(text(answer.body), c.body);
    }
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 4u); // the redirect was returned, not followed
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].header("User-Agent"), "Quillmark");
    EXPECT_EQ(seen[0].header("X-Amz-Date"), "20250102T030405Z");
    // An absent header reads as empty, so this shows that no cookie was sent.
    EXPECT_EQ(seen[0].header("Cookie"), "");
}

TEST(CurlHTTPTransport, PathIsSentAsWritten) {
    LoopbackServer server(cannedAnswers);
    CurlHTTPTransport transport;
    // libcurl normally folds "/../" and "/./" out of a path before sending. Here the dot segments,
    // the percent escapes and the empty query value must reach the server unchanged.
    transport.send(HTTPRequest(url(server.url("/bucket/a/../b/./My%20App%2B1~.zip?uploads="))), HTTPBody::none(), {},
                   {});
    EXPECT_EQ(server.requests().at(0).target, "/bucket/a/../b/./My%20App%2B1~.zip?uploads=");
}

TEST(CurlHTTPTransport, StreamsAFileBodyAndReportsRunningTotals) {
    LoopbackServer server([](LoopbackServer::Connection& c) { c.respond(200, "OK", ""); });
    TemporaryFolder folder;
    const auto path = folder.path() / "body.bin";
    // The extra 17 bytes make the length no multiple of a usual buffer size, so the last piece
    // sent is a short one.
    std::string contents(5 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < contents.size(); ++i) {
        // The pattern repeats every 251 bytes, a prime, so it does not line up with power-of-two
        // buffers and a block sent twice or out of place changes the contents.
        contents[i] = static_cast<char>(i * 31 % 251);
    }
    std::ofstream(path, std::ios::binary) << contents;

    CurlHTTPTransport transport;
    std::vector<std::int64_t> totals;
    HTTPRequest request(url(server.url("/object")), "PUT");
    request.setHeader("Content-Type", "application/zip");
    transport.send(request, HTTPBody::file(path), [&](std::int64_t sent) { totals.push_back(sent); }, {});

    const auto seen = server.requests().at(0);
    EXPECT_EQ(seen.method, "PUT");
    EXPECT_EQ(seen.header("Content-Type"), "application/zip");
    EXPECT_EQ(seen.body.size(), contents.size());
    // Compared as a plain truth value, because a failing EXPECT_EQ would print both bodies of 5
    // MiB.
    EXPECT_TRUE(seen.body == contents);
    ASSERT_FALSE(totals.empty());
    // Totals may repeat but never fall, and the last one must equal the whole file.
    EXPECT_TRUE(std::is_sorted(totals.begin(), totals.end()));
    EXPECT_EQ(totals.back(), static_cast<std::int64_t>(contents.size()));
}

TEST(CurlHTTPTransport, BodiesInMemoryAndEmptyPostsCarryTheirLength) {
    LoopbackServer server([](LoopbackServer::Connection& c) { c.respond(200, "OK", "<Done/>"); });
    CurlHTTPTransport transport;
    transport.send(HTTPRequest(url(server.url("/o?uploads=")), "POST"), HTTPBody::none(), {}, {});
    const std::string document = "<CompleteMultipartUpload/>";
    transport.send(HTTPRequest(url(server.url("/o?uploadId=1")), "POST"),
                   HTTPBody::data(Bytes(document.begin(), document.end())), {}, {});
    transport.send(HTTPRequest(url(server.url("/o?uploadId=1")), "DELETE"), HTTPBody::none(), {}, {});
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "POST");
    // A POST without a body still states a length of 0, so the server need not guess whether a
    // body follows.
    EXPECT_EQ(seen[0].header("Content-Length"), "0");
    EXPECT_EQ(seen[1].body, document);
    EXPECT_EQ(seen[2].method, "DELETE");
    EXPECT_EQ(seen[2].body, "");
}

TEST(CurlHTTP, FailuresOfThePeerAndTheAddress) {
    LoopbackServer server(cannedAnswers);
    // An idle limit of one second makes the stalled /slow answer fail quickly.
    CurlHTTPTransport transport(
        CurlOptions{.certificateAuthorities = std::nullopt, .idleTimeout = std::chrono::seconds(1)});
    CurlFetcher fetcher(CurlOptions{.certificateAuthorities = std::nullopt, .idleTimeout = std::chrono::seconds(1)});

    // Reduces the outcome of a send to one word, so each failure below is a single comparison.
    // "answered" means that nothing was thrown, whatever the status.
    const auto sendFailure = [&](const std::string& address) -> std::string {
        try {
            transport.send(HTTPRequest(url(address)), HTTPBody::none(), {}, {});
        } catch (const HTTPFetchError& e) {
            return e.kind() == HTTPFetchError::Kind::notHTTP ? "notHTTP" : "tooLarge";
        } catch (const HTTPTransportError& e) {
            return e.kind() == HTTPTransportError::Kind::timedOut         ? "timedOut"
                   : e.kind() == HTTPTransportError::Kind::refusedAddress ? "refused"
                   : e.kind() == HTTPTransportError::Kind::connection     ? "connection"
                                                                          : "other";
        }
        return "answered";
    };
    EXPECT_EQ(sendFailure(server.url("/not-http")), "notHTTP");
    EXPECT_EQ(sendFailure(server.url("/slow")), "timedOut");
    // Only web addresses are accepted. Both schemes are ones libcurl may support itself, so the
    // refusal has to be set up explicitly.
    EXPECT_EQ(sendFailure("file:///etc/passwd"), "refused");
    EXPECT_EQ(sendFailure("ftp://127.0.0.1:1/x"), "refused");

    // A port nobody listens on: take one from the system and close it again.
    int closedPort = 0;
    {
        // The server's destructor runs at the end of this block, so the port number outlives its
        // listener and a connection to it is turned away.
        LoopbackServer gone([](LoopbackServer::Connection&) {});
        closedPort = gone.port();
    }
    EXPECT_EQ(sendFailure("http://127.0.0.1:" + std::to_string(closedPort) + "/"), "connection");

    EXPECT_THROW(fetcher.fetch(url(server.url("/not-http")), 100, {}), HTTPFetchError);
    // The fetcher follows redirects, so the rule on schemes must also hold for the address a
    // server points to, not just for the first one.
    try {
        fetcher.fetch(url(server.url("/to-file")), 100, {});
        ADD_FAILURE() << "a redirect to file:// was followed";
    } catch (const HTTPTransportError& e) {
        EXPECT_EQ(e.kind(), HTTPTransportError::Kind::refusedAddress) << e.what();
    }
}

TEST(CurlHTTP, AStopRequestCancels) {
    LoopbackServer server(cannedAnswers);
    CurlHTTPTransport transport;
    std::stop_source stop;
    // Stopped before the call begins: send() must report a cancellation even though the server
    // would have answered.
    stop.request_stop();
    EXPECT_THROW(transport.send(HTTPRequest(url(server.url("/ok"))), HTTPBody::none(), {}, stop.get_token()),
                 CancellationError);
    std::stop_source later;
    CurlFetcher fetcher;
    // Waits until the server has recorded the request, so the stop arrives while fetch() is under
    // way and not before it. The body then stalls after 10 bytes, far below the limit of 1000,
    // which leaves the stop to end the call.
    std::thread canceller([&] {
        while (server.requests().empty()) {
            std::this_thread::yield();
        }
        later.request_stop();
    });
    EXPECT_THROW(fetcher.fetch(url(server.url("/slow")), 1000, later.get_token()), CancellationError);
    // A thread must be joined before it is destroyed, or the program terminates.
    canceller.join();
}

TEST(CurlFetcher, FetchKeepsItsLimitWhileTheBodyArrives) {
    LoopbackServer server(cannedAnswers);
    CurlFetcher fetcher;
    // The limit is inclusive: the body of 12 bytes passes at 12 and is refused at 11 below.
    EXPECT_EQ(text(fetcher.fetch(url(server.url("/ok")), 12, {}).body), "hello, world");
    EXPECT_THROW(
        {
            try {
                fetcher.fetch(url(server.url("/ok")), 11, {});
            } catch (const HTTPFetchError& e) {
                EXPECT_EQ(e.kind(), HTTPFetchError::Kind::tooLarge);
                EXPECT_STREQ(e.what(), "The response is larger than expected.");
                // Thrown on so that the surrounding EXPECT_THROW sees it; the handler only adds
                // checks on the kind and the message.
                throw;
            }
        },
        HTTPFetchError);
    // A limit of 0 still admits an empty body.
    EXPECT_TRUE(fetcher.fetch(url(server.url("/empty")), 0, {}).body.empty());
    const auto missing = fetcher.fetch(url(server.url("/missing")), 100, {});
    EXPECT_EQ(missing.response.statusCode, 404);
    EXPECT_EQ(text(missing.body), "no such file");
    // Redirects to web addresses are followed; the answer is the final one.
    const auto moved = fetcher.fetch(url(server.url("/moved")), 100, {});
    EXPECT_EQ(moved.response.statusCode, 200);
    // The server wrote "Age", so the lookup must ignore case. The value also proves that the
    // answer came from /ok and not from the redirect.
    EXPECT_EQ(moved.response.header("age"), "12");

    const auto seen = server.requests();
    // Covers the request made by following the redirect too, which must carry the same headers as
    // the first.
    for (const auto& request : seen) {
        EXPECT_EQ(request.header("Cache-Control"), "no-cache");
        EXPECT_EQ(request.header("User-Agent"), "Quillmark");
    }
    // A HEAD answer has no body, so the call takes no limit, and a 404 is returned like any other
    // status.
    EXPECT_EQ(fetcher.head(url(server.url("/missing")), {}).statusCode, 404);
    EXPECT_EQ(server.requests().back().method, "HEAD");
}

// API answers are small; a peer that sends more (a broken proxy, a hostile server) is cut off while the answer
// arrives, not after it was held whole.
TEST(CurlHTTPTransport, AnswersAreBoundedWhileTheyArrive) {
    constexpr std::size_t limit = 4 * 1024 * 1024;
    LoopbackServer server([](LoopbackServer::Connection& c) {
        const std::string& target = c.request().target;
        if (target == "/at-limit" || target == "/over-limit") {
            // Exactly the bound, or one byte more, which pins the bound as inclusive.
            c.respond(200, "OK", std::string(limit + (target == "/over-limit" ? 1 : 0), 'x'));
            return;
        }
        // No length is announced and the body lasts until the connection closes, so only counting
        // the bytes as they arrive can stop it.
        c.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        const std::string block(65536, 'x');
        // write() reports false once the client has gone, which ends the loop early.
        for (int i = 0; i < 1024 && c.write(block); ++i) { // 64 MiB, unless the client leaves early
        }
    });
    CurlHTTPTransport transport;
    const auto send = [&](const std::string& path) {
        return transport.send(HTTPRequest(url(server.url(path)), "GET"), HTTPBody::none(), {}, {});
    };
    EXPECT_EQ(send("/at-limit").body.size(), limit);
    for (const std::string path : {"/over-limit", "/endless"}) {
        try {
            send(path);
            ADD_FAILURE() << path << " was read whole";
        } catch (const HTTPFetchError& e) {
            EXPECT_EQ(e.kind(), HTTPFetchError::Kind::tooLarge) << path;
        }
    }
}

TEST(CurlFetcher, AnEndlessBodyIsCutOffAtTheLimit) {
    LoopbackServer server([](LoopbackServer::Connection& c) {
        c.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        const std::string block(65536, 'x');
        for (int i = 0; i < 16384 && c.write(block); ++i) { // up to 1 GiB, but the client leaves early
        }
    });
    CurlFetcher fetcher;
    EXPECT_THROW(fetcher.fetch(url(server.url("/")), 100000, {}), HTTPFetchError);
    // A digest is made of what came up to the limit, and the read stops there.
    const auto cut = fetcher.fetchDigest(url(server.url("/")), 100001, {});
    // The limit of 100001 falls inside a block the server sends: 65536 bytes of the first and
    // 34465 of the second. The digest must take just that part and leave out bytes that arrived
    // beyond it.
    EXPECT_TRUE(cut.cutOff);
    EXPECT_EQ(cut.length, 100001);
    EXPECT_EQ(cut.sha256, hex::encode(Sha256::digest(std::string(100001, 'x'))));
}

TEST(CurlFetcher, DigestsTheBodyAsItArrives) {
    LoopbackServer server(cannedAnswers);
    CurlFetcher fetcher;
    // An empty body at a limit of 0 is complete, so it does not count as cut off. The digest is
    // that of no bytes at all.
    const auto empty = fetcher.fetchDigest(url(server.url("/empty")), 0, {});
    EXPECT_EQ(empty.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(empty.length, 0);
    EXPECT_FALSE(empty.cutOff);
    const auto ok = fetcher.fetchDigest(url(server.url("/ok")), 12, {});
    EXPECT_EQ(ok.sha256, hex::encode(Sha256::digest(std::string_view("hello, world"))));
    EXPECT_EQ(ok.length, 12);
    // Reaching the limit exactly is not a cut; cutOff needs at least one byte more.
    EXPECT_FALSE(ok.cutOff);
    EXPECT_EQ(fetcher.fetchDigest(url(server.url("/missing")), 1000, {}).response.statusCode, 404);

    // Past the limit the read stops: the answer stands, the digest covers what was read.
    const auto cut = fetcher.fetchDigest(url(server.url("/ok")), 5, {});
    EXPECT_EQ(cut.response.statusCode, 200);
    EXPECT_TRUE(cut.cutOff);
    EXPECT_EQ(cut.length, 5);
    EXPECT_EQ(cut.sha256, hex::encode(Sha256::digest(std::string_view("hello"))));
}

TEST(CurlFetcher, DownloadReplacesTheDestinationOnlyWithAWholeBody) {
    LoopbackServer server(cannedAnswers);
    CurlFetcher fetcher;
    TemporaryFolder folder;
    const auto destination = folder.path() / "App.zip";
    files::writeAtomically(destination, "old");

    // The body is one byte too long, so bytes may already have arrived when this fails. The old
    // contents must survive, which rules out writing straight into the destination.
    EXPECT_THROW(fetcher.download(url(server.url("/ok")), destination, 11, {}), HTTPFetchError);
    EXPECT_EQ(files::read(destination), "old");
    EXPECT_EQ(fetcher.download(url(server.url("/ok")), destination, 12, {}).statusCode, 200);
    EXPECT_EQ(files::read(destination), "hello, world");
    // A destination folder that does not exist is a file error, distinct from the errors of the
    // transfer, and it is not created on the way.
    EXPECT_THROW(fetcher.download(url(server.url("/ok")), folder.path() / "absent" / "App.zip", 100, {}), FileError);
    EXPECT_THROW(fetcher.download(url(server.url("/slow")), destination, 1000,
                                  [] {
                                      // Builds a token whose stop has already been requested, so
                                      // the download is cancelled without waiting for the stalled
                                      // body.
                                      std::stop_source s;
                                      s.request_stop();
                                      return s.get_token();
                                  }()),
                 CancellationError);
    EXPECT_EQ(files::read(destination), "hello, world");
    // Nothing but the destination is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

/// A TLS server (openssl s_server) with a certificate from a throw-away CA made in a temporary folder.
TEST(CurlHTTP, TLSPeersAreVerifiedAgainstTheGivenAuthoritiesOnly) {
    TemporaryFolder folder;
    const std::string dir = folder.path().string();
    const auto made = fakes::runCommand(
        "cd '" + dir +
        "' && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.pem -days 2 "
        "-subj '/CN=Quillmark Test CA' 2>/dev/null && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key -out server.csr "
        "-subj '/CN=127.0.0.1' 2>/dev/null && "
        "printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile ext.cnf 2>/dev/null && echo made");
    ASSERT_EQ(made.text, "made\n");
    // Port 0 lets the system choose a free one. The server prints the choice on its ACCEPT line,
    // and the address below is built from that.
    fakes::PeerProcess server({"/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", dir + "/server.pem",
                               "-key", dir + "/server.key", "-www"});
    const auto line = server.waitForLine("ACCEPT");
    ASSERT_TRUE(line) << server.seen();
    const Url address = url("https://127.0.0.1:" + std::to_string(fakes::portAfterLastColon(*line)) + "/");

    // Given the CA file, the same server is accepted. This has to work first, or the refusal below
    // might come from a faulty certificate or server.
    CurlFetcher trusting(
        CurlOptions{.certificateAuthorities = folder.path() / "ca.pem", .idleTimeout = std::chrono::seconds(10)});
    EXPECT_EQ(trusting.fetch(address, 1 << 20, {}).response.statusCode, 200);

    // The environment never adds trust: the CA named there is ignored.
    ::setenv("SSL_CERT_FILE", (folder.path() / "ca.pem").c_str(), 1);
    ::setenv("CURL_CA_BUNDLE", (folder.path() / "ca.pem").c_str(), 1);
    // Made after both variables are set, so it would pick them up if it read them at construction
    // or later. With no authority given, the handshake must fail as a TLS error and not as a plain
    // connection error.
    CurlFetcher plain;
    try {
        plain.fetch(address, 1 << 20, {});
        ADD_FAILURE() << "an unknown CA was trusted";
    } catch (const HTTPTransportError& error) {
        EXPECT_EQ(error.kind(), HTTPTransportError::Kind::tls) << error.what();
    }
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("CURL_CA_BUNDLE");
}

} // namespace
} // namespace qm
