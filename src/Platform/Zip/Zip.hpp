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

} // namespace zip
} // namespace qm
