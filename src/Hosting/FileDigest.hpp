#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace qm {

/// A file's SHA-256 and length as the upload hosts record and compare them (not the packaging tools' digest).
struct FileDigest {
    std::string sha256; ///< 64 lower-case hexadecimal digits
    std::int64_t length = 0;

    friend bool operator==(const FileDigest&, const FileDigest&) = default;
};

/// Streams the file through SHA-256 in reads of 1 MiB, so memory stays bounded; of a file longer than `limit`,
/// only its first `limit` bytes. Throws FileError.
FileDigest fileDigest(const std::filesystem::path& file, std::int64_t limit = INT64_MAX);

/// The digest text form every upload host writes and compares: two lower-case hexadecimal digits a byte.
std::string hexDigest(std::span<const std::uint8_t> digest);

} // namespace qm
