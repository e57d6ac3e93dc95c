/*
 * Checks SHA-256, HMAC-SHA-256, the hex codec and the random source. Known answers fix the
 * absolute results, and the streaming and file tests then require other routes to the same digest
 * to agree. Most comparisons go through hex::encode, so its lower-case output matters to them. The
 * Sha256File fixture makes a folder before each of its tests and removes it afterwards.
 */
#include "Platform/Crypto/CryptoError.hpp"
#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Random.hpp"
#include "Platform/Crypto/Sha256.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace qm {
namespace {

const std::string abcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Sha256, KnownAnswers) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", abcDigest.c_str()},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex::encode(Sha256::digest(c.message)), c.digest);
}

TEST(Sha256, StreamingEqualsOneShotAndStartsOver) {
    Sha256 hash;
    // Text and byte pieces may be mixed, and the empty piece in the middle must leave the state as
    // it was.
    hash.update("a").update(std::string_view("")).update(Bytes{'b', 'c'});
    EXPECT_EQ(hex::encode(hash.finish()), abcDigest);
    EXPECT_EQ(hex::encode(hash.update("abc").finish()), abcDigest); // finish() reset the state
}

class Sha256File : public ::testing::Test {
protected:
    void SetUp() override {
        // Eight random bytes, 16 hex digits in the name, keep test processes that run at the same
        // time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("qm-sha256-" + hex::encode(randomBytes(8)));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

TEST_F(Sha256File, DigestsFilesLargerThanOneBuffer) {
    const auto file = folder / "big.bin";
    std::string content;
    // The low byte of i * 7 takes 256 different values before it repeats. As 200000 is 781 * 256 +
    // 64, a buffer sized in multiples of 256 ends on a partly filled read.
    for (int i = 0; i < 200000; ++i)
        content += static_cast<char>(i * 7);
    std::ofstream(file, std::ios::binary) << content;
    EXPECT_EQ(Sha256::fileDigestHex(file), hex::encode(Sha256::digest(content)));

    std::ofstream(folder / "abc", std::ios::binary) << "abc";
    EXPECT_EQ(Sha256::fileDigestHex(folder / "abc"), abcDigest);
}

TEST_F(Sha256File, UnreadableFilesFail) {
    EXPECT_THROW(Sha256::fileDigestHex(folder / "missing"), CryptoError);
    // On Linux a folder can be opened for reading and fails only at the read, so an error there
    // must be reported too.
    EXPECT_THROW(Sha256::fileDigestHex(folder), CryptoError);
}

TEST(HmacSha256, KnownAnswers) {
    struct Case {
        std::string key, message;
        const char* mac;
    };
    const Case cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First", // key longer than a block
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex::encode(hmacSha256(c.key, c.message)), c.mac);
        EXPECT_EQ(hex::encode(hmacSha256(Bytes(c.key.begin(), c.key.end()), c.message)), c.mac);
    }
}

TEST(Hex, EncodesLowerCaseAndDecodesEitherCase) {
    EXPECT_EQ(hex::encode(Bytes{0x00, 0xAB, 0xFF}), "00abff");
    EXPECT_EQ(hex::encode(std::string_view()), "");
    EXPECT_EQ(hex::decode("00abFF"), (Bytes{0x00, 0xAB, 0xFF}));
    EXPECT_EQ(hex::decode(""), Bytes{});
    // Odd length, a wrong digit, white space and a 0x prefix each refuse the whole text; nothing
    // is skipped.
    for (const char* bad : {"0", "0g", "00 ", " 00", "0x00", "00\n"})
        EXPECT_FALSE(hex::decode(bad)) << bad;
}

TEST(RandomBytes, GivesTheCountAskedFor) {
    EXPECT_EQ(randomBytes(0).size(), 0u);
    EXPECT_EQ(randomBytes(33).size(), 33u);
    EXPECT_NE(randomBytes(32), randomBytes(32));
}

} // namespace
} // namespace qm
