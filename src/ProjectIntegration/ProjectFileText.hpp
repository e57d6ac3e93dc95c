#pragma once

#include "ProjectIntegration/ProjectFileError.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Reading the files of a user's project. Every file read from a project folder is held to one rule: a regular file
// (a link to one followed), at most its kind's bound, so a pipe, a device or a folder in a file's place can't keep
// the reader waiting, and a huge file is never read whole.
namespace qm::projectfile {

/// What a file in a project is, for its bound.
enum class Kind {
    project,       ///< project.pbxproj
    workspace,     ///< a workspace's contents.xcworkspacedata
    scheme,        ///< an .xcscheme
    propertyList,  ///< an Info.plist or an entitlements file
    packageList,   ///< Package.resolved, a Podfile or a Cartfile
    buildSettings, ///< an .xcconfig
    source,        ///< the app's Swift and Objective-C sources, storyboards and xibs
};

/// The most a file of the kind is read of.
std::size_t bound(Kind kind);
/// The kind a file's name tells; an unknown name is a source.
Kind kindOf(const std::filesystem::path& file);

/// The file's bytes; none when nothing readable is at the path. Throws ProjectFileError when something is there
/// that isn't a regular file or holds more than the kind's bound. Blocking: called off the main thread.
std::optional<std::string> read(const std::filesystem::path& file, Kind kind);
/// The same with a refused file counted as not there: for reads where what isn't found is simply not found.
std::optional<std::string> readIfUsable(const std::filesystem::path& file, Kind kind);

/// Something (a file, a folder, a link) stands at the path.
bool exists(const std::filesystem::path& path);
/// The file's text when it can be read and is valid UTF-8 without NUL bytes; none otherwise. A refused file throws
/// SetupError::projectFile with ProjectFileError's sentence, for the planners that read it.
std::optional<std::string> readText(const std::filesystem::path& path, Kind kind);
/// Valid UTF-8 without NUL bytes (UTF-16 text always holds NULs or invalid bytes).
bool isUTF8Text(std::string_view text);

} // namespace qm::projectfile
