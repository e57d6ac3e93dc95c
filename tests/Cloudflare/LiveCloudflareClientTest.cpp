#include "Cloudflare/LiveCloudflareClient.hpp"

#include "CloudflareTestSupport.hpp"
#include "Platform/Http/CurlHTTPTransport.hpp"
#include "fakes/CommandOutput.hpp"
#include "fakes/LoopbackWebServer.hpp"

#include <gtest/gtest.h>

#include <map>

namespace qm {
namespace {

using namespace cloudflare_test;
using Server = fakes::LoopbackWebServer;

constexpr auto start = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
const std::string account = "0123456789abcdef0123456789abcdef";

/// A client of the real libcurl transport against a loopback server that answers by method and target.
class LiveCloudflareClientTest : public ::testing::Test {
protected:
    std::map<std::string, Server::Response> routes; // "GET /client/v4/accounts?per_page=50" → answer
    Server server{[this](const Server::Request& r) {
        const auto it = routes.find(r.method + " " + r.target);
        return it != routes.end() ? it->second : Server::Response{404, fixture("err-404-no-route.json"), {}};
    }};
    LogCapture logs;
    std::chrono::system_clock::time_point now = start;

    LiveCloudflareClient client(std::chrono::seconds lifetime = std::chrono::seconds(3600)) {
        return LiveCloudflareClient(
            CloudflareGrant("client-test-access-token-1", start + lifetime), std::make_shared<CurlHTTPTransport>(),
            *Url::parse(server.base() + "/client/v4"), [this] { return now; }, logs.log());
    }

    void route(const std::string& key, int status, const std::string& fixtureName) {
        routes[key] = {status, fixtureName.empty() ? std::string() : fixture(fixtureName), {}};
    }

    CloudflareError failure(auto&& call) {
        try {
            call();
        } catch (const CloudflareError& e) {
            return e;
        }
        ADD_FAILURE() << "no CloudflareError";
        return CloudflareError::blocked("none");
    }
};

TEST_F(LiveCloudflareClientTest, ListsAccountsWithTheBearerToken) {
    route("GET /client/v4/accounts?per_page=50", 200, "accounts-list-200.json");
    EXPECT_EQ(client().listAccounts({}),
              (std::vector<CloudflareAccount>{{account, "Fake Release Team"},
                                              {"fedcba9876543210fedcba9876543210", "Fake Enterprise Org Account"}}));
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer client-test-access-token-1");
    EXPECT_EQ(sent[0].header("Content-Type"), std::nullopt);
}

TEST_F(LiveCloudflareClientTest, AnAnswerFarLargerThanAnyOfCloudflaresIsRefused) {
    routes["GET /client/v4/zones?per_page=50&page=1"] = {
        200, R"({"result":[],"padding":")" + std::string(8 << 20, 'x') + R"("})", {}};
    EXPECT_EQ(failure([&] { client().listZones({}); }),
              CloudflareError::network("The response is larger than expected."));
}

TEST_F(LiveCloudflareClientTest, ListsZonesPageByPage) {
    route("GET /client/v4/zones?per_page=50&page=1", 200, "zones-list-page1-200.json");
    route("GET /client/v4/zones?per_page=50&page=2", 200, "zones-list-page2-200.json");
    const auto zones = client().listZones({});
    ASSERT_EQ(zones.size(), 53u);
    EXPECT_EQ(zones.front().name, "fake-release-01.example");
    EXPECT_TRUE(zones.front().isActive);
    EXPECT_EQ(zones.front().accountID, account);
    EXPECT_FALSE(zones.front().nameServers.empty());
    EXPECT_EQ(std::count_if(zones.begin(), zones.end(), [](const auto& z) { return !z.isActive; }), 5);
    EXPECT_EQ(zones.back().name, "fake-release-53.example");
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(LiveCloudflareClientTest, ZonePagingGoesToTheLastPageTheAnswerNamesAndNeverOnForever) {
    // A zone without name servers or account id.
    const auto zone = [](int n) {
        return R"({"id":"z)" + std::to_string(n) + R"(","name":"a)" + std::to_string(n) +
               R"(.example","status":"pending","account":{"name":"x"}})";
    };
    const auto page = [](const std::string& result, std::optional<int> totalPages) {
        return R"({"result":)" + result +
               (totalPages ? R"(,"result_info":{"total_pages":)" + std::to_string(*totalPages) + "}}" : "}");
    };
    const std::string incomplete = CloudflareError::unreadableResponse("Cloudflare's list of domains").what();
    struct Case {
        std::string what;
        std::function<std::string(int)> answer; // the body of page n
        std::size_t zones;
        std::size_t requests;
        std::string error;
    };
    const std::vector<Case> table{
        {"three pages, the last one null", [&](int n) { return page(n == 3 ? "null" : "[" + zone(n) + "]", 3); }, 2, 3,
         ""},
        {"no result_info", [&](int n) { return page("[" + zone(n) + "]", std::nullopt); }, 1, 1, ""},
        {"an account with more than 2,500 zones", [&](int n) { return page("[" + zone(n) + "]", 60); }, 60, 60, ""},
        {"an empty page ends the list early", [&](int n) { return page(n < 3 ? "[" + zone(n) + "]" : "[]", 9); }, 2, 3,
         ""},
        {"a server that ignores the page number", [&](int) { return page("[" + zone(1) + "]", 3); }, 0, 2, incomplete},
        {"a server that keeps raising total_pages", [&](int n) { return page("[" + zone(n) + "]", n + 1); }, 0,
         LiveCloudflareClient::maximumZonePages, incomplete},
    };
    for (const auto& row : table) {
        routes.clear();
        for (int n = 1; n <= LiveCloudflareClient::maximumZonePages + 1; ++n)
            routes["GET /client/v4/zones?per_page=50&page=" + std::to_string(n)] = {200, row.answer(n), {}};
        const std::size_t before = server.requests().size();
        std::string error;
        std::vector<CloudflareZone> zones;
        try {
            zones = client().listZones({});
        } catch (const CloudflareError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, row.error) << row.what;
        EXPECT_EQ(zones.size(), row.zones) << row.what;
        EXPECT_EQ(server.requests().size() - before, row.requests) << row.what;
        if (!zones.empty()) {
            EXPECT_EQ(zones.front(), (CloudflareZone{"z1", "a1.example", false, {}, std::nullopt})) << row.what;
        }
    }
}

TEST_F(LiveCloudflareClientTest, ListsBucketsByCursor) {
    const std::string path = "GET /client/v4/accounts/" + account + "/r2/buckets?per_page=1000";
    route(path, 200, "r2-buckets-list-page1-200.json");
    // The cursor holds "=": it goes escaped.
    route(path + "&cursor=1-JTdCJTIydiUyMiUzQTElMkMlMjJzdGFydEFmdGVyJTIyJTNBJTIyZmFrZS1hcHAtcmVsZWFzZXMtMDMlMjIlN0Q%3D",
          200, "r2-buckets-list-page2-200.json");
    EXPECT_EQ(client().listBuckets(account, {}),
              (std::vector<std::string>{"fake-app-releases-01", "fake-app-releases-02", "fake-app-releases-03",
                                        "fake-app-symbols"}));
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(LiveCloudflareClientTest, BucketListingStopsOnARepeatedOrEmptyCursorAndAfterFiftyPages) {
    const std::string path = "GET /client/v4/accounts/a%2Fb%20c/r2/buckets?per_page=1000";
    routes[path] = {200, R"({"result":{"buckets":[{"name":"one"}]},"result_info":{"cursor":"c+d="}})", {}};
    routes[path + "&cursor=c%2Bd%3D"] = {
        200, R"({"result":{"buckets":[{"name":"two"}]},"result_info":{"cursor":"c+d="}})", {}};
    EXPECT_EQ(client().listBuckets("a/b c", {}), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(server.requests().size(), 2u);

    routes[path + "&cursor=c%2Bd%3D"] = {200, R"({"result":{"buckets":[]},"result_info":{"cursor":""}})", {}};
    EXPECT_EQ(client().listBuckets("a/b c", {}), (std::vector<std::string>{"one"}));

    int calls = 0;
    Server endless([&](const Server::Request&) {
        ++calls;
        return Server::Response{
            200, R"({"result":{"buckets":[]},"result_info":{"cursor":"n)" + std::to_string(calls) + "\"}}", {}};
    });
    LiveCloudflareClient c(
        CloudflareGrant("client-test-access-token-1", start + std::chrono::hours(1)),
        std::make_shared<CurlHTTPTransport>(), *Url::parse(endless.base() + "/client/v4"), [this] { return now; },
        logs.log());
    c.listBuckets(account, {});
    EXPECT_EQ(calls, 50);
}

TEST_F(LiveCloudflareClientTest, AnswersOfTheWrongTypeAreUnreadable) {
    route("GET /client/v4/accounts/" + account + "/r2/buckets?per_page=1000", 200, "made-up-200-wrong-type.json");
    EXPECT_EQ(failure([&] { client().listBuckets(account, {}); }),
              CloudflareError::unreadableResponse("Cloudflare's list of buckets"));
    routes["GET /client/v4/accounts?per_page=50"] = {200, R"({"result":[{"id":"x"}]})", {}};
    EXPECT_EQ(failure([&] { client().listAccounts({}); }),
              CloudflareError::unreadableResponse("Cloudflare's list of accounts"));
    routes["GET /client/v4/zones?per_page=50&page=1"] = {200, "<html>", {}};
    EXPECT_EQ(failure([&] { client().listZones({}); }),
              CloudflareError::unreadableResponse("Cloudflare's list of domains"));
    routes["GET /client/v4/accounts/" + account + "/r2/buckets/b/domains/custom"] = {
        200, R"({"result":{"domains":{}}})", {}};
    EXPECT_EQ(failure([&] { client().listBucketDomains("b", account, {}); }),
              CloudflareError::unreadableResponse("The domains of b"));
}

TEST_F(LiveCloudflareClientTest, MakesBuckets) {
    const std::string key = "POST /client/v4/accounts/" + account + "/r2/buckets";
    for (auto [status, name] :
         {std::pair{200, "r2-bucket-create-200.json"}, {409, "r2-bucket-create-conflict-409.json"}}) {
        route(key, status, name);
        EXPECT_NO_THROW(client().makeBucket("fake-app-releases", account, {})) << name;
    }
    routes[key] = {400, R"({"errors":[{"code":10004,"message":"exists"}]})", {}};
    EXPECT_NO_THROW(client().makeBucket("fake-app-releases", account, {}));
    route(key, 400, "r2-bucket-create-invalid-name-400.json");
    EXPECT_EQ(failure([&] { client().makeBucket("_", account, {}); }),
              CloudflareError::service(400, "The specified bucket name is not valid."));
    route(key, 403, "r2-bucket-create-not-enabled-403.json");
    EXPECT_EQ(failure([&] { client().makeBucket("b", account, {}); }), CloudflareError::r2Off());

    const auto sent = server.requests().back();
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(json::parse(sent.body), json::Json({{"name", "b"}}));
}

TEST_F(LiveCloudflareClientTest, ReadsAndAttachesCustomDomains) {
    const std::string base = "/client/v4/accounts/" + account + "/r2/buckets/fake-app-releases/domains/custom";
    routes["GET " + base] = {200, fixture("r2-custom-domains-list-200.json"), {}};
    EXPECT_EQ(client().listBucketDomains("fake-app-releases", account, {}),
              std::vector<std::string>{"updates.fake-release-01.example"});
    routes["GET " + base] = {
        200, R"({"result":{"domains":[{"domain":"DL.Example.ORG"},{"domain":"x.org","enabled":false}]}})", {}};
    EXPECT_EQ(client().listBucketDomains("fake-app-releases", account, {}), std::vector<std::string>{"dl.example.org"});

    route("GET " + base + "/updates.fake-release-01.example", 200, "r2-custom-domain-get-200.json");
    EXPECT_TRUE(client().isDomainAttached("updates.fake-release-01.example", "fake-app-releases", account, {}));
    routes["GET " + base + "/ok.example"] = {200, "not even json", {}};
    EXPECT_TRUE(client().isDomainAttached("ok.example", "fake-app-releases", account, {}));
    route("GET " + base + "/gone.example", 404, "r2-bucket-not-found-404.json");
    EXPECT_FALSE(client().isDomainAttached("gone.example", "fake-app-releases", account, {}));
    routes["GET " + base + "/broken.example"] = {500, "", {}};
    EXPECT_FALSE(client().isDomainAttached("broken.example", "fake-app-releases", account, {}));
    route("GET " + base + "/auth.example", 401, "err-401-authentication.json");
    EXPECT_EQ(failure([&] { client().isDomainAttached("auth.example", "fake-app-releases", account, {}); }),
              CloudflareError::signInExpired());

    route("POST " + base, 200, "r2-custom-domain-attach-200.json");
    client().attachDomain("dl.example.org", "zone-1", "fake-app-releases", account, {});
    EXPECT_EQ(json::parse(server.requests().back().body),
              json::Json({{"domain", "dl.example.org"}, {"zoneId", "zone-1"}, {"enabled", true}}));
    route("POST " + base, 403, "err-403-not-authorized.json");
    EXPECT_EQ(failure([&] { client().attachDomain("dl.example.org", "z", "fake-app-releases", account, {}); }),
              CloudflareError::refused("Unauthorized to access requested resource"));
}

TEST_F(LiveCloudflareClientTest, MakesAnUploadKeyForOneBucket) {
    const std::string tokens = "/client/v4/accounts/" + account + "/tokens";
    route("GET " + tokens + "/permission_groups", 200, "account-token-permission-groups-200.json");
    route("POST " + tokens, 200, "account-token-create-200.json");
    const CloudflareKey key = client().makeUploadKey("Quillmark Fake App", "fake-app-releases", account, {});
    EXPECT_EQ(key.id(), "ffffffffffffffffffffffffffff0001");
    EXPECT_EQ(key.value(), "fake-token-cfat-r2-upload-0000000000000000");
    EXPECT_EQ(json::parse(server.requests().back().body),
              json::parse(R"({"name":"Quillmark Fake App","policies":[{"effect":"allow","resources":{
                  "com.cloudflare.edge.r2.bucket.0123456789abcdef0123456789abcdef_default_fake-app-releases":"*"},
                  "permission_groups":[{"id":"dddddddddddddddddddddddddddd0001"}]}]})"));

    // A name that isn't UTF-8 still makes a request.
    client().makeUploadKey("Quillmark \xff", "fake-app-releases", account, {});
    EXPECT_EQ(json::parse(server.requests().back().body)["name"], "Quillmark \uFFFD");

    routes["POST " + tokens] = {200, R"({"success":true,"result":null})", {}};
    EXPECT_EQ(failure([&] { client().makeUploadKey("k", "b", account, {}); }),
              CloudflareError::unreadableResponse("The new upload key"));
    routes["GET " + tokens + "/permission_groups"] = {
        200, R"({"result":[{"id":"1","name":"workers r2 storage bucket item write"}]})", {}};
    EXPECT_EQ(failure([&] { client().makeUploadKey("k", "b", account, {}); }), CloudflareError::permissionMissing());
}

// A token whose create answer is lost may exist all the same, with write access to the bucket. It is found by its
// name (unique to its run) and deleted; where that fails, the log names it, never its value, for the user.
TEST_F(LiveCloudflareClientTest, AKeyWhoseCreateAnswerIsLostIsFoundByItsNameAndDeleted) {
    const std::string tokens = "/client/v4/accounts/" + account + "/tokens";
    const std::string list = "GET " + tokens + "?per_page=50&page=1";
    const std::string remove = "DELETE " + tokens + "/ffffffffffffffffffffffffffff0002";
    const std::string name = "fake-app R2 upload (fake-app-releases) 1a2b3c4d"; // a prefix of it names another key
    const std::string value = "fake-token-cfat-r2-upload-0000000000000000";
    const std::string created = fixture("account-token-create-200.json");
    const Server::Response listing{200, fixture("account-tokens-list-200.json"), {}};
    struct Case {
        std::string what;
        Server::Response create;
        Server::Response listing;
        int deleteStatus;
        std::string error; // the start of the error's sentence
        std::vector<std::string> cleanup;
        std::map<std::string, std::string> logged; // the one log line's metadata; none when empty
    };
    const std::vector<Case> table{
        {"no answer at all",
         {200, created, {}, 0},
         listing,
         200,
         "Quillmark couldn't reach Cloudflare: ",
         {list, remove},
         {}},
        {"an answer cut off in its body",
         {200, created, {}, 200},
         listing,
         200,
         "Quillmark couldn't reach Cloudflare: ",
         {list, remove},
         {}},
        {"a 200 answer without a readable token",
         {200,
          R"({"success":true,"result":{"id":"ffffffffffffffffffffffffffff0002","value":")" + value + R"(","na)",
          {}},
         listing,
         200,
         "The new upload key couldn't be read.",
         {list, remove},
         {}},
        {"a proxy's 502",
         {502, "<html>Bad Gateway</html>", {}},
         listing,
         200,
         "Cloudflare answered 502",
         {list, remove},
         {}},
        {"Cloudflare's refusal: nothing was made",
         {403, fixture("err-403-not-authorized.json"), {}},
         listing,
         200,
         "Cloudflare refused: ",
         {},
         {}},
        {"the look-up fails",
         {200, created, {}, 0},
         {500, "", {}},
         200,
         "Quillmark couldn't reach Cloudflare: ",
         {list},
         {{"name", name}, {"status", "500"}}},
        {"the deletion fails",
         {200, created, {}, 0},
         listing,
         500,
         "Quillmark couldn't reach Cloudflare: ",
         {list, remove},
         {{"name", name}, {"key", "ffffffffffffffffffffffffffff0002"}, {"status", "500"}}},
    };
    for (const auto& row : table) {
        LogCapture caseLogs;
        route("GET " + tokens + "/permission_groups", 200, "account-token-permission-groups-200.json");
        routes["POST " + tokens] = row.create;
        routes[list] = row.listing;
        routes[remove] = {row.deleteStatus, fixture("account-token-delete-200.json"), {}};
        const std::size_t before = server.requests().size();
        LiveCloudflareClient lostAnswers(
            CloudflareGrant("client-test-access-token-1", start + std::chrono::hours(1)),
            std::make_shared<CurlHTTPTransport>(), *Url::parse(server.base() + "/client/v4"), [this] { return now; },
            caseLogs.log());
        const std::string error =
            failure([&] { lostAnswers.makeUploadKey(name, "fake-app-releases", account, {}); }).what();
        EXPECT_TRUE(error.starts_with(row.error)) << row.what << ": " << error;
        const auto sent = server.requests();
        std::vector<std::string> cleanup;
        for (std::size_t i = before + 2; i < sent.size(); ++i)
            cleanup.push_back(sent[i].method + " " + sent[i].target);
        EXPECT_EQ(cleanup, row.cleanup) << row.what;
        const auto records = caseLogs.records();
        if (row.logged.empty()) {
            EXPECT_TRUE(records.empty()) << row.what;
        } else {
            ASSERT_EQ(records.size(), 1u) << row.what;
            EXPECT_EQ(records[0].message, "Quillmark couldn't remove an upload key Cloudflare may have made")
                << row.what;
            EXPECT_EQ(records[0].level, DiagnosticLog::Level::notice) << row.what;
            EXPECT_EQ(records[0].metadata, row.logged) << row.what;
        }
        for (const auto& record : records)
            for (const auto& [field, text] : record.metadata)
                EXPECT_EQ(text.find(value), std::string::npos) << row.what;
    }
}

TEST_F(LiveCloudflareClientTest, DeletingAKeyOnlyLogsItsFailures) {
    const std::string key = "/client/v4/accounts/" + account + "/tokens/";
    route("DELETE " + key + "k1", 200, "account-token-delete-200.json");
    client().deleteUploadKey("k1", account, {});
    client().deleteUploadKey("k2", account, {}); // 404
    client(std::chrono::seconds(0)).deleteUploadKey("k3", account, {});
    const auto records = logs.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "Cloudflare didn't delete an unused upload key");
    EXPECT_EQ(records[0].metadata, (std::map<std::string, std::string>{{"key", "k2"}, {"status", "404"}}));
    EXPECT_EQ(records[1].metadata,
              (std::map<std::string, std::string>{
                  {"key", "k3"}, {"error", "Your Cloudflare sign-in has expired. It lasts an hour."}}));
    EXPECT_EQ(records[1].level, DiagnosticLog::Level::notice);
}

TEST_F(LiveCloudflareClientTest, AnExpiredGrantSendsNothing) {
    now = start + std::chrono::hours(1); // expiry equal to now counts as expired
    EXPECT_EQ(failure([&] { client().listAccounts({}); }), CloudflareError::signInExpired());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LiveCloudflareClientTest, NoServerIsANetworkError) {
    LiveCloudflareClient c(
        CloudflareGrant("client-test-access-token-1", start + std::chrono::hours(1)),
        std::make_shared<CurlHTTPTransport>(), *Url::parse("http://127.0.0.1:1/client/v4"), [this] { return now; },
        logs.log());
    EXPECT_EQ(failure([&] { c.listAccounts({}); }).kind(), CloudflareError::Kind::network);
}

TEST(LiveCloudflareClientErrors, MapsAnswersInTheirOrder) {
    const struct {
        int status;
        std::string body;
        CloudflareError error;
    } cases[] = {
        {401, R"({"errors":[{"code":10042,"message":"x"}]})", CloudflareError::r2Off()},
        {403, R"({"errors":[{"code":1,"message":"Please ENABLE r2 first"}]})", CloudflareError::r2Off()},
        {403, fixture("r2-bucket-create-not-enabled-403.json"), CloudflareError::r2Off()},
        {403, "", CloudflareError::refused("HTTP 403")},
        {403, R"({"errors":[{"message":"one"},{"code":2},{"message":"two"}]})", CloudflareError::refused("one; two")},
        {401, fixture("err-401-authentication.json"), CloudflareError::signInExpired()},
        {429, fixture("err-429-rate-limited.json"),
         CloudflareError::service(429, "Please wait and consider throttling your request speed")},
        {500, "", CloudflareError::service(500, "Internal Server Error")},
        {500, R"({"errors":[{"code":"not a number","message":"m"}]})",
         CloudflareError::service(500, "Internal Server Error")},
        {404, fixture("err-404-no-route.json"), CloudflareError::service(404, "No route for the URI")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(LiveCloudflareClient::makeError(c.status, c.body), c.error);
    }
}

TEST(LiveCloudflareClientErrors, PathSegmentsMatchPythonsQuoting) {
    const std::vector<std::string> samples{"a/b c", "c+d=", "0123abc-._~", "ünï%code", "x?y#z&", ""};
    for (const auto& s : samples) {
        // Python's quote with "-._~" safe leaves exactly the unreserved characters.
        std::string hexed;
        for (unsigned char c : s) {
            static constexpr char digits[] = "0123456789abcdef";
            hexed += digits[c >> 4];
            hexed += digits[c & 15];
        }
        const auto py = fakes::runCommand("/usr/bin/python3 -c \"import sys,urllib.parse;"
                                          "sys.stdout.write(urllib.parse.quote(bytes.fromhex('" +
                                          hexed + "'),safe='-._~'))\"");
        ASSERT_EQ(py.exitCode(), 0);
        EXPECT_EQ(LiveCloudflareClient::pathSegment(s), py.text) << s;
    }
}

TEST(LiveCloudflareClientProbe, AnyAnswerMeansTheAddressAnswers) {
    int status = 404;
    bool fail = false;
    auto transport = std::make_shared<ScriptedTransport>([&](const HTTPRequest&, const HTTPBody&) {
        if (fail)
            throw Error("Could not connect");
        return answer(status);
    });
    LiveCloudflareClient c(CloudflareGrant("client-test-access-token-1", start), transport,
                           LiveCloudflareClient::defaultBase(), [] { return start + std::chrono::hours(5); });
    for (const char* bad : {"Example.org", "example", "-a.example.org"})
        EXPECT_FALSE(c.addressAnswers(bad, {})) << bad;
    EXPECT_TRUE(transport->sent().empty());
    EXPECT_TRUE(c.addressAnswers("dl.example.org", {})); // an expired grant plays no part
    const auto sent = transport->sent().at(0);
    EXPECT_EQ(sent.url.text(), "https://dl.example.org/");
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.timeout, std::chrono::seconds(10));
    EXPECT_FALSE(sent.header("Authorization"));
    fail = true;
    EXPECT_FALSE(c.addressAnswers("dl.example.org", {}));
}

} // namespace
} // namespace qm
