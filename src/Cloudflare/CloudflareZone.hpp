#pragma once

#include "Platform/Json/Json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// One domain (zone) that Cloudflare manages.
struct CloudflareZone {
    std::string id;
    std::string name;
    bool isActive = false;                ///< its name servers already point to Cloudflare
    std::vector<std::string> nameServers; ///< in Cloudflare's order
    std::optional<std::string> accountID; ///< none when Cloudflare doesn't say

    /// True when the host is the zone's name or ends with "." and the name. Exact: no case folding, no trimming.
    bool covers(std::string_view host) const;

    bool operator==(const CloudflareZone&) const = default;
};

namespace json {
/// {"id", "name", "isActive", "nameServers"} required, "accountID" optional and left out while absent.
template <> struct Codec<CloudflareZone> {
    static Json encode(const CloudflareZone& v);
    static CloudflareZone decode(const Json& j);
};
} // namespace json

} // namespace qm
