// The set-up session over the live clients: the browser sign-in and Cloudflare's API answered on loopback from the
// reference answers, with curl playing the browser on the sign-in's loopback listener.
#include "CloudflareSessionFixtures.hpp"

#include "Cloudflare/CloudflareOAuth.hpp"
#include "Cloudflare/LiveCloudflareClient.hpp"
#include "Cloudflare/LoopbackListener.hpp"
#include "Cloudflare/SimulatedWeb.hpp"
#include "Hosting/SimulatedR2.hpp"
#include "Platform/Http/CurlHTTPTransport.hpp"
#include "Platform/Text/Text.hpp"
#include "fakes/CommandOutput.hpp"
#include "fakes/LoopbackWebServer.hpp"

#include <gtest/gtest.h>

#include <future>
#include <map>

namespace qm::testing {
namespace {

using Server = fakes::LoopbackWebServer;

const std::string accountID = "0123456789abcdef0123456789abcdef";
const std::string api = "/client/v4";
const std::string buckets = api + "/accounts/" + accountID + "/r2/buckets";

std::string cloudflareFixture(const std::string& name) {
    return files::read(std::filesystem::path(QM_SOURCE_DIR) / "tests" / "Cloudflare" / "fixtures" / name);
}

std::string queryValue(const std::string& target, const std::string& name) {
    const auto url = Url::parse("http://h" + target);
    // Named: the parts are views into it, and a temporary would be gone before the loop reads them.
    const std::string query = url->query().value_or("");
    for (auto item : text::nonEmptyParts(query, '&')) {
        if (item.substr(0, item.find('=')) == name)
            return *Url::percentDecode(item.substr(item.find('=') + 1));
    }
    return {};
}

/// A grant at once, without a browser: for the cases about the API's answers.
class ImmediateAuthorizer final : public CloudflareAuthorizing {
public:
    explicit ImmediateAuthorizer(Clock& clock) : clock_(&clock) {}
    CloudflareGrant signIn(const Opener&, std::stop_token) override {
        return CloudflareGrant("fixture-session-grant-0001", clock_->now() + std::chrono::hours(1));
    }
    void revoke(const CloudflareGrant&, std::stop_token) override {}

private:
    Clock* clock_;
};

class CloudflareSessionLiveTest : public CloudflareSessionTest {
protected:
    struct LogCaptureFolder {
        TemporaryFolder folder{"qm-cf-live-log-"};
        fakes::SilentSystemLog systemLog;
        DiagnosticFile file;
        LogCaptureFolder() { file.configure(folder.path()); }
        DiagnosticLog log() { return DiagnosticLog("cloudflare", systemLog, file); }
    };

    /// Answers by "METHOD target"; every bucket but the first lists no custom domain.
    std::map<std::string, Server::Response> routes{
        {"GET " + api + "/accounts?per_page=50", {200, cloudflareFixture("accounts-list-200.json"), {}}},
        {"GET " + api + "/zones?per_page=50&page=1", {200, cloudflareFixture("zones-list-page1-200.json"), {}}},
        {"GET " + api + "/zones?per_page=50&page=2", {200, cloudflareFixture("zones-list-page2-200.json"), {}}},
        {"GET " + buckets + "?per_page=1000", {200, cloudflareFixture("r2-buckets-list-page1-200.json"), {}}},
        {"GET " + buckets +
             "?per_page=1000&cursor=1-JTdCJTIydiUyMiUzQTElMkMlMjJzdGFydEFmdGVyJTIyJTNBJTIyZmFrZS1hcHAtcm" +
             "VsZWFzZXMtMDMlMjIlN0Q%3D",
         {200, cloudflareFixture("r2-buckets-list-page2-200.json"), {}}},
        {"GET " + buckets + "/fake-app-releases-01/domains/custom",
         {200, cloudflareFixture("r2-custom-domains-list-200.json"), {}}},
        {"GET " + api + "/accounts/" + accountID + "/tokens/permission_groups",
         {200, cloudflareFixture("account-token-permission-groups-200.json"), {}}},
        {"POST " + api + "/accounts/" + accountID + "/tokens",
         {200, cloudflareFixture("account-token-create-200.json"), {}}},
        {"DELETE " + api + "/accounts/" + accountID + "/tokens/ffffffffffffffffffffffffffff0001",
         {200, cloudflareFixture("account-token-delete-200.json"), {}}},
        {"POST /oauth2/token", {200, cloudflareFixture("oauth-token-success-200.json"), {}}},
        {"POST /oauth2/revoke", {503, "", {}}},
    };
    Server server{[this](const Server::Request& r) -> Server::Response {
        if (r.method == "GET" && r.target.starts_with("/oauth2/auth?"))
            // The sign-in page: the user allows, and the browser goes back to the loopback listener.
            return {302,
                    "",
                    {{"Location", queryValue(r.target, "redirect_uri") +
                                      "?code=browser-code&state=" + queryValue(r.target, "state")}}};
        const auto it = routes.find(r.method + " " + r.target);
        if (it != routes.end())
            return it->second;
        if (r.method == "GET" && r.target.ends_with("/domains/custom"))
            return {200, R"({"success":true,"errors":[],"messages":[],"result":{"domains":[]}})", {}};
        return {404, cloudflareFixture("err-404-no-route.json"), {}};
    }};
    TemporaryFolder storageFolder{"qm-cf-live-r2-"};
    LogCaptureFolder logs;

    /// The set-up driver of the live wiring, pointed at the loopback server; the key it makes is checked against
    /// a bucket folder, and the web knows no address.
    CloudflareSetup liveSetup(const CloudflareGrant& grant) {
        CloudflareSetup setup;
        setup.host = std::make_shared<LiveCloudflareClient>(
            grant, std::make_shared<CurlHTTPTransport>(), *Url::parse(server.base() + api),
            [clock = h.clock] { return clock->now(); }, logs.log());
        setup.storage = [this](const R2UploadSettings&, const R2Credentials&) -> std::shared_ptr<const R2Host> {
            return std::make_shared<SimulatedR2>(storageFolder.path(), Clock::Duration::zero(), h.clock);
        };
        setup.web = CloudflareSetup::Web::of(
            std::make_shared<SimulatedWeb>(SimulatedCloudflare(storageFolder.path() / "web", {}, *h.clock)));
        setup.clock = h.clock.get();
        return setup;
    }

    CloudflareSetupSession::Options liveOptions(std::shared_ptr<CloudflareAuthorizing> authorizing) {
        auto o = options();
        o.authorizing = std::move(authorizing);
        o.makeSetup = [this](const CloudflareGrant& grant) { return liveSetup(grant); };
        return o;
    }
};

TEST_F(CloudflareSessionLiveTest, SignsInWithTheBrowserAndTakesTheBucketThatServesTheAddress) {
    std::filesystem::create_directories(storageFolder.path() / "fake-app-releases-01");
    auto oauth = std::make_shared<CloudflareOAuth>("client-id-1", std::string(cloudflareScopes),
                                                   std::make_shared<CurlHTTPTransport>(), *h.clock,
                                                   *Url::parse(server.base()), 0, logs.log());
    std::vector<std::future<fakes::CommandOutput>> browsers;
    auto o = liveOptions(oauth);
    // The browser: curl opens the sign-in page and follows it back to the loopback listener.
    o.openInBrowser = [&](const Url& url) {
        opened.push_back(url);
        browsers.push_back(std::async(
            std::launch::async, [url] { return fakes::runCommand("curl -sS -L --max-time 20 '" + url.text() + "'"); }));
    };
    auto s = session(std::move(o));
    s->domain = "updates.fake-release-01.example";
    PhaseRecorder recorder(s);

    s->begin();
    ASSERT_TRUE(settleAt(s, PhaseCase::chooseAccount));
    ASSERT_EQ(opened.size(), 1u) << "the browser opened on the main thread";
    EXPECT_TRUE(opened[0].text().starts_with(server.base() + "/oauth2/auth?response_type=code&client_id=client-id-1"));
    EXPECT_EQ(browsers[0].get().text, LoopbackListener::signedInPage());
    EXPECT_EQ(s->phase.get().accounts().size(), 2u);

    s->account = accountID;
    s->signIn();
    ASSERT_TRUE(settleAt(s, PhaseCase::finished));
    EXPECT_EQ(recorder.kinds(),
              (std::vector<PhaseCase>{PhaseCase::signingIn, PhaseCase::chooseAccount, PhaseCase::checking,
                                      PhaseCase::planning, PhaseCase::working, PhaseCase::finished}));
    const auto result = s->phase.get().result();
    EXPECT_EQ(result.outcome, CloudflareHostingResult::Outcome::found());
    EXPECT_EQ(result.settings.bucket, "fake-app-releases-01");
    EXPECT_EQ(result.settings.keyID, "ffffffffffffffffffffffffffff0001");
    EXPECT_EQ(result.folder.text(), "https://updates.fake-release-01.example/pebble/");
    for (const auto& r : server.requests()) {
        if (r.target.starts_with(api)) {
            EXPECT_EQ(r.header("Authorization"), "Bearer fake-oauth-access-token-0000000000000001") << r.target;
        }
    }

    // Dropped: the key goes, then the sign-in, whose refused revocation is logged without its token.
    auto claim = s->makeClaim();
    ASSERT_NE(claim, nullptr);
    claim->discard();
    runOut();
    const auto sent = server.requests();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2].method + " " + sent[sent.size() - 2].target,
              "DELETE " + api + "/accounts/" + accountID + "/tokens/ffffffffffffffffffffffffffff0001");
    EXPECT_EQ(sent.back().target, "/oauth2/revoke");
    EXPECT_EQ(sent.back().body, "token=fake-oauth-access-token-0000000000000001&client_id=client-id-1");
    const std::string logged = files::read(logs.folder.path() / DiagnosticFile::fileName);
    EXPECT_NE(logged.find("Cloudflare didn't revoke the sign-in"), std::string::npos);
    EXPECT_EQ(logged.find("fake-oauth-access-token-0000000000000001"), std::string::npos);
}

TEST_F(CloudflareSessionLiveTest, ANewSignInGivesTheOneItReplacesBack) {
    auto oauth = std::make_shared<CloudflareOAuth>("client-id-1", std::string(cloudflareScopes),
                                                   std::make_shared<CurlHTTPTransport>(), *h.clock,
                                                   *Url::parse(server.base()), 0, logs.log());
    std::vector<std::future<fakes::CommandOutput>> browsers;
    auto o = liveOptions(oauth);
    o.openInBrowser = [&](const Url& url) {
        browsers.push_back(std::async(
            std::launch::async, [url] { return fakes::runCommand("curl -sS -L --max-time 20 '" + url.text() + "'"); }));
    };
    auto s = session(std::move(o));
    s->domain = "updates.fake-release-01.example";
    s->begin();
    ASSERT_TRUE(settleAt(s, PhaseCase::chooseAccount));
    const auto revokes = [&] {
        const auto sent = server.requests();
        return std::count_if(sent.begin(), sent.end(), [](const auto& r) { return r.target == "/oauth2/revoke"; });
    };
    EXPECT_EQ(revokes(), 0);

    s->begin(); // "Sign In Again"
    ASSERT_TRUE(settle([&] { return browsers.size() == 2 && s->phase.get().kind == PhaseCase::chooseAccount; }));
    runOut();
    EXPECT_EQ(revokes(), 1) << "the first sign-in is handed back";
    for (auto& b : browsers)
        b.get();
    const std::string logged = files::read(logs.folder.path() / DiagnosticFile::fileName);
    EXPECT_NE(logged.find("Cloudflare didn't revoke the sign-in"), std::string::npos) << "Cloudflare answered 503";
    EXPECT_EQ(logged.find("fake-oauth-access-token-0000000000000001"), std::string::npos);
}

/// Each of Cloudflare's refusals, at the request that gets it, and the phase the guide then shows.
TEST_F(CloudflareSessionLiveTest, EachRefusalOfTheAPIBecomesItsPhase) {
    struct Case {
        std::string name;
        std::string domain;
        std::string request; ///< "METHOD target" that fails
        int status;
        std::string fixture;
        Phase expected;
        bool accept = false; ///< the failure comes after "Make Bucket"
    };
    const std::string tokens = api + "/accounts/" + accountID + "/tokens";
    const std::string one = "updates.fake-release-01.example"; // a bucket serves it
    const std::string two = "updates.fake-release-02.example"; // nothing serves it
    const std::vector<Case> cases{
        {"accounts: expired sign-in", one, "GET " + api + "/accounts?per_page=50", 401, "err-401-authentication.json",
         Phase::signInExpired()},
        {"accounts: not allowed", one, "GET " + api + "/accounts?per_page=50", 403, "err-403-not-authorized.json",
         Phase::failed("Cloudflare refused: Unauthorized to access requested resource")},
        {"accounts: unreadable", one, "GET " + api + "/accounts?per_page=50", 200, "made-up-200-wrong-type.json",
         Phase::failed("Cloudflare's list of accounts couldn't be read.")},
        {"zones: rate limited", one, "GET " + api + "/zones?per_page=50&page=1", 429, "err-429-rate-limited.json",
         Phase::failed("Cloudflare answered 429: Please wait and consider throttling your request speed")},
        {"zones: second page gone", one, "GET " + api + "/zones?per_page=50&page=2", 404, "err-404-no-route.json",
         Phase::failed("Cloudflare answered 404: No route for the URI")},
        {"buckets: R2 off", one, "GET " + buckets + "?per_page=1000", 403, "r2-bucket-create-not-enabled-403.json",
         Phase::r2Off()},
        {"buckets: unreadable", one, "GET " + buckets + "?per_page=1000", 200, "made-up-200-wrong-type.json",
         Phase::failed("Cloudflare's list of buckets couldn't be read.")},
        {"domains: bucket gone", one, "GET " + buckets + "/fake-app-releases-01/domains/custom", 404,
         "r2-bucket-not-found-404.json",
         Phase::failed("Cloudflare answered 404: The specified bucket does not exist.")},
        {"token: not allowed", one, "POST " + tokens, 403, "err-403-not-authorized.json",
         Phase::failed("Cloudflare refused: Unauthorized to access requested resource")},
        {"make: bad bucket name", two, "POST " + buckets, 400, "r2-bucket-create-invalid-name-400.json",
         Phase::failed("Cloudflare answered 400: The specified bucket name is not valid."), true},
        {"make: R2 off", two, "POST " + buckets, 403, "r2-bucket-create-not-enabled-403.json", Phase::r2Off(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto kept = routes[c.request];
        routes[c.request] = {c.status, cloudflareFixture(c.fixture), {}};
        std::filesystem::create_directories(storageFolder.path() / "fake-app-releases-01");
        auto s = session(liveOptions(std::make_shared<ImmediateAuthorizer>(*h.clock)));
        s->account = accountID;
        s->domain = c.domain;
        s->begin();
        if (c.accept) {
            ASSERT_TRUE(settleAt(s, PhaseCase::offerMake));
            EXPECT_EQ(s->phase.get(), Phase::offerMake("updates-fake-release-02-example"));
            s->acceptOffer();
        }
        ASSERT_TRUE(settle([&] { return s->phase.get() == c.expected && backgroundWorkInFlight() == 0; }))
            << static_cast<int>(s->phase.get().kind);
        EXPECT_TRUE(s->hasGrant());
        s->end();
        runOut();
        routes[c.request] = kept;
    }
}

TEST_F(CloudflareSessionLiveTest, APendingOrMissingZoneOfTheAnswersIsWaitedFor) {
    struct Case {
        std::string domain;
        PhaseCase expected;
    };
    for (const auto& c : std::vector<Case>{{"updates.fake-release-50.example", PhaseCase::waitingForNameservers},
                                           {"updates.fake-release-49.example", PhaseCase::noZone},
                                           {"updates.nowhere.example", PhaseCase::noZone}}) {
        SCOPED_TRACE(c.domain);
        auto s = session(liveOptions(std::make_shared<ImmediateAuthorizer>(*h.clock)));
        s->account = accountID;
        s->domain = c.domain;
        s->begin();
        ASSERT_TRUE(settleAt(s, c.expected));
        if (c.expected == PhaseCase::waitingForNameservers) {
            const CloudflareZone zone = s->phase.get().zone();
            EXPECT_EQ(zone.name, "fake-release-50.example");
            EXPECT_FALSE(zone.nameServers.empty());
        }
        s->end();
        runOut();
    }
}

} // namespace
} // namespace qm::testing
