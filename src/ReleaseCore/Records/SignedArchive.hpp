#pragma once

#include "Platform/Json/Json.hpp"

#include <cstdint>
#include <string>

namespace qm {

/// The update archive as the signing stage signed it.
struct SignedArchive {
    std::string sha256;      ///< 64 lower-case hexadecimal digits
    std::int64_t length = 0; ///< bytes
    std::string edSignature; ///< becomes the feed item's EdDSA signature attribute

    bool operator==(const SignedArchive&) const = default;
};

namespace json {
template <> struct Codec<SignedArchive> {
    static Json encode(const SignedArchive& archive);
    static SignedArchive decode(const Json& json);
};
} // namespace json

} // namespace qm
