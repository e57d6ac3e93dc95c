/*
 * Converts update keys between their Base64 text and raw bytes, telling the two private key forms
 * apart by decoded length alone.
 */
#include "support/UpdateKeys.hpp"

#include "Platform/Crypto/Base64.hpp"

#include <algorithm>

namespace qm::standins {
namespace {

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::optional<ed25519::Seed> parsePrivateKey(std::string_view text) {
    const auto bytes = base64::decode(trim(text));
    if (!bytes)
        return std::nullopt;
    ed25519::Seed seed{};
    if (bytes->size() == 32) {
        std::copy(bytes->begin(), bytes->end(), seed.begin());
        return seed;
    }
    // Bytes 0 to 31 are the seed and 64 to 95 the public key; 32 to 63 are not looked at.
    if (bytes->size() == 96) {
        std::copy(bytes->begin(), bytes->begin() + 32, seed.begin());
        // Deriving the public key again rejects 96 bytes whose halves don't belong together; a
        // mismatch falls through to none.
        const auto publicKey = ed25519::publicKeyFromSeed(seed);
        if (std::equal(publicKey.begin(), publicKey.end(), bytes->begin() + 64))
            return seed;
    }
    return std::nullopt;
}

std::string encodeSeed(const ed25519::Seed& seed) {
    return base64::encode(Bytes(seed.begin(), seed.end()));
}

std::string encodePublicKey(const ed25519::PublicKey& key) {
    return base64::encode(Bytes(key.begin(), key.end()));
}

} // namespace qm::standins
