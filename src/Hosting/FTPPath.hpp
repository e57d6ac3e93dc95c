#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qm {

/// A place on an FTP server: a folder in normal form (empty for the login's own folder, a leading "/" for one
/// counted from the server's top) and a file name (empty when the path stands for the folder itself).
struct FTPPath {
    std::string folder;
    std::string name;

    FTPPath() = default;
    /// Normalises the folder.
    FTPPath(std::string_view folder, std::string_view name);

    /// The name alone when the folder is empty; "/" and the name when it is "/"; else folder, "/", name.
    std::string description() const;
    /// The same folder with another name.
    FTPPath sibling(std::string_view otherName) const { return FTPPath(folder, otherName); }

    friend bool operator==(const FTPPath&, const FTPPath&) = default;
};

/// Names of the two extra copies beside an uploaded file: the upload goes up as the temporary copy and is renamed
/// into place; a file being replaced is first moved aside as the old copy.
std::string temporaryUploadName(std::string_view name);
std::string oldCopyName(std::string_view name);

} // namespace qm

template <> struct std::hash<qm::FTPPath> {
    std::size_t operator()(const qm::FTPPath& p) const noexcept {
        return std::hash<std::string>()(p.folder) * 31 + std::hash<std::string>()(p.name);
    }
};
