#pragma once

#include "ReleaseCore/Records/UploadLocation.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// Where one app's files are served, as the hosting setup sees it.
struct CloudflareAppAddress {
    UploadLocation location;
    /// The live feed addresses whose files belong here; by default the location's feed.
    std::vector<Url> feeds;
    /// Further files the feeds don't name (the app's latest copies), copied in a move when they exist.
    std::vector<Url> extras;
    /// The app's EdDSA public update key, Base64 of its 32 bytes.
    std::optional<std::string> publicKey;
    /// Copies of the app that read this address are in use: an unreadable feed here is an error.
    bool live = false;

    /// Feeds left as none become the location's feed.
    static CloudflareAppAddress make(UploadLocation location, std::optional<std::vector<Url>> feeds = std::nullopt,
                                     std::vector<Url> extras = {}, std::optional<std::string> publicKey = std::nullopt,
                                     bool live = false);
    /// "https://<domain>/<folder>/" with nothing live; none when the domain isn't a valid domain name or the
    /// text isn't an address.
    static std::optional<CloudflareAppAddress> forDomain(std::string_view domain, std::string_view folder);

    bool operator==(const CloudflareAppAddress&) const = default;
};

/// The first of UploadLocation::hosts(), or none.
std::optional<std::string> firstHost(const UploadLocation& location);

} // namespace qm
