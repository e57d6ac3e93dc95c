/*
 * Decides whether a host belongs to a zone, and converts accounts and zones to and from JSON. Both
 * directions must use the same member names, or encoded records no longer decode.
 */
#include "Cloudflare/CloudflareAccount.hpp"
#include "Cloudflare/CloudflareZone.hpp"

namespace qm {

bool CloudflareZone::covers(std::string_view host) const {
    if (host == name)
        return true;
    // For zone `example.com`, host `cdn.example.com` has a dot at index 15 - 11 - 1 = 3 and is
    // covered; `badexample.com` has `d` at index 2 and isn't. The size check comes first so that
    // the index can't wrap below zero.
    return host.size() > name.size() && host.ends_with(name) && host[host.size() - name.size() - 1] == '.';
}

namespace json {

Json Codec<CloudflareAccount>::encode(const CloudflareAccount& v) {
    return Writer().set("id", v.id).set("name", v.name).take();
}

CloudflareAccount Codec<CloudflareAccount>::decode(const Json& j) {
    const Reader r(j);
    return {r.required<std::string>("id"), r.required<std::string>("name")};
}

Json Codec<CloudflareZone>::encode(const CloudflareZone& v) {
    return Writer()
        .set("id", v.id)
        .set("name", v.name)
        .set("isActive", v.isActive)
        .set("nameServers", v.nameServers)
        .set("accountID", v.accountID)
        .take();
}

CloudflareZone Codec<CloudflareZone>::decode(const Json& j) {
    const Reader r(j);
    return {r.required<std::string>("id"), r.required<std::string>("name"), r.required<bool>("isActive"),
            r.required<std::vector<std::string>>("nameServers"), r.optional<std::string>("accountID")};
}

} // namespace json
} // namespace qm
