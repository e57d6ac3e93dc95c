/*
 * Checks Ed25519 signatures over archives and inspects public keys, decoding the Base64 text it is
 * given afresh on each call and keeping no state between calls.
 */
#include "SparkleSigning/EdSignature.hpp"

#include "Platform/Crypto/Base64.hpp"
#include "Platform/Crypto/Ed25519.hpp"
#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"
#include "Platform/Files/Files.hpp"

namespace qm::EdSignature {

bool verify(std::string_view signature, std::string_view publicKey, const std::filesystem::path& archive) {
    try {
        const auto signatureBytes = base64::decode(signature);
        if (!signatureBytes)
            return false;
        const auto keyBytes = base64::decode(publicKey);
        if (!keyBytes || keyBytes->size() != 32)
            return false;
        // files::read refuses a folder, which would otherwise read as an empty archive.
        const std::string contents = files::read(archive);
        return ed25519::verify(*signatureBytes, contents, *keyBytes);
    } catch (const std::exception&) {
        // A failed read ends here too, so the caller gets the same answer for an unreadable
        // archive as for a wrong signature.
        return false;
    }
}

std::string fingerprint(std::string_view publicKey) {
    const auto bytes = base64::decode(publicKey);
    if (!bytes)
        return {};
    return hex::encode(Sha256::digest(*bytes));
}

bool isPublicKey(std::string_view text) {
    const auto bytes = base64::decode(text);
    // The first test guards the second: size() may be asked only of a text that decoded.
    return bytes && bytes->size() == 32;
}

} // namespace qm::EdSignature
