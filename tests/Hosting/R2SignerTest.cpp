#include "Hosting/R2Signer.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Time/Timestamp.hpp"

#include "fakes/CommandOutput.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

namespace qm {
namespace {

using nlohmann::json;

Url signedUrl(const std::string& text) {
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return *parsed;
}

const R2Signer exampleSigner{{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"}, "us-east-1", "s3"};

TEST(R2Signer, PublishedExamples) {
    const json examples =
        json::parse(files::read(std::string(QM_TEST_DATA_DIR) + "/fixtures/sigv4/aws-s3-examples.json"));
    const Timestamp date = time::parseIso8601("2013-05-24T00:00:00Z");
    for (const json& c : examples["cases"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const std::string query = c["query"].get<std::string>();
        HTTPRequest request(signedUrl("https://" + c["host"].get<std::string>() + c["path"].get<std::string>() +
                                      (query.empty() ? "" : "?" + query)),
                            c["method"]);
        for (const auto& [name, value] : c["headers"].items()) {
            request.setHeader(name, value.get<std::string>());
        }
        exampleSigner.sign(request, c["headers"]["x-amz-content-sha256"].get<std::string>(), date);
        EXPECT_EQ(request.header("Authorization"),
                  "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
                  "SignedHeaders=" +
                      c["signedHeaders"].get<std::string>() + ", Signature=" + c["signature"].get<std::string>());
        if (c.contains("canonicalPath")) {
            EXPECT_EQ(R2Signer::canonicalURI(request.url), c["canonicalPath"]);
        }
        if (c.contains("canonicalQuery")) {
            EXPECT_EQ(R2Signer::canonicalQuery(request.url), c["canonicalQuery"]);
        }
    }

    // The generic suite's get-vanilla: another service, no payload header.
    const R2Signer vanilla{{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"}, "us-east-1", "service"};
    HTTPRequest request(signedUrl("https://example.amazonaws.com/"));
    vanilla.sign(request, R2Signer::emptyPayloadHash, time::parseIso8601("2015-08-30T12:36:00Z"));
    EXPECT_EQ(request.header("Authorization"),
              "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
              "SignedHeaders=host;x-amz-date, "
              "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31");
}

TEST(R2Signer, CanonicalForms) {
    struct Case {
        std::string address;
        std::string uri;
        std::string query;
    };
    for (const Case& c : std::vector<Case>{
             {"https://h/bucket/My%20App+1~.zip", "/bucket/My%20App%2B1~.zip", ""},
             {"https://h/bucket/My%20App%2B1~.zip", "/bucket/My%20App%2B1~.zip", ""},
             {"https://h", "/", ""},
             {"https://h/b/dir/", "/b/dir/", ""},
             {"https://h/b?uploadId=abc/def&partNumber=2", "/b", "partNumber=2&uploadId=abc%2Fdef"},
             {"https://h/b?uploads", "/b", "uploads="},
             {"https://h/b?list-type=2&max-keys=50&prefix=apps/&continuation-token=a+b", "/b",
              "continuation-token=a%2Bb&list-type=2&max-keys=50&prefix=apps%2F"},
             {"https://h/b?a=2&a=1&a=", "/b", "a=&a=1&a=2"},
             {"https://h/b?", "/b", ""},
         }) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(R2Signer::canonicalURI(signedUrl(c.address)), c.uri);
        EXPECT_EQ(R2Signer::canonicalQuery(signedUrl(c.address)), c.query);
    }
}

/// The canonical request the signer built, recovered by signing with a signer whose scope we know.
std::string signedHeadersOf(const HTTPRequest& request) {
    const std::string authorization = *request.header("Authorization");
    const auto begin = authorization.find("SignedHeaders=") + 14;
    return authorization.substr(begin, authorization.find(',', begin) - begin);
}

TEST(R2Signer, HeadersHostAndDate) {
    const Timestamp date = time::parseIso8601("2025-01-02T03:04:05Z");
    const R2Signer signer{{"KEY", "SECRET"}, "auto", "s3"};

    HTTPRequest plain(signedUrl("https://acct.r2.example.com/my-bucket/apps/MyApp-1.2.zip"), "HEAD");
    plain.setHeader("x-amz-content-sha256", std::string(R2Signer::emptyPayloadHash));
    plain.setHeader("Authorization", "stale");
    plain.setHeader("X-Amz-Date", "19990101T000000Z");
    signer.sign(plain, R2Signer::emptyPayloadHash, date);
    EXPECT_EQ(plain.header("x-amz-date"), "20250102T030405Z");
    EXPECT_EQ(signedHeadersOf(plain), "host;x-amz-content-sha256;x-amz-date");
    EXPECT_EQ(std::count_if(plain.headerFields.begin(), plain.headerFields.end(),
                            [](const auto& f) { return f.first == "Authorization" || f.first == "authorization"; }),
              1);
    EXPECT_TRUE(plain.header("Authorization")
                    ->starts_with("AWS4-HMAC-SHA256 Credential=KEY/20250102/auto/s3/aws4_request, SignedHeaders="));

    // The port is part of the host entry only when the address names one; inner runs of spaces fold.
    HTTPRequest withPort(signedUrl("https://acct.r2.example.com:8443/b/k"));
    HTTPRequest withoutPort(signedUrl("https://acct.r2.example.com/b/k"));
    HTTPRequest spaced(signedUrl("https://acct.r2.example.com/b/k"));
    spaced.setHeader("Cache-Control", "  public,   max-age=1  ");
    HTTPRequest folded(signedUrl("https://acct.r2.example.com/b/k"));
    folded.setHeader("Cache-Control", "public, max-age=1");
    HTTPRequest noMethod(signedUrl("https://acct.r2.example.com/b/k"), "");
    for (HTTPRequest* r : {&withPort, &withoutPort, &spaced, &folded, &noMethod}) {
        signer.sign(*r, R2Signer::emptyPayloadHash, date);
    }
    EXPECT_NE(withPort.header("Authorization"), withoutPort.header("Authorization"));
    EXPECT_EQ(spaced.header("Authorization"), folded.header("Authorization"));
    EXPECT_EQ(noMethod.header("Authorization"), withoutPort.header("Authorization"));
}

/// Random requests signed by us and by botocore's S3 signer must carry the same Authorization.
TEST(R2Signer, AgreesWithBotocore) {
    std::mt19937 random(20250102);
    const auto pick = [&](const std::vector<std::string>& choices) {
        return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
    };
    const std::vector<std::string> keyParts{"My App", "a+b", "x~y",   "100%",  "caf\u00e9", "\u65e5\u672c",
                                            "v1.2",   "(1)", "a=b&c", "plain", "sp  ace"};
    const std::vector<std::string> names{"prefix",   "uploadId", "partNumber", "list-type",
                                         "max-keys", "a b",      "uploads",    "continuation-token"};
    const std::vector<std::string> values{"", "1", "apps/", "a+b/c=", "x y", "\u00e9", "~-._", "%2F"};
    const std::vector<std::string> methods{"GET", "PUT", "HEAD", "POST", "DELETE"};
    const std::vector<std::string> dates{"2013-05-24T00:00:00Z", "2025-01-02T03:04:05Z", "2031-12-31T23:59:59Z"};

    json cases = json::array();
    std::vector<std::string> ours;
    for (int i = 0; i < 150; ++i) {
        std::string key;
        for (int n = std::uniform_int_distribution<int>(1, 4)(random); n > 0; --n) {
            key += (key.empty() ? "" : "/") + pick(keyParts);
        }
        std::string query;
        for (int n = std::uniform_int_distribution<int>(0, 4)(random); n > 0; --n) {
            const std::string name = pick(names);
            query += (query.empty() ? "" : "&") + s3PercentEncode(name);
            if (name != "uploads") {
                query += "=" + s3PercentEncode(pick(values));
            }
        }
        const std::string address = "https://0123456789abcdef0123456789abcdef.r2.cloudflarestorage.com" +
                                    std::string(i % 5 == 0 ? ":8443" : "") + "/my-bucket/" + s3PercentEncode(key, "/") +
                                    (query.empty() ? "" : "?" + query);
        const std::string payload =
            i % 3 == 0 ? std::string(R2Signer::emptyPayloadHash) : R2Signer::payloadHash(std::to_string(i));
        std::vector<std::pair<std::string, std::string>> headers{{"x-amz-content-sha256", payload}};
        if (i % 2 == 0) {
            headers.emplace_back("Content-Type", "application/zip");
            headers.emplace_back("Cache-Control", "public,  max-age=31536000,   immutable");
            headers.emplace_back("x-amz-meta-sha256", payload);
        }
        const std::string date = pick(dates);
        const R2Credentials credentials{"AKID" + std::to_string(i), "secret/" + std::to_string(i * 7919) + "+KEY"};

        HTTPRequest request(signedUrl(address), pick(methods));
        for (const auto& [name, value] : headers) {
            request.setHeader(name, value);
        }
        R2Signer{credentials, "auto", "s3"}.sign(request, payload, time::parseIso8601(date));
        ours.push_back(*request.header("Authorization"));
        cases.push_back({{"method", request.method},
                         {"url", address},
                         {"headers", headers},
                         {"amzDate", R2Signer::amzDate(time::parseIso8601(date))},
                         {"accessKeyId", credentials.accessKeyID},
                         {"secretAccessKey", credentials.secretAccessKey},
                         {"region", "auto"}});
    }
    TemporaryFolder folder;
    files::writeAtomically(folder.path() / "cases.json", cases.dump());
    const auto output =
        fakes::runCommand("/usr/bin/python3 '" + std::string(QM_TEST_DATA_DIR) + "/fixtures/sigv4/botocore_sign.py' '" +
                          (folder.path() / "cases.json").string() + "'");
    ASSERT_EQ(output.exitCode(), 0) << "botocore (python3-botocore) didn't run";
    const auto theirs = json::parse(output.text).get<std::vector<std::string>>();
    ASSERT_EQ(theirs.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i], theirs[i]) << cases[i].dump();
    }
}

} // namespace
} // namespace qm
