/*
 * Derives a public key's fingerprint and converts a key binding to and from JSON.
 */
#include "ReleaseCore/Records/SparkleBinding.hpp"

#include "Platform/Crypto/Base64.hpp"
#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"

namespace qm {

std::string SparkleBinding::fingerprintOf(std::string_view publicKey) {
    const auto bytes = base64::decode(publicKey);
    if (!bytes)
        return {};
    // The hash covers the decoded key bytes, not the base64 text.
    return hex::encode(Sha256::digest(*bytes));
}

namespace json {

Json Codec<SparkleBinding>::encode(const SparkleBinding& value) {
    return Writer()
        .set("account", value.account)
        .set("publicKey", value.publicKey)
        .set("fingerprint", value.fingerprint)
        .take();
}

// The fingerprint is taken as stored, not recomputed from publicKey, so code that changes the key
// must set both.
SparkleBinding Codec<SparkleBinding>::decode(const Json& json) {
    Reader r(json);
    return SparkleBinding{
        .account = r.required<std::string>("account"),
        .publicKey = r.required<std::string>("publicKey"),
        .fingerprint = r.required<std::string>("fingerprint"),
    };
}

} // namespace json
} // namespace qm
