#pragma once

#include "Platform/Core/Error.hpp"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class ZipError final : public Error {
public:
    using Error::Error;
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

/// Extracts regular files and folders into `target` (made when missing). The whole archive is checked first: an
/// entry that is absolute, has a ".." component, or is a link, device or anything but a file or folder refuses
/// the archive and nothing is written. Throws ZipError.
void extract(const std::filesystem::path& zipFile, const std::filesystem::path& target);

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
