/*
 * Builds the record of where one app's files are served. forDomain checks the domain, forms the
 * folder's URL and goes through make, so the defaults are filled in one place.
 */
#include "Cloudflare/CloudflareAppAddress.hpp"

#include "Cloudflare/DomainName.hpp"

#include <algorithm>

namespace qm {

CloudflareAppAddress CloudflareAppAddress::make(UploadLocation location, std::optional<std::vector<Url>> feeds,
                                                std::vector<Url> extras, std::optional<std::string> publicKey,
                                                bool live) {
    // Must run before the return below moves `location` away, because the default feed is copied
    // from it.
    std::vector<Url> f = feeds ? std::move(*feeds) : std::vector<Url>{location.feedURL};
    return {std::move(location), std::move(f), std::move(extras), std::move(publicKey), live};
}

std::optional<CloudflareAppAddress> CloudflareAppAddress::forDomain(std::string_view domain, std::string_view folder) {
    if (!isValidDomainName(domain))
        return std::nullopt;
    const auto url = Url::parse("https://" + std::string(domain) + "/" + std::string(folder) + "/");
    if (!url)
        return std::nullopt;
    return make(UploadLocation::forFolder(*url));
}

std::optional<std::string> firstHost(const UploadLocation& location) {
    const auto all = location.hosts();
    // Calling front() on an empty list would be undefined.
    if (all.empty())
        return std::nullopt;
    return all.front();
}

} // namespace qm
