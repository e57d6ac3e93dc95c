#pragma once

#include "Platform/Core/Error.hpp"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

class ZipError final : public Error {
public:
    using Error::Error;
    ZipError(std::string message, bool overLimits) : Error(std::move(message)), overLimits_(overLimits) {}

    /// True when the archive was refused for going over the limits it was read with.
    bool overLimits() const { return overLimits_; }

private:
    bool overLimits_ = false;
};

/// What an archive may hold to be read at all: bounds a genuine file of its kind never reaches, so a hostile one
/// can't fill the disk or memory.
struct ZipLimits {
    std::uint64_t entries = 0;    ///< files, folders and everything else
    std::uint64_t entryBytes = 0; ///< one entry's uncompressed size
    std::uint64_t totalBytes = 0; ///< all entries' uncompressed sizes together
    std::uint64_t ratio = 0;      ///< uncompressed bytes per byte of the zip file itself
};

/// One entry of a zip archive as listed.
struct ZipEntry {
    enum class Type { file, folder, symlink, other };

    std::string path; ///< as stored, "/" between folders
    Type type = Type::file;
    std::uint64_t size = 0;
    mode_t permissions = 0; ///< the permission bits (0777 and the special bits)
    std::string linkTarget; ///< for a symbolic link

    friend bool operator==(const ZipEntry&, const ZipEntry&) = default;
};

namespace zip {

/// Writes a standard zip of `folder` whose one top-level folder is named `topFolderName`. Symbolic links are
/// stored as links (never followed) and file modes are kept. The zip is written beside its place and moved
/// there at the end, so a failure leaves any earlier file untouched. Throws ZipError.
void create(const std::filesystem::path& folder, const std::filesystem::path& zipFile, std::string_view topFolderName);

/// Checks the archive's listing without extracting anything: every entry a file or folder that can be extracted
/// safely (not absolute, no ".." component), and all within `limits`. Throws ZipError (`overLimits()` when it goes
/// over them).
void check(const std::filesystem::path& zipFile, const ZipLimits& limits);

/// Extracts regular files and folders into `target` (made when missing). The whole archive is checked first: an
/// entry that is absolute, has a ".." component, or is a link, device or anything but a file or folder refuses
/// the archive, and so does one whose listing goes over `limits`; then nothing is written. While writing, an
/// entry that holds more than its listed size (or than the limits) stops the extraction. Throws ZipError.
void extract(const std::filesystem::path& zipFile, const std::filesystem::path& target, const ZipLimits& limits);

/// The contents of the file entry at `path` (as stored), or none when the archive has no such file. An entry with
/// more than `limit` bytes (listed or real) throws ZipError with `overLimits()`; so does a file that isn't a zip,
/// without it.
std::optional<std::string> readEntry(const std::filesystem::path& zipFile, std::string_view path, std::size_t limit);

/// Every entry in archive order. Throws ZipError when the file is not a readable zip.
std::vector<ZipEntry> list(const std::filesystem::path& zipFile);

/// Has the allocator keep freed memory of up to a few megabytes for reuse instead of handing it back to the
/// system at once. libarchive makes and frees a compressor of about 270 KiB for every entry it writes; with the
/// allocator's defaults each one is fresh memory from the system, cleared page by page, which costs a zip of
/// thousands of small files several times the compressing itself. Process-wide, so only a program whose job
/// is zipping calls it, once, at its start.
void keepCompressorMemory();

} // namespace zip
} // namespace qm
