#include "Cloudflare/LoopbackListener.hpp"

#include "fakes/CommandOutput.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <system_error>

namespace qm {
namespace {

using Parameters = LoopbackListener::Parameters;
const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                             "9\r\nConnection: close\r\n\r\nNot found";

TEST(LoopbackListener, RepliesToRequestLines) {
    const std::string page = LoopbackListener::signedInPage();
    const std::string ok =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page.size()) +
        "\r\nConnection: close\r\n\r\n" + page;
    const struct {
        const char* request;
        bool accepted;
    } cases[] = {
        {"GET /callback?code=abc&state=S1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", true},
        {"\r\n\nGET  /callback?state=S1   HTTP/1.1", true},
        {"GET http://127.0.0.1:8976/callback?state=S1 HTTP/1.1\r\n", true},
        {"GET /callback?state=S2&code=abc HTTP/1.1\r\n", false},
        {"GET /callback?code=abc HTTP/1.1\r\n", false},
        {"GET /callback HTTP/1.1\r\n", false},
        {"POST /callback?state=S1 HTTP/1.1\r\n", false},
        {"get /callback?state=S1 HTTP/1.1\r\n", false},
        {"GET /callback/?state=S1 HTTP/1.1\r\n", false},
        {"GET /favicon.ico HTTP/1.1\r\n", false},
        {"GET //evil/callback?state=S1 HTTP/1.1\r\n", false},
        {"GET /call back?state=S1 HTTP/1.1\r\n", false},
        {"GET\r\n/callback?state=S1", false},
        {"", false},
        {"\xff\xfe GET /callback?state=S1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const auto reply = LoopbackListener::reply(c.request, "S1");
        EXPECT_EQ(reply.response, c.accepted ? ok : notFound);
        EXPECT_EQ(reply.accepted.has_value(), c.accepted);
    }
}

TEST(LoopbackListener, ParsesQueryItems) {
    EXPECT_EQ(LoopbackListener::parseRequestLine(
                  "GET /callback?state=s&error=access_denied&error_description=The%20user%20said%20no&flag&"
                  "state=second&=v HTTP/1.1"),
              (Parameters{{"state", "s"},
                          {"error", "access_denied"},
                          {"error_description", "The user said no"},
                          {"flag", ""},
                          {"", "v"}}));
    EXPECT_EQ(LoopbackListener::parseRequestLine("GET /callback HTTP/1.1"), Parameters{});
    EXPECT_EQ(LoopbackListener::parseRequestLine("GET /callback?a=%ZZ"), std::nullopt); // not an address
    EXPECT_EQ(LoopbackListener::parseRequestLine("GET /%63allback?a=1"), (Parameters{{"a", "1"}}));
    EXPECT_EQ(LoopbackListener::parseRequestLine("GET"), std::nullopt);
}

/// curl's view of one request: the head and body it got, and its exit code.
struct CurlAnswer {
    int exitCode = -1;
    std::string head;
    std::string body;
};

CurlAnswer curl(std::uint16_t port, const std::string& pathAndQuery, const std::string& options = "") {
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + pathAndQuery;
    const auto out = fakes::runCommand("curl -sS --max-time 20 -D - " + options + " '" + url + "'");
    CurlAnswer a{out.exitCode(), {}, {}};
    const auto split = out.text.find("\r\n\r\n");
    if (split != std::string::npos) {
        a.head = out.text.substr(0, split + 4);
        a.body = out.text.substr(split + 4);
    }
    return a;
}

TEST(LoopbackListener, ServesCurlAndReturnsTheFirstGoodRedirect) {
    auto listener = LoopbackListener::bind(0, "the-state");
    const std::uint16_t port = listener->port();
    ASSERT_NE(port, 0);

    auto refused = curl(port, "/callback?code=x&state=wrong");
    EXPECT_EQ(refused.exitCode, 0);
    EXPECT_EQ(refused.head, "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\n"
                            "Content-Length: 9\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(refused.body, "Not found");
    for (const char* path : {"/callback/?code=x&state=the-state", "/favicon.ico"})
        EXPECT_EQ(curl(port, path).body, "Not found") << path;
    EXPECT_EQ(curl(port, "/callback?code=x&state=the-state", "-X POST").body, "Not found");

    const auto good = curl(port, "/callback?code=first&state=the-state");
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_EQ(good.head, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                             std::to_string(LoopbackListener::signedInPage().size()) + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(good.body, LoopbackListener::signedInPage());
    // A second good redirect gets the page too, but the answer stays the first.
    EXPECT_EQ(curl(port, "/callback?code=second&state=the-state").body, LoopbackListener::signedInPage());
    EXPECT_EQ(listener->waitForAnswer({}), (Parameters{{"code", "first"}, {"state", "the-state"}}));
}

TEST(LoopbackListener, CancellingTheWaitEndsItWithoutAnAnswer) {
    auto listener = LoopbackListener::bind(0, "s");
    std::stop_source source;
    auto waiting = std::async(std::launch::async, [&] { return listener->waitForAnswer(source.get_token()); });
    source.request_stop();
    EXPECT_EQ(waiting.get(), std::nullopt);
    // A good redirect afterwards still gets the page but changes nothing.
    EXPECT_EQ(curl(listener->port(), "/callback?state=s").body, LoopbackListener::signedInPage());
    EXPECT_EQ(listener->waitForAnswer({}), std::nullopt);
    listener->finish(Parameters{{"code", "late"}});
    EXPECT_EQ(listener->waitForAnswer({}), std::nullopt);
}

TEST(LoopbackListener, AnIdleConnectionHoldsUpNoOther) {
    auto listener = LoopbackListener::bind(0, "s");
    // A browser's speculative connection that never sends a byte.
    const int idle = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener->port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(curl(listener->port(), "/callback?state=s&code=c").body, LoopbackListener::signedInPage());
    EXPECT_EQ(listener->waitForAnswer({}), (Parameters{{"code", "c"}, {"state", "s"}}));
    listener->stop();
    ::close(idle);
}

TEST(LoopbackListener, BindsLoopbackOnlyAndRefusesAHeldPort) {
    auto listener = LoopbackListener::bind(0, "s");
    const std::string port = std::to_string(listener->port());
    const auto sockets = fakes::runCommand("ss -Hltn 'sport = :" + port + "'");
    ASSERT_EQ(sockets.exitCode(), 0);
    EXPECT_NE(sockets.text.find("127.0.0.1:" + port), std::string::npos) << sockets.text;
    EXPECT_EQ(sockets.text.find("0.0.0.0:" + port), std::string::npos) << sockets.text;
    EXPECT_EQ(sockets.text.find("*:" + port), std::string::npos) << sockets.text;
    EXPECT_THROW(LoopbackListener::bind(listener->port(), "t"), std::system_error);
    // Once stopped, the same port binds again at once (no TIME_WAIT hold-up).
    EXPECT_EQ(curl(listener->port(), "/callback?state=s").body, LoopbackListener::signedInPage());
    const std::uint16_t held = listener->port();
    listener.reset();
    EXPECT_NO_THROW(LoopbackListener::bind(held, "u"));
}

} // namespace
} // namespace qm
