#pragma once

#include "Platform/Json/Json.hpp"

#include <string>

namespace qm {

/// One Cloudflare account the signed-in user can use.
struct CloudflareAccount {
    std::string id; ///< Cloudflare's account identifier; also the record's identity
    std::string name;

    bool operator==(const CloudflareAccount&) const = default;
};

namespace json {
/// {"id", "name"}, both required; other members ignored.
template <> struct Codec<CloudflareAccount> {
    static Json encode(const CloudflareAccount& v);
    static CloudflareAccount decode(const Json& j);
};
} // namespace json

} // namespace qm
