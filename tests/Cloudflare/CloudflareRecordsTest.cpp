/*
 * Checks the small value types behind the Cloudflare setup: errors, zones, accounts, keys, grants,
 * domain names, bucket names and setup plans. Most tests are tables of inputs and exact results,
 * with no network or server involved. The key and grant tests also depend on Redactor, whose list
 * of secrets is shared by the process: making a grant is enough to have its token redacted in
 * later text.
 */
#include "Cloudflare/CloudflareAccount.hpp"
#include "Cloudflare/CloudflareError.hpp"
#include "Cloudflare/CloudflareGrant.hpp"
#include "Cloudflare/CloudflareKey.hpp"
#include "Cloudflare/CloudflareSetupRecords.hpp"
#include "Cloudflare/CloudflareZone.hpp"
#include "Cloudflare/DomainName.hpp"
#include "Diagnostics/Redactor.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(CloudflareError, SentencesAreTheUsersOwn) {
    // The text passed in is placed within a sentence, except for blocked, which shows it word for
    // word. For unreadableResponse it is the subject of the sentence, so callers pass a noun
    // phrase.
    const struct {
        CloudflareError error;
        const char* sentence;
    } cases[] = {
        {CloudflareError::signInFailed("access_denied"), "Cloudflare sign-in didn't finish: access_denied"},
        {CloudflareError::signInCancelled(), "Sign-in was cancelled."},
        {CloudflareError::signInExpired(), "Your Cloudflare sign-in has expired. It lasts an hour."},
        {CloudflareError::r2Off(), "R2 isn't turned on for this Cloudflare account."},
        {CloudflareError::refused("HTTP 403"), "Cloudflare refused: HTTP 403"},
        {CloudflareError::service(502, "Bad Gateway"), "Cloudflare answered 502: Bad Gateway"},
        {CloudflareError::network("timed out"), "Quillmark couldn't reach Cloudflare: timed out"},
        {CloudflareError::unreadableResponse("The new upload key"), "The new upload key couldn't be read."},
        {CloudflareError::permissionMissing(),
         "Cloudflare no longer lists the permission Quillmark gives its upload key."},
        {CloudflareError::keyRefused("no"), "The new upload key didn't work: no"},
        {CloudflareError::blocked("Exactly this."), "Exactly this."},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.error.what(), c.sentence);
    // Equality takes in the kind, the status and the text: each of the two unequal pairs below
    // differs in one of them.
    EXPECT_EQ(CloudflareError::service(500, "a"), CloudflareError::service(500, "a"));
    EXPECT_NE(CloudflareError::service(500, "a"), CloudflareError::service(501, "a"));
    EXPECT_NE(CloudflareError::refused("a"), CloudflareError::network("a"));
}

TEST(CloudflareZone, CoversItsNameAndSubdomainsExactly) {
    const CloudflareZone zone{"z", "example.org", true, {}, std::nullopt};
    EXPECT_TRUE(zone.covers("example.org"));
    EXPECT_TRUE(zone.covers("dl.feed.example.org"));
    // The name ends in "example.org" but has no dot before it, so comparing endings alone would
    // wrongly accept it.
    EXPECT_FALSE(zone.covers("notexample.org"));
    // Names are compared as they stand: neither capitals nor a final dot are evened out first.
    EXPECT_FALSE(zone.covers("Example.org"));
    EXPECT_FALSE(zone.covers("example.org."));
    EXPECT_FALSE(zone.covers("org"));
}

TEST(CloudflareZone, JsonLeavesOutAnAbsentAccount) {
    const auto zone = json::decode<CloudflareZone>(
        json::parse(R"({"id":"z","name":"example.org","isActive":false,"nameServers":["a.ns","b.ns"]})"));
    EXPECT_EQ(zone, (CloudflareZone{"z", "example.org", false, {"a.ns", "b.ns"}, std::nullopt}));
    // A missing account leaves the key out altogether and isn't written as null.
    EXPECT_FALSE(json::encode(zone).contains("accountID"));
    const CloudflareZone owned{"z", "n.org", true, {}, "acc"};
    EXPECT_EQ(json::decode<CloudflareZone>(json::encode(owned)), owned);
    // Here isActive is missing, and in the next line nameServers. Neither has a default, so stored
    // zones must carry both.
    EXPECT_THROW(json::decode<CloudflareZone>(json::parse(R"({"id":"z","name":"n","nameServers":[]})")), JsonError);
    EXPECT_THROW(json::decode<CloudflareZone>(json::parse(R"({"id":"z","name":"n","isActive":true})")), JsonError);
    // A key the type doesn't know is ignored, so extra fields in an answer do no harm.
    EXPECT_EQ(json::decode<CloudflareAccount>(json::parse(R"({"id":"a","name":"N","type":"x"})")),
              (CloudflareAccount{"a", "N"}));
    EXPECT_THROW(json::decode<CloudflareAccount>(json::parse(R"({"id":"a"})")), JsonError);
}

TEST(CloudflareKey, SecretAccessKeyIsTheHexDigestOfTheValueAndNeverLogged) {
    // The example of Cloudflare's R2 token documentation.
    const CloudflareKey key("0123456789abcdef0123456789abcdef", "fake-token-cfat-r2-upload-0000000000000000");
    // The secret is the SHA-256 of the value in lower-case hex; it can be worked out again from
    // the value at any time.
    EXPECT_EQ(key.secretAccessKey(), "4a939dfd060804a4e6b17bd75edbe56d6112a30d2c97ee3756b229161fed940a");
    EXPECT_EQ(key.secretAccessKey(), key.secretAccessKey());
    // Both forms have to vanish from the line. The secret looks nothing like the value it is
    // derived from, so redacting the value alone would leave it readable.
    const std::string line = "value " + key.value() + " secret " + key.secretAccessKey();
    const std::string redacted = Redactor::redact(line);
    EXPECT_EQ(redacted.find(key.value()), std::string::npos);
    EXPECT_EQ(redacted.find(key.secretAccessKey()), std::string::npos);
    // The id is the same, so the value must take part in the comparison.
    EXPECT_NE(key, CloudflareKey(key.id(), "another-value-of-some-length"));
}

TEST(CloudflareGrant, TokenIsRedactedFromLaterLines) {
    // Nothing else uses this variable: constructing it is what makes the redactor know the token.
    const CloudflareGrant grant("grant-token-for-redaction-test", {});
    EXPECT_EQ(Redactor::redact("Bearer grant-token-for-redaction-test"),
              "Bearer " + std::string(Redactor::placeholder));
}

TEST(DomainName, MatchesThePatternOnShortStrings) {
    // The pattern [a-z0-9]([a-z0-9-]*[a-z0-9])?(\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+, by hand for each case.
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"a.b", true},
        {"xn--bcher-kva.example", true},
        {"feed.example.org", true},
        {"a-b.c-d.e", true},
        {"0.0", true},
        {"a--b.org", true},
        {"Example.org", false},
        {"example", false},
        {"-a.org", false},
        {"a-.org", false},
        {"a..org", false},
        {"example.org.", false},
        {".example.org", false},
        {"a_b.org", false},
        {"a b.org", false},
        {"a.-b", false},
        {"a.b-", false},
        {"", false},
        {".", false},
        {"a.", false},
        {"é.org", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidDomainName(c.name), c.valid) << c.name;
}

TEST(DomainName, LongNamesCostNoStack) {
    // Every odd position becomes a dot and the last index, 5,000,000, is even, so the name starts
    // and ends with a letter and has 2,500,001 labels. A matcher that recursed for each label or
    // character could run out of stack.
    std::string name(5'000'001, 'a');
    for (std::size_t i = 1; i < name.size(); i += 2)
        name[i] = '.';
    EXPECT_TRUE(isValidDomainName(name));
    // The fault lies at the very end, after all the labels have been accepted. The next case is
    // one huge run of hyphens without any label.
    EXPECT_FALSE(isValidDomainName(name + "."));
    EXPECT_FALSE(isValidDomainName(std::string(5'000'000, '-')));
}

TEST(CloudflareSetupRecords, BucketNames) {
    // Letters are lower-cased and other characters become "-", which is trimmed at both ends: "My
    // App!" turns into "my-app-" and then "my-app". Names are cut to 63 characters, the longest
    // S3-style bucket name, and a name with nothing usable gives an empty string that callers must
    // handle.
    const struct {
        std::string name, bucket;
    } cases[] = {
        {"Feed.Example.org", "feed-example-org"},
        {"My App!", "my-app"},
        {"\u00DCn\u00EFcode", "n-code"},
        {"aU\u0308x", "a-x"}, // a letter with a combining mark is one character
        {"a\r\nb", "a-b"},    // so is CR LF
        {"!!!", ""},
        {std::string(70, 'a'), std::string(63, 'a')},
        {std::string(62, 'a') + ".example.org", std::string(62, 'a')}, // the 63rd is ".", then trimmed
    };
    for (const auto& c : cases)
        EXPECT_EQ(cloudflareBucketName(c.name), c.bucket) << c.name;
}

TEST(CloudflareSetupRecords, PlansAndSteps) {
    using S = CloudflareSetupStep;
    // An existing bucket needs just a key, while a new one also needs its domain and address.
    EXPECT_EQ(CloudflareSetupPlan::use("b").steps(), std::vector<S>{S::key});
    EXPECT_EQ(CloudflareSetupPlan::make("b").steps(), (std::vector<S>{S::bucket, S::domain, S::address, S::key}));
    const CloudflareMovePlan move{"m", {}, 0};
    // The order matters in a move: files are fetched before the bucket is made, the key comes
    // before the upload that needs it, and domain and address follow once the files are in place.
    EXPECT_EQ(CloudflareSetupPlan::move(move).steps(),
              (std::vector<S>{S::download, S::bucket, S::key, S::upload, S::domain, S::address}));
    EXPECT_EQ(CloudflareSetupPlan::move(move).bucket(), "m");
    EXPECT_EQ(CloudflareSetupPlan::use("u").bucket(), "u");
    EXPECT_NE(CloudflareSetupPlan::use("b"), CloudflareSetupPlan::make("b"));
    // The six steps are numbered from 0, so 5 is the last, and a number outside that range gives
    // no step instead of an invalid one.
    EXPECT_EQ(cloudflareSetupStep(5), S::address);
    EXPECT_FALSE(cloudflareSetupStep(6));
    EXPECT_FALSE(cloudflareSetupStep(-1));
}

TEST(CloudflareSetupRecords, TotalLengthCountsKnownLengths) {
    const Url u = *Url::parse("https://h/a");
    CloudflareMovePlan plan{"b", {{u, UploadFile::Kind::archive, std::nullopt, std::nullopt}}, 0};
    // A file of unknown length counts as 0, so the total is a lower bound and not a promise.
    EXPECT_EQ(plan.totalLength(), 0);
    plan.files.push_back({u, UploadFile::Kind::feed, 10, std::nullopt});
    plan.files.push_back({u, UploadFile::Kind::latest, 5, std::nullopt});
    EXPECT_EQ(plan.totalLength(), 15);
    // Lengths come from someone else's feed: a sum past the range saturates.
    plan.files.push_back({u, UploadFile::Kind::archive, std::numeric_limits<std::int64_t>::max(), std::nullopt});
    // Adding the largest value to 15 would overflow, which is undefined for signed integers, so
    // the sum has to stop at the limit.
    EXPECT_EQ(plan.totalLength(), std::numeric_limits<std::int64_t>::max());
}

} // namespace
} // namespace qm
