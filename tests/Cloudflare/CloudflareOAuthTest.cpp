/*
 * Exercises the browser sign-in from the authorize address to the token, and the revoking of that
 * token. Pure parts such as PKCE challenges, form encoding and token answers are checked directly.
 * The fixture then runs whole sign-ins over real loopback sockets: CloudflareOAuth hands an
 * authorize address to an opener, something acting as the browser requests the redirect address,
 * and the code is exchanged at a local web server. Curl plays the browser in most of these
 * sign-ins, and a headless Chromium does so in the last one when it is installed.
 */
#include "Cloudflare/CloudflareOAuth.hpp"
#include "Cloudflare/CloudflareError.hpp"
#include "Cloudflare/LoopbackListener.hpp"
#include "Diagnostics/Redactor.hpp"
#include "Platform/Text/Text.hpp"

#include "CloudflareTestSupport.hpp"
#include "Platform/Http/CurlHTTPTransport.hpp"
#include "fakes/CommandOutput.hpp"
#include "fakes/LoopbackWebServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

// POSIX leaves it to the program to declare this; posix_spawn needs it to hand the environment on
// to the browser.
extern char** environ;

namespace qm {
namespace {

using namespace cloudflare_test;
using Server = fakes::LoopbackWebServer;

/// The query of an address as name → decoded value.
std::map<std::string, std::string> queryOf(const Url& url) {
    // A name that occurs twice keeps its last value. Empty parts are skipped, so an address
    // without a query gives an empty map.
    std::map<std::string, std::string> out;
    const std::string query = url.query().value_or("");
    for (auto item : text::nonEmptyParts(query, '&')) {
        const auto eq = item.find('=');
        // Expects name=value items with valid percent escapes, as the decoded result is taken
        // without a check.
        out[std::string(item.substr(0, eq))] = *Url::percentDecode(item.substr(eq + 1));
    }
    return out;
}

// Lets any bytes pass through the shell command and the Python literal without quoting: "+/"
// becomes "2b2f".
std::string hexOf(std::string_view s) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: a byte such as 0xc3 in a signed char would be negative, and
    // shifting it would index before the table.
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(CloudflareOAuthPKCE, RFC7636AppendixB) {
    // The verifier and the challenge expected for it are the pair given in that appendix.
    EXPECT_EQ(CloudflareOAuth::challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string token = CloudflareOAuth::randomToken();
        // RFC 7636 allows verifiers of 43 to 128 characters from a small set, so a token of 64
        // from this alphabet can serve as one.
        EXPECT_EQ(token.size(), 64u);
        EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        // A SHA-256 digest has 32 bytes, or 256 bits; at 6 bits a character that makes 43 in
        // base64url without padding.
        EXPECT_EQ(CloudflareOAuth::challenge(token).size(), 43u);
        seen.insert(token);
    }
    // A set drops repeats, so 20 entries mean that no two tokens were equal.
    EXPECT_EQ(seen.size(), 20u);
}

TEST(CloudflareOAuthPKCE, FormEncodingMatchesPythonsQuoting) {
    const std::vector<std::string> values{"a b&c=d", "-._~AZaz09", "http://127.0.0.1:8976/callback", "ü+/%?#",
                                          "workers-r2.write account-api-tokens.write zone.read"};
    for (const auto& v : values) {
        // Python's quote leaves "/" alone by default; passing its own safe list makes it escape
        // that too, and a space becomes %20, not "+".
        const auto py = fakes::runCommand("/usr/bin/python3 -c \"import sys,urllib.parse;sys.stdout.write("
                                          "urllib.parse.quote(bytes.fromhex('" +
                                          hexOf(v) + "'),safe='-._~'))\"");
        ASSERT_EQ(py.exitCode(), 0);
        EXPECT_EQ(CloudflareOAuth::formEncoded({{"v", v}}), "v=" + py.text) << v;
    }
    EXPECT_EQ(CloudflareOAuth::formEncoded({{"a", "1"}, {"b", "x y"}}), "a=1&b=x%20y");
}

TEST(CloudflareOAuthPKCE, TokenAnswers) {
    // A fixed time is passed in, so expiry times can be compared exactly.
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    const CloudflareGrant grant = CloudflareOAuth::grantFromAnswer(200, fixture("oauth-token-success-200.json"), now);
    EXPECT_EQ(grant.accessToken(), "fake-oauth-access-token-0000000000000001");
    EXPECT_EQ(grant.expires(), now + std::chrono::seconds(3600));
    // Without expires_in the grant is taken to last an hour.
    EXPECT_EQ(CloudflareOAuth::grantFromAnswer(200, R"({"access_token":"tok-without-expiry-1"})", now).expires(),
              now + std::chrono::seconds(3600));
    // A fractional lifetime isn't rounded to seconds: 90.5 becomes 90,500 milliseconds.
    EXPECT_EQ(CloudflareOAuth::grantFromAnswer(200, R"({"access_token":"tok-short-life-1","expires_in":90.5})", now)
                  .expires(),
              now + std::chrono::milliseconds(90'500));
    // The message comes from the answer if it has an error to tell, and is otherwise the HTTP
    // status. The last case has a good body but status 201, so 200 is the only status accepted
    // here.
    const struct {
        int status;
        std::string body;
        std::string message;
    } failures[] = {
        {200, "not json", "HTTP 200"},
        {200, R"({"access_token":7})", "HTTP 200"},
        {400, fixture("oauth-token-error-invalid-grant-400.json"),
         "The provided authorization grant (e.g., authorization code, resource owner credentials) or refresh token is "
         "invalid, expired, revoked, does not match the redirection URI used in the authorization request, or was "
         "issued to another client."},
        {400, R"({"error":"invalid_scope"})", "invalid_scope"},
        {201, fixture("oauth-token-success-200.json"), "HTTP 201"},
    };
    for (const auto& f : failures) {
        try {
            CloudflareOAuth::grantFromAnswer(f.status, f.body, now);
            // Reached only if nothing was thrown. It records the failure without throwing, so the
            // loop goes on to the next case.
            ADD_FAILURE() << f.body;
        } catch (const CloudflareError& e) {
            EXPECT_EQ(e, CloudflareError::signInFailed(f.message));
        }
    }
}

/// The token endpoint on loopback, and a "browser" that follows the authorize address to the redirect.
class CloudflareOAuthTest : public ::testing::Test {
protected:
    // The server reads this and the body anew for each token request, so a test can change both
    // between two sign-ins.
    int tokenStatus = 200;
    std::string tokenBody = fixture("oauth-token-success-200.json");
    // Stands in for both the token service and the authorize page. The handler uses the fields
    // above, which are declared first so that they exist before the server starts and outlive it.
    Server server{[this](const Server::Request& r) -> Server::Response {
        if (r.method == "POST" && r.target == "/oauth2/token")
            return {tokenStatus, tokenBody, {{"Content-Type", "application/json"}}};
        if (r.method == "POST" && r.target == "/oauth2/revoke")
            return {200, "", {}};
        if (r.method == "GET" && r.target.starts_with("/oauth2/auth?")) {
            // The authorize page: sends the browser straight back with a code.
            const auto query = queryOf(*Url::parse("http://h" + r.target));
            // Returns the state unchanged, as a sign-in must be able to match the redirect to its
            // own request. The state needs no encoding, since its alphabet is safe in an address.
            return {
                302, "", {{"Location", query.at("redirect_uri") + "?code=browser-code&state=" + query.at("state")}}};
        }
        return {404, "", {}};
    }};
    ManualClock clock;
    LogCapture logs;

    // Port 0 is the socket convention for any free port, which keeps most tests off the fixed one.
    CloudflareOAuth oauth(std::uint16_t port = 0) {
        return CloudflareOAuth("client-id-1", "workers-r2.write account-api-tokens.write zone.read",
                               std::make_shared<CurlHTTPTransport>(), clock, *Url::parse(server.base()), port,
                               logs.log());
    }

    /// An opener that "is the browser": curl requests the given path on the redirect address.
    CloudflareAuthorizing::Opener curlRedirect(std::string queryAfterState, Url* opened = nullptr) {
        // The pointer is used when the opener runs, so the Url it points to must live until then.
        // The query text is copied into the opener.
        return [this, queryAfterState, opened](const Url& url) {
            if (opened)
                *opened = url;
            const auto query = queryOf(url);
            // The state is already in the query, so the text added after it has to begin with "&".
            const std::string target = query.at("redirect_uri") + "?state=" + query.at("state") + queryAfterState;
            // Curl runs on its own thread so that the opener can return and the sign-in can go on
            // to answer the redirect. On a later sign-in, assigning here also waits for the
            // earlier curl, because a future from std::async blocks when it is let go.
            browser_ = std::async(std::launch::async, [target] {
                return fakes::runCommand("curl -sS --max-time 20 '" + target + "'").text;
            });
        };
    }

    // Returns the error so that a test can compare it whole. An unexpected success is recorded as
    // a failure and gives a value that no caller expects; exceptions of other types pass through.
    CloudflareError signInFailure(CloudflareOAuth& o, const CloudflareAuthorizing::Opener& open) {
        try {
            o.signIn(open, {});
        } catch (const CloudflareError& e) {
            return e;
        }
        ADD_FAILURE() << "signed in";
        return CloudflareError::blocked("none");
    }

    // Declared last and so destroyed first: its destructor waits for curl to end while the server
    // and the other members still exist.
    std::future<std::string> browser_;
};

TEST_F(CloudflareOAuthTest, SignsInWithPKCE) {
    Url opened = *Url::parse("http://unset");
    auto o = oauth();
    const CloudflareGrant grant = o.signIn(curlRedirect("&code=the-code", &opened), {});
    // What curl received is the page shown to the user, so the listener answered the browser and
    // didn't just read the code.
    EXPECT_EQ(browser_.get(), LoopbackListener::signedInPage());
    EXPECT_EQ(grant.accessToken(), "fake-oauth-access-token-0000000000000001");
    // Exact equality works because the clock is set by hand and isn't moved during the sign-in.
    EXPECT_EQ(grant.expires(), clock.now() + std::chrono::seconds(3600));

    EXPECT_TRUE(opened.text().starts_with(server.base() + "/oauth2/auth?response_type=code&client_id=client-id-1&"
                                                          "redirect_uri=http%3A%2F%2F127.0.0.1%3A"));
    const auto authorize = queryOf(opened);
    EXPECT_EQ(authorize.at("scope"), "workers-r2.write account-api-tokens.write zone.read");
    EXPECT_EQ(authorize.at("code_challenge_method"), "S256");
    EXPECT_EQ(authorize.at("state").size(), 64u);
    const std::string redirect = authorize.at("redirect_uri");

    // Curl goes straight to the redirect address and skips the authorize page, so the last request
    // the server saw is the token exchange.
    const auto token = server.requests().back();
    EXPECT_EQ(token.header("Content-Type"), "application/x-www-form-urlencoded");
    // A form body is written like a query, so placing it behind a dummy address lets queryOf
    // decode it.
    const auto form = queryOf(*Url::parse("http://h/?" + token.body));
    EXPECT_EQ(form.at("grant_type"), "authorization_code");
    EXPECT_EQ(form.at("code"), "the-code");
    // OAuth requires the same redirect address in both steps, including the port chosen at run
    // time.
    EXPECT_EQ(form.at("redirect_uri"), redirect);
    EXPECT_EQ(form.at("client_id"), "client-id-1");
    // The verifier itself is sent only now; hashing it must give the challenge sent earlier, which
    // is how PKCE ties the two requests together.
    EXPECT_EQ(CloudflareOAuth::challenge(form.at("code_verifier")), authorize.at("code_challenge"));
    EXPECT_TRUE(token.body.starts_with("grant_type=authorization_code&code=the-code&redirect_uri="));
}

TEST_F(CloudflareOAuthTest, ARedirectWithAnErrorEndsTheSignIn) {
    auto o = oauth();
    // The redirect carries a code as well, but an error takes precedence over it, and the
    // description over the short error name.
    EXPECT_EQ(signInFailure(o, curlRedirect("&error=access_denied&error_description=The%20user%20said%20no&code=x")),
              CloudflareError::signInFailed("The user said no"));
    EXPECT_EQ(signInFailure(o, curlRedirect("&error=access_denied")), CloudflareError::signInFailed("access_denied"));
    EXPECT_EQ(signInFailure(o, curlRedirect("&other=1")),
              CloudflareError::signInFailed("Cloudflare's answer had no code in it."));
    // From here the redirect is good and the token endpoint is what refuses, so the failure comes
    // from the second step.
    tokenStatus = 400;
    tokenBody = R"({"error":"invalid_grant"})";
    EXPECT_EQ(signInFailure(o, curlRedirect("&code=c")), CloudflareError::signInFailed("invalid_grant"));
    browser_.get();
}

TEST_F(CloudflareOAuthTest, CancellingTheWaitCancelsTheSignIn) {
    auto o = oauth();
    std::stop_source source;
    // Tells the test that the opener has run. No redirect ever follows, so only the stop request
    // can end the sign-in.
    std::promise<void> opened;
    auto signingIn = std::async(std::launch::async,
                                [&] { return o.signIn([&](const Url&) { opened.set_value(); }, source.get_token()); });
    // Without this wait the stop could come before the address was opened, and the test would no
    // longer cover cancelling the wait for the browser.
    opened.get_future().wait();
    source.request_stop();
    try {
        signingIn.get();
        FAIL();
    } catch (const CloudflareError& e) {
        EXPECT_EQ(e.kind(), CloudflareError::Kind::signInCancelled);
    }
}

/// A port held by another process for as long as this lives.
class HeldPort {
public:
    // Binds to port 0 so that the system picks a free port, reads back which one it was, and forks
    // a child that keeps the socket. The parent then closes its copy, which leaves the child as
    // the only holder.
    HeldPort() {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        pid_ = ::fork();
        if (pid_ == 0) { // the child listens on the port and waits to be ended
            ::listen(fd, 1);
            (void)!::write(ready[1], "x", 1);
            // A loop, since pause returns after a handled signal, and the child must never run on
            // into the rest of the tests.
            while (true)
                ::pause();
        }
        ::close(fd);
        char c;
        // Blocks until the child has called listen; the port is known to be taken once the
        // constructor returns.
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    // Ends the child, which frees the port, and then collects it so that no zombie process stays
    // behind.
    ~HeldPort() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::uint16_t port = 0;

private:
    pid_t pid_ = -1;
};

TEST_F(CloudflareOAuthTest, FallsBackToAnotherPortWhenItsOwnIsHeld) {
    EXPECT_EQ(CloudflareOAuth::loopbackPort, 8976);
    HeldPort held;
    Url opened = *Url::parse("http://unset");
    auto o = oauth(held.port);
    o.signIn(curlRedirect("&code=c", &opened), {});
    browser_.get();
    const std::string redirect = queryOf(opened).at("redirect_uri");
    // The sign-in succeeded although its preferred port was taken, and the browser was sent to the
    // port really in use.
    EXPECT_NE(redirect, "http://127.0.0.1:" + std::to_string(held.port) + "/callback");
    EXPECT_TRUE(redirect.starts_with("http://127.0.0.1:"));
    // The token request has to name the fallback port as well, or it would no longer match the
    // authorize request.
    EXPECT_EQ(queryOf(*Url::parse("http://h/?" + server.requests().back().body)).at("redirect_uri"), redirect);
}

TEST_F(CloudflareOAuthTest, RevokingReportsNothingAndLogsFailures) {
    const CloudflareGrant grant("revoke-test-access-token-1", clock.now());
    oauth().revoke(grant, {});
    EXPECT_EQ(server.requests().back().body, "token=revoke-test-access-token-1&client_id=client-id-1");

    auto offline =
        std::make_shared<ScriptedTransport>([](const HTTPRequest&, const HTTPBody&) -> HTTPTransport::Answer {
            // The message contains the token on purpose, to show that it is redacted before it
            // reaches the log.
            throw Error("no route to host for revoke-test-access-token-1");
        });
    // Neither this call nor the one answered with 503 may throw: a failed revoke shows up in the
    // log alone.
    CloudflareOAuth("id", "s", offline, clock, *Url::parse(server.base()), 0, logs.log()).revoke(grant, {});
    auto failing = std::make_shared<ScriptedTransport>([](const HTTPRequest&, const HTTPBody&) { return answer(503); });
    CloudflareOAuth("id", "s", failing, clock, *Url::parse(server.base()), 0, logs.log()).revoke(grant, {});
    const auto records = logs.records();
    // Three revokes ran but two records exist, so the successful one logged nothing.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "Cloudflare didn't revoke the sign-in");
    EXPECT_EQ(records[0].metadata.at("error"), "no route to host for " + std::string(Redactor::placeholder));
    EXPECT_EQ(records[1].metadata, (std::map<std::string, std::string>{{"status", "503"}}));
}

TEST_F(CloudflareOAuthTest, AHeadlessBrowserCompletesTheSignIn) {
    if (::access("/usr/bin/chromium", X_OK) != 0)
        GTEST_SKIP() << "chromium isn't installed";
    TemporaryFolder profile{"qm-chromium-"};
    // Stays -1 if the browser was never started, and the cleanup at the end then skips it.
    pid_t browser = -1;
    auto open = [&](const Url& url) {
        std::vector<std::string> args{
            "/usr/bin/chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--disable-extensions", "--disable-domain-reliability",
            // Loopback only: every other name fails to resolve, and any other traffic
            // would go to a proxy that isn't there.
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", "--proxy-server=http://127.0.0.1:9",
            "--user-data-dir=" + profile.path().string(), url.text()};
        // Holds pointers into the strings of args, so it is filled once args is complete; adding
        // to args later could move the strings.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ASSERT_EQ(::posix_spawn(&browser, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    };
    // Only a guard against a browser that never arrives; the sign-in itself waits on the redirect.
    std::stop_source guard;
    std::jthread watchdog([&](std::stop_token done) {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        // The predicate is never true, so the wait ends only after 90 seconds or on a stop
        // request. It returns false both times, hence the second check: only a real timeout may
        // cancel the sign-in.
        if (!cv.wait_for(lock, done, std::chrono::seconds(90), [] { return false; }) && !done.stop_requested())
            guard.request_stop();
    });
    auto o = oauth();
    try {
        const CloudflareGrant grant = o.signIn(open, guard.get_token());
        EXPECT_EQ(grant.accessToken(), "fake-oauth-access-token-0000000000000001");
        const auto form = queryOf(*Url::parse("http://h/?" + server.requests().back().body));
        // This code is handed out only by the server's authorize page, so the browser loaded that
        // page and followed its redirect.
        EXPECT_EQ(form.at("code"), "browser-code");
    } catch (const CloudflareError& e) {
        ADD_FAILURE() << e.what();
    }
    // Wakes the watchdog at once, so that it can't act while the browser is being ended.
    watchdog.request_stop();
    if (browser > 0) {
        ::kill(browser, SIGTERM);
        ::waitpid(browser, nullptr, 0);
    }
}

} // namespace
} // namespace qm
