#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace qm::standins {

struct ZipFileEntry {
    std::string sha256;               ///< lower-case hex digest of the entry's bytes
    std::optional<std::string> bytes; ///< kept only when asked for
};

/// Every regular-file entry of a zip, by its stored path, with its digest; the bytes of the entries for which
/// `keep` is true are kept (at most 16 MiB each). Throws StandinError when the file is no readable zip.
std::map<std::string, ZipFileEntry> readZipFiles(const std::filesystem::path& zip,
                                                 const std::function<bool(const std::string&)>& keep);

} // namespace qm::standins
