#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

/// The streamed SHA-256 of a file (not the upload hosts' digest record).
namespace qm::Packaging::FileDigest {

/// Bytes read per chunk, so memory stays bounded whatever the file's size.
inline constexpr std::size_t chunkSize = 1048576;

struct Digest {
    /// 64 lower-case hexadecimal digits.
    std::string sha256;
    /// Bytes read.
    std::uint64_t length = 0;

    friend bool operator==(const Digest&, const Digest&) = default;
};

/// Reads the file once, in chunks. Throws FileError when it can't be opened or read.
Digest sha256(const std::filesystem::path& file);

} // namespace qm::Packaging::FileDigest
