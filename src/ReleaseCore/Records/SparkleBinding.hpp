#pragma once

#include "Platform/Json/Json.hpp"

#include <string>
#include <string_view>

namespace qm {

/// The EdDSA update key a project is bound to.
struct SparkleBinding {
    std::string account;     ///< keychain account of the private key
    std::string publicKey;   ///< base64, the app's SUPublicEDKey
    std::string fingerprint; ///< lower-case hex SHA-256 of the decoded public key; empty when it isn't base64

    /// The fingerprint of a base64 public key, or the empty text when it isn't valid base64.
    static std::string fingerprintOf(std::string_view publicKey);

    bool operator==(const SparkleBinding&) const = default;
};

namespace json {
template <> struct Codec<SparkleBinding> {
    static Json encode(const SparkleBinding& value);
    static SparkleBinding decode(const Json& json);
};
} // namespace json

} // namespace qm
