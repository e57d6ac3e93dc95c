#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qm::standins {

/// One file or symbolic link read from an archive.
struct ArchivedEntry {
    std::string sha256;               ///< lower-case hex digest of a file's bytes; empty for a link
    std::optional<std::string> bytes; ///< a file's bytes, kept only when asked for
    std::optional<std::string> link;  ///< a link's target; none for a file
};

using KeepBytes = std::function<bool(const std::string&)>;

/// Every regular file and symbolic link of a zip, by its stored path (UTF-8); the bytes of the files for which
/// `keep` is true are kept (at most 16 MiB each). Throws StandinError when the file is no readable zip or an
/// entry has no name.
std::map<std::string, ArchivedEntry> readZipEntries(const std::filesystem::path& zip, const KeepBytes& keep);
/// The same for a tar in memory, gzip-compressed or not (the contents of a disk image).
std::map<std::string, ArchivedEntry> readTarEntries(std::string_view tar, const KeepBytes& keep);

} // namespace qm::standins
