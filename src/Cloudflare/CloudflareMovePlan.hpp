#pragma once

#include "Hosting/UploadFile.hpp"
#include "Platform/Url/Url.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// One live file that a move copies into the bucket.
struct CloudflareMoveFile {
    Url url; ///< where it is served now
    /// archive for enclosures, latest for release-notes pages and extras, feed for feeds
    UploadFile::Kind kind = UploadFile::Kind::archive;
    std::optional<std::int64_t> length;     ///< expected size in bytes
    std::optional<std::string> edSignature; ///< expected EdDSA signature (archives only)

    bool operator==(const CloudflareMoveFile&) const = default;
};

/// The files a move copies into a new bucket.
struct CloudflareMovePlan {
    std::string bucket;
    std::vector<CloudflareMoveFile> files;
    /// How many distinct files the feeds reference on other hosts; they stay where they are.
    int elsewhere = 0;

    /// The sum of the known lengths (missing ones count 0).
    std::int64_t totalLength() const;

    bool operator==(const CloudflareMovePlan&) const = default;
};

/// How a move ended.
struct CloudflareMoveReport {
    int copied = 0;
    int missing = 0;

    bool operator==(const CloudflareMoveReport&) const = default;
};

} // namespace qm
