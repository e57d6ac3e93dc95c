/*
 * Builds the tools' paths and derives public key text from private key text, telling the two
 * accepted forms apart by decoded length alone.
 */
#include "SparkleSigning/SparkleTools.hpp"

#include "Platform/Crypto/Base64.hpp"
#include "Platform/Crypto/Ed25519.hpp"
#include "Platform/Text/Text.hpp"

#include <algorithm>

namespace qm {

SparkleTools SparkleTools::inBundle(const std::filesystem::path& bundle) {
    return inHelpersFolder(bundle / "Contents" / "Helpers");
}

SparkleTools SparkleTools::inHelpersFolder(const std::filesystem::path& folder) {
    return SparkleTools{folder / "generate_keys", folder / "sign_update"};
}

std::optional<std::string> SparkleTools::publicKey(std::string_view privateKeyText) {
    const auto bytes = base64::decode(text::trimmed(privateKeyText));
    if (!bytes)
        return std::nullopt;
    // A bare seed doesn't contain the public key, so it has to be computed.
    if (bytes->size() == 32) {
        ed25519::Seed seed{};
        std::copy(bytes->begin(), bytes->end(), seed.begin());
        const auto key = ed25519::publicKeyFromSeed(seed);
        return base64::encode(Bytes(key.begin(), key.end()));
    }
    // Bytes 64 to 95 are returned as stored, without deriving them from the rest again.
    if (bytes->size() == 96)
        return base64::encode(Bytes(bytes->begin() + 64, bytes->end()));
    return std::nullopt;
}

} // namespace qm
