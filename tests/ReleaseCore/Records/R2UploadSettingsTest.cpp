/*
 * Checks the R2 upload settings: the plausibility tests for identifiers and bucket names, the
 * object key derived from a download address, and the JSON form. The first three are static
 * functions that need no settings object and run over tables of input and result.
 */
#include "RecordSamples.hpp"

#include "ReleaseCore/Records/R2UploadSettings.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(R2UploadSettingsTest, AccountIdentifiers) {
    const std::string hex32 = "0123456789abcdef0123456789abcdef";
    // Exactly 32 ASCII hex digits in either case. Blanks are not trimmed: one fails both in place
    // of a digit and in front of a complete identifier.
    const std::vector<std::pair<std::string, bool>> cases{
        {hex32, true},
        {"0123456789ABCDEF0123456789ABCDEF", true},
        {hex32.substr(1), false},
        {hex32 + "0", false},
        {"g" + hex32.substr(1), false},
        {" " + hex32.substr(1), false},
        {" " + hex32, false},
        {"", false},
        {"０１２３４５６７８９０１２３４５６７８９０１２３４５６７８９０１", false}, // full-width digits
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(R2UploadSettings::isPlausibleID(text), expected) << text;
}

TEST(R2UploadSettingsTest, BucketNames) {
    // Allows 3 to 63 characters out of lower-case letters, digits, dots and hyphens, starting with
    // a letter or digit. The end is less strict, so "bucket-" passes.
    const std::vector<std::pair<std::string, bool>> cases{
        {"abc", true},
        {"my.bucket-2", true},
        {"ab", false},
        {std::string(63, 'a'), true},
        {std::string(64, 'a'), false},
        {"My-bucket", false},
        {"-bucket", false},
        {".bucket", false},
        {"bucket-", true},
        {"my_bucket", false},
        {"caf\xC3\xA9", false},
        {"1.2.3.4", true},
        {"a..b", true},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(R2UploadSettings::isPlausibleBucket(text), expected) << text;
}

TEST(R2UploadSettingsTest, ObjectKeys) {
    // The key is the address path with percent escapes decoded and outer slashes removed. Inner
    // double slashes stay, so "///a//b///" becomes "a//b".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"https://dl.example.com/downloads/App-1.2.zip", "downloads/App-1.2.zip"},
        {"https://dl.example.com/My%20App/App%201.zip", "My App/App 1.zip"},
        {"https://dl.example.com/", ""},
        {"https://dl.example.com", ""},
        {"https://dl.example.com///a//b///", "a//b"},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(R2UploadSettings::key(*Url::parse(address)), expected) << address;
    EXPECT_EQ(R2UploadSettings::region, "auto");
}

TEST(R2UploadSettingsTest, JsonForm) {
    const R2UploadSettings s{std::string(32, 'a'), "bucket", std::string(32, 'b'), true};
    EXPECT_EQ(records::roundTrip(s), s);
    EXPECT_EQ(records::keysOf(json::encode(s)), (std::set<std::string>{"accountID", "bucket", "keyID", "automatic"}));
    // The settings have no optional part; even the automatic flag must be present.
    records::expectRequired<R2UploadSettings>(json::encode(s), {"accountID", "bucket", "keyID", "automatic"});
}

} // namespace
} // namespace qm
