#pragma once

#include "Platform/Json/Json.hpp"

#include <string>

namespace qm {

/// What the copies of an app already in users' hands rely on.
struct PinnedIdentity {
    std::string bundleIdentifier;
    std::string publicKey; ///< base64 EdDSA public key the copies check updates against
    std::string feedURL;   ///< absolute address of the feed the copies read

    bool operator==(const PinnedIdentity&) const = default;
};

namespace json {
template <> struct Codec<PinnedIdentity> {
    static Json encode(const PinnedIdentity& value);
    static PinnedIdentity decode(const Json& json);
};
} // namespace json

} // namespace qm
