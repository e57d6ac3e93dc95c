/*
 * Checks the smaller records that a project is built from: signing identity and setup, readiness,
 * key backup state, and the update key records. Most tests run tables of input and expected
 * result, then send the values through JSON and back with the shared helpers in the records
 * namespace. In the tables for keyed forms, an empty expectation means that decoding must throw.
 */
#include "RecordSamples.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(ProjectSettingsTest, PersonNameOfASigningIdentity) {
    // The certificate prefix and the closing team identifier are cut off and outer blanks are
    // trimmed. In the last row only the final parentheses go: "Lab: West (Studio) (ABCDE12345)"
    // gives "Lab: West (Studio)", and the colon inside the name does not end the prefix a second
    // time. A prefix with nothing after it gives an empty name.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Developer ID Application: Simulated Developer (SIMULATED1)", "Simulated Developer"},
        {"  Jane Doe \t", "Jane Doe"},
        {"", ""},
        {"Developer ID Application:", ""},
        {"Developer ID Application: Lab: West (Studio) (ABCDE12345)", "Lab: West (Studio)"},
    };
    for (const auto& [name, expected] : cases) {
        // The remaining fields stay blank, so the result has to come from the name text alone.
        SigningIdentity identity{name, "", "", std::nullopt};
        EXPECT_EQ(identity.personName(), expected) << name;
    }
}

TEST(ProjectSettingsTest, TextsOfTheSmallEnumerations) {
    EXPECT_EQ(fileExtension(ContainerKind::project), "xcodeproj");
    EXPECT_EQ(fileExtension(ContainerKind::workspace), "xcworkspace");
    EXPECT_EQ(fileExtension(ArchiveFormat::dmg), "dmg");
    EXPECT_EQ(title(ArchiveFormat::zip), "ZIP");
    EXPECT_EQ(title(ArchiveFormat::dmg), "DMG");
    EXPECT_EQ(title(SigningMode::localIdentity), "Certificate in your Keychain");
    EXPECT_EQ(title(SigningMode::xcodeManaged), "Managed by Xcode");
    // Titles are for display and are not accepted as stored text. Matching is case-sensitive, so
    // "ZIP" fails here although it is the title of the zip format.
    EXPECT_THROW(json::decode<ArchiveFormat>("ZIP"), JsonError);
    EXPECT_THROW(json::decode<SigningMode>("LocalIdentity"), JsonError);
    EXPECT_THROW(json::decode<PendingSetupItem>("keybackup"), JsonError);
}

TEST(ProjectSettingsTest, SigningRecords) {
    SigningIdentity noExpiry = records::identity();
    // The expiry date is the only optional part of an identity; without it three keys remain.
    noExpiry.expires.reset();
    EXPECT_EQ(records::keysOf(json::encode(noExpiry)), (std::set<std::string>{"name", "sha1", "teamID"}));
    EXPECT_EQ(records::roundTrip(noExpiry), noExpiry);
    EXPECT_EQ(records::roundTrip(records::identity()), records::identity());
    // A setup managed by Xcode has no identity, and its key is then left out altogether.
    EXPECT_EQ(json::encode(SigningSetup{SigningMode::xcodeManaged, std::nullopt}),
              json::parse(R"({"mode":"xcodeManaged"})"));
    records::expectRequired<SigningIdentity>(json::encode(records::identity()), {"name", "sha1", "teamID"});
    records::expectRequired<SigningSetup>(json::encode(SigningSetup{SigningMode::localIdentity, records::identity()}),
                                          {"mode"});
}

TEST(ProjectSettingsTest, KeyedFormsOfReadinessAndKeyBackup) {
    // A case is stored as an object whose key names it and whose value is an object with the
    // case's data, empty if it has none. Exactly one known case must be present: none or two fail,
    // while an unknown key such as "note" beside it is ignored. Neither a bare text nor a payload
    // of true is accepted.
    const std::vector<std::pair<std::string, std::optional<Readiness>>> readiness{
        {R"({"ready":{}})", Readiness::ready()},
        {R"({"needsSetup":{}})", Readiness::needsSetup()},
        {R"({"unsupported":{"reason":"No."}})", Readiness::unsupported("No.")},
        {R"({"ready":{},"note":1})", Readiness::ready()},
        {R"({})", std::nullopt},
        {R"({"ready":{},"needsSetup":{}})", std::nullopt},
        {R"({"unsupported":{}})", std::nullopt},
        {R"({"ready":true})", std::nullopt},
        {R"("ready")", std::nullopt},
    };
    for (const auto& [text, expected] : readiness) {
        if (expected) {
            EXPECT_EQ(json::decode<Readiness>(json::parse(text)), *expected) << text;
            EXPECT_EQ(records::roundTrip(*expected), *expected);
        } else {
            EXPECT_THROW(json::decode<Readiness>(json::parse(text)), JsonError) << text;
        }
    }

    // The saved date sits under "_0". It is read with or without milliseconds, and both spellings
    // give 1,700,000,000,000 ms after the epoch. An unknown case such as "kept" fails.
    const std::vector<std::pair<std::string, std::optional<KeyBackupState>>> backup{
        {R"({"notNeeded":{}})", KeyBackupState::notNeeded()},
        {R"({"pending":{}})", KeyBackupState::pending()},
        {R"({"dismissed":{}})", KeyBackupState::dismissed()},
        {R"({"saved":{"_0":"2023-11-14T22:13:20.000Z"}})", KeyBackupState::saved(records::at(1'700'000'000'000))},
        {R"({"saved":{"_0":"2023-11-14T22:13:20Z"}})", KeyBackupState::saved(records::at(1'700'000'000'000))},
        {R"({"saved":{}})", std::nullopt},
        {R"({"saved":{"_0":"soon"}})", std::nullopt},
        {R"({"kept":{}})", std::nullopt},
    };
    for (const auto& [text, expected] : backup) {
        if (expected) {
            EXPECT_EQ(json::decode<KeyBackupState>(json::parse(text)), *expected) << text;
            EXPECT_EQ(records::roundTrip(*expected), *expected);
        } else {
            EXPECT_THROW(json::decode<KeyBackupState>(json::parse(text)), JsonError) << text;
        }
    }
}

// The hash is taken over the decoded key bytes, not over the base64 text, and is written as 64
// lower-case hex digits.
TEST(ProjectSettingsTest, UpdateKeyFingerprint) {
    // SHA-256 of the 32 zero bytes that "AAAA…A=" decodes to.
    EXPECT_EQ(SparkleBinding::fingerprintOf("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="),
              "66687aadf862bd776c8fc18b8e9f8e20089714856ee233b3902a591d0d5f2925");
    // Text that is not base64 gives an empty fingerprint instead of an exception, so callers have
    // to check for it.
    EXPECT_EQ(SparkleBinding::fingerprintOf("not base64!"), "");
    // The fingerprint is stored and read as given. Decoding does not compare it with the public
    // key, or this made-up pair would not survive the round trip.
    const SparkleBinding b{"acct", "pk", "fp"};
    EXPECT_EQ(records::roundTrip(b), b);
    records::expectRequired<SparkleBinding>(json::encode(b), {"account", "publicKey", "fingerprint"});
    const PinnedIdentity p{"com.example", "pk", "https://e.com/appcast.xml"};
    EXPECT_EQ(records::roundTrip(p), p);
    records::expectRequired<PinnedIdentity>(json::encode(p), {"bundleIdentifier", "publicKey", "feedURL"});
}

} // namespace
} // namespace qm
