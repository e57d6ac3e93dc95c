#pragma once

#include <string>

namespace qm {

/// Where new source files of the app target belong.
struct SourceLocation {
    enum class Kind { synchronizedFolder, group, unknown };

    Kind kind = Kind::unknown;
    std::string path;      ///< synchronizedFolder: the folder
    std::string id;        ///< group: the group's object ID
    std::string directory; ///< group: the folder the group stands for

    static SourceLocation synchronizedFolder(std::string path) { return {Kind::synchronizedFolder, std::move(path), {}, {}}; }
    static SourceLocation group(std::string id, std::string directory) {
        return {Kind::group, {}, std::move(id), std::move(directory)};
    }
    static SourceLocation unknown() { return {}; }

    /// The folder the location stands for; empty for unknown.
    std::string folder() const {
        return kind == Kind::synchronizedFolder ? path : kind == Kind::group ? directory : std::string();
    }

    bool operator==(const SourceLocation&) const = default;
};

} // namespace qm
