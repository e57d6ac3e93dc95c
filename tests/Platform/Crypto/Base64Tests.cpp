/*
 * Pins the Base64 codec from both sides. Known pairs are encoded and decoded back, the URL-safe
 * form is checked for its own alphabet and missing padding, and text outside the strict form must
 * decode to nothing.
 */
#include "Platform/Crypto/Base64.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Base64, URLSafeAlphabetWithoutPadding) {
    // The three bytes split into the six-bit groups 62, 63, 62, 63, the two values where the URL
    // alphabet differs from the standard one.
    EXPECT_EQ(base64::encodeURLSafeUnpadded(std::string_view("\xfb\xff\xbf")), "-_-_");
    EXPECT_EQ(base64::encodeURLSafeUnpadded(std::string_view("f")), "Zg");
    EXPECT_EQ(base64::encodeURLSafeUnpadded(std::string_view("")), "");
}

TEST(Base64, KnownAnswers) {
    struct Case {
        std::string plain, encoded;
    };
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(base64::encode(c.plain), c.encoded);
        const auto decoded = base64::decode(c.encoded);
        // Stops the test here on a refusal, since the next line dereferences the result.
        ASSERT_TRUE(decoded);
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.plain);
    }
    const Bytes binary{0, 1, 2, 250, 255};
    EXPECT_EQ(base64::decode(base64::encode(binary)), binary);
}

TEST(Base64, StrictDecodingRefuses) {
    const char* cases[] = {
        "Zm9v\n",    // trailing line feed
        "Zm9v YmFy", // inner space
        " Zm9v",
        "Zg", // padding missing
        "Zg=",       "Zg===",
        "Zh==",   // unused bits not zero
        "Zm9v-_", // URL alphabet
        "Zm9v!",     "=",
    };
    for (const char* text : cases)
        EXPECT_FALSE(base64::decode(text)) << text;
}

} // namespace
} // namespace qm
