/*
 * Runs the Ed25519 functions against published vectors, then altered input, then freshly generated
 * keys. Hex fixtures pass through fromHex and messageOf to become the arrays and strings that the
 * calls take. Ed25519 signing is deterministic, so expected signatures can be compared byte for
 * byte, while verification is checked for both acceptance and refusal.
 */
#include "Platform/Crypto/Ed25519.hpp"
#include "Platform/Crypto/Hex.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm {
namespace {

// Turns a hex fixture into exactly N bytes. A bad digit or a wrong length records a failure and
// returns zeros, so the calling test runs on but can no longer pass.
template <std::size_t N> std::array<std::uint8_t, N> fromHex(std::string_view text) {
    const auto bytes = hex::decode(text);
    std::array<std::uint8_t, N> out{};
    if (!bytes || bytes->size() != N) {
        ADD_FAILURE() << "bad fixture " << text;
        return out;
    }
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return out;
}

struct Vector {
    const char* name;
    const char* seed;
    const char* publicKey;
    const char* message; // hex
    const char* signature;
};

// RFC 8032, section 7.1, tests 1 to 3.
const Vector vectors[] = {
    {"test 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe246"
     "55141"
     "438e7a100b"},
    {"test 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb"
     "00d29"
     "1612bb0c00"},
    {"test 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc"
     "027be"
     "ceea1ec40a"},
};

// Gives the message as raw bytes in a string, so "af82" becomes the two bytes 0xAF and 0x82 and ""
// stays empty. The dereference requires valid hex in the table.
std::string messageOf(const Vector& v) {
    const Bytes bytes = *hex::decode(v.message);
    return std::string(bytes.begin(), bytes.end());
}

TEST(Ed25519, Rfc8032Vectors) {
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.name);
        const auto seed = fromHex<32>(v.seed);
        const auto publicKey = fromHex<32>(v.publicKey);
        const auto signature = fromHex<64>(v.signature);
        const std::string message = messageOf(v);

        EXPECT_EQ(ed25519::publicKeyFromSeed(seed), publicKey);
        EXPECT_EQ(ed25519::keyPairFromSeed(seed), (ed25519::KeyPair{seed, publicKey}));
        EXPECT_EQ(hex::encode(ed25519::sign(message, seed)), v.signature);
        // The overload for bytes must give the same signature as the one for text.
        EXPECT_EQ(ed25519::sign(Bytes(message.begin(), message.end()), seed), signature);
        EXPECT_TRUE(ed25519::verify(signature, message, publicKey));
    }
}

TEST(Ed25519, VerifyRefusesAnyChange) {
    const auto& v = vectors[2];
    const auto publicKey = fromHex<32>(v.publicKey);
    const auto signature = fromHex<64>(v.signature);
    const std::string message = messageOf(v);

    auto flipped = signature;
    // One changed bit is enough. Byte 10 lies in the first 32 bytes of the signature, the half
    // that encodes the point R.
    flipped[10] ^= 0x01;
    EXPECT_FALSE(ed25519::verify(flipped, message, publicKey));
    EXPECT_FALSE(ed25519::verify(signature, message + "x", publicKey));
    // A well-formed key, but of another signer.
    EXPECT_FALSE(ed25519::verify(signature, message, fromHex<32>(vectors[1].publicKey)));

    const Bytes sigBytes(signature.begin(), signature.end());
    const Bytes keyBytes(publicKey.begin(), publicKey.end());
    // Bytes carry no length in their type, so these overloads must refuse wrong sizes at run time.
    // The full 64 and 32 bytes pass first, which ties the refusals below to the missing byte.
    EXPECT_TRUE(ed25519::verify(sigBytes, message, keyBytes));
    EXPECT_FALSE(ed25519::verify(Bytes(sigBytes.begin(), sigBytes.end() - 1), message, keyBytes));
    EXPECT_FALSE(ed25519::verify(sigBytes, message, Bytes(keyBytes.begin(), keyBytes.end() - 1)));
    EXPECT_FALSE(ed25519::verify(Bytes{}, message, Bytes{}));
}

TEST(Ed25519, GeneratedPairsSignAndVerify) {
    const auto a = ed25519::generate();
    const auto b = ed25519::generate();
    EXPECT_NE(a.seed, b.seed);
    EXPECT_EQ(a.publicKey, ed25519::publicKeyFromSeed(a.seed));
    const auto signature = ed25519::sign("update.zip", a.seed);
    EXPECT_TRUE(ed25519::verify(signature, "update.zip", a.publicKey));
    EXPECT_FALSE(ed25519::verify(signature, "update.zip", b.publicKey));
}

} // namespace
} // namespace qm
