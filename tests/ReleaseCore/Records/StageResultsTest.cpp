/*
 * Checks the records that the stages of a release leave behind: the verified app, the signed
 * archive and the staged upload. Each is encoded to JSON, its exact key set is compared, and
 * decoding must give back an equal record. Further tests remove, null or mistype a key to show
 * which input makes decoding throw a JsonError.
 */
#include "RecordSamples.hpp"
#include "ReleaseCore/Records/SignedArchive.hpp"
#include "ReleaseCore/Records/StagedUpload.hpp"
#include "ReleaseCore/Records/VerifiedApp.hpp"

#include <gtest/gtest.h>

#include <set>

namespace qm {
namespace {

using json::Json;

using records::keysOf;

// Sets only what a record can't do without. The minimum system version stays empty and the five
// optionals stay unset, so tests can add to it or use it as the expected result.
VerifiedApp bareApp() {
    VerifiedApp app;
    app.bundleIdentifier = "com.example.App";
    app.version = "1.2";
    app.build = "42";
    app.bundleName = "App";
    app.architectures = {"x86_64", "arm64"};
    return app;
}

TEST(VerifiedAppTest, WithoutOptionalsOnlyTheSixRequiredKeysAreWritten) {
    const auto app = bareApp();
    const Json encoded = json::encode(app);
    EXPECT_EQ(keysOf(encoded), (std::set<std::string>{"architectures", "build", "bundleIdentifier", "bundleName",
                                                      "minimumSystemVersion", "version"}));
    // The minimum system version isn't an optional: when it is unknown, the key is still written,
    // with an empty string, and decoding insists on it.
    EXPECT_EQ(encoded["minimumSystemVersion"], Json(""));
    EXPECT_EQ(json::decode<VerifiedApp>(encoded), app);
}

TEST(VerifiedAppTest, FullRecordRoundTripsAndNullOptionalsReadAsAbsent) {
    auto app = bareApp();
    app.minimumSystemVersion = "13.0";
    app.sparkleVersion = "2.6.4";
    app.feedURL = "https://example.com/app/appcast.xml";
    app.publicKey = "pfIShU4dEXqPd5ObYNfDBiQWcXozk7estwzTnF9BamQ=";
    app.signingAuthority = "Developer ID Application: Example Ltd (ABCDE12345)";
    app.teamID = "ABCDE12345";
    // Six required keys and five optionals make 11, so an optional that isn't written would show
    // up here.
    EXPECT_EQ(keysOf(json::encode(app)).size(), 11u);
    EXPECT_EQ(json::decode<VerifiedApp>(json::encode(app)), app);

    // Absent optionals aren't written at all, so the nulls are put in by hand. A null must decode
    // to the same record as a missing key.
    Json withNulls = json::encode(bareApp());
    for (const char* key : {"sparkleVersion", "feedURL", "publicKey", "signingAuthority", "teamID"})
        withNulls[key] = nullptr;
    EXPECT_EQ(json::decode<VerifiedApp>(withNulls), bareApp());
}

TEST(VerifiedAppTest, RequiredKeysMissingOrMistypedFail) {
    const Json good = json::encode(bareApp());
    for (const char* key :
         {"bundleIdentifier", "version", "build", "bundleName", "minimumSystemVersion", "architectures"}) {
        SCOPED_TRACE(key);
        // A fresh copy for each key keeps the failure down to that one key.
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(json::decode<VerifiedApp>(missing), JsonError);
    }
    Json mistyped = good;
    // A lone string isn't accepted as a list of one.
    mistyped["architectures"] = "arm64";
    EXPECT_THROW(json::decode<VerifiedApp>(mistyped), JsonError);
}

TEST(VerifiedAppTest, ArchitectureOrderMatters) {
    auto reversed = bareApp();
    reversed.architectures = {"arm64", "x86_64"};
    // Equality compares the architectures as a sequence, so the same two in another order make a
    // different record.
    EXPECT_NE(reversed, bareApp());
}

TEST(SignedArchiveTest, LengthsBeyondThirtyTwoBitsSurvive) {
    // 5,000,000,000 is above 4,294,967,295, the largest value 32 bits hold, so a narrower type
    // anywhere on the way would change it.
    const SignedArchive archive{std::string(64, 'a'), 5'000'000'000, "c2lnbmF0dXJl"};
    const Json encoded = json::encode(archive);
    EXPECT_EQ(keysOf(encoded), (std::set<std::string>{"edSignature", "length", "sha256"}));
    EXPECT_EQ(encoded["length"], Json(5'000'000'000));
    // Going through printed text as well shows that the number survives writing and parsing, not
    // just the JSON value in memory.
    EXPECT_EQ(json::decode<SignedArchive>(json::parse(json::pretty(encoded))), archive);
}

TEST(SignedArchiveTest, LengthMustBeAnInteger) {
    // None of these is converted: digits in a string, a fraction and null all fail. Unlike the
    // app's optionals, a null length doesn't count as absent.
    for (const Json& length : {Json("5"), Json(1.5), Json(nullptr)}) {
        Json bad = json::encode(SignedArchive{"ab", 1, "sig"});
        bad["length"] = length;
        EXPECT_THROW(json::decode<SignedArchive>(bad), JsonError) << length.dump();
    }
}

TEST(StagedUploadTest, RoundTripsAndListsItsThreeFilesInOrder) {
    const StagedUpload staged{"/r/App/42", "/r/App/42/App-1.2.zip", "/r/App/42/App-latest.zip",
                              "/r/App/42/appcast.xml"};
    const Json encoded = json::encode(staged);
    EXPECT_EQ(keysOf(encoded), (std::set<std::string>{"appcast", "folder", "latestArchive", "versionedArchive"}));
    EXPECT_EQ(json::decode<StagedUpload>(encoded), staged);
    // Positions are part of the contract: versioned archive, latest archive, then appcast. The
    // folder itself isn't in the list.
    const auto files = staged.files();
    EXPECT_EQ(files[0], std::filesystem::path("/r/App/42/App-1.2.zip"));
    EXPECT_EQ(files[1], std::filesystem::path("/r/App/42/App-latest.zip"));
    EXPECT_EQ(files[2], std::filesystem::path("/r/App/42/appcast.xml"));

    Json missing = encoded;
    missing.erase("appcast");
    EXPECT_THROW(json::decode<StagedUpload>(missing), JsonError);
}

} // namespace
} // namespace qm
