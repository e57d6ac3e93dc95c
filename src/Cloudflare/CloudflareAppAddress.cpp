#include "Cloudflare/CloudflareAppAddress.hpp"

#include "Cloudflare/DomainName.hpp"

#include <algorithm>

namespace qm {

namespace {

std::string asciiLower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return s;
}

} // namespace

CloudflareAppAddress CloudflareAppAddress::make(UploadLocation location, std::optional<std::vector<Url>> feeds,
                                                std::vector<Url> extras, std::optional<std::string> publicKey,
                                                bool live) {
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

std::vector<std::string> hosts(const UploadLocation& location) {
    std::vector<std::string> out;
    for (const Url* url : {&location.feedURL, &location.downloadPrefix}) {
        if (!url->host() || url->host()->empty())
            continue;
        std::string host = asciiLower(*url->host());
        if (std::find(out.begin(), out.end(), host) == out.end())
            out.push_back(std::move(host));
    }
    return out;
}

std::optional<std::string> firstHost(const UploadLocation& location) {
    auto all = hosts(location);
    if (all.empty())
        return std::nullopt;
    return all.front();
}

} // namespace qm
