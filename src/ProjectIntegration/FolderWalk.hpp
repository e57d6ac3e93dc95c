#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace qm {

/// A depth-first walk of a folder tree in sorted name order, so every answer built on it is the same on every
/// machine. Hidden items (a leading dot) are skipped with everything inside them; links to folders are not
/// followed.
class FolderWalk final {
public:
    FolderWalk() = delete;

    struct Entry {
        std::filesystem::path path;
        bool isFolder = false;
        /// A folder that stands for one document or bundle (an app, a framework, a project, …).
        bool isPackage = false;
    };
    enum class Step { descend, skipDescendants, stop };
    struct Options {
        bool enterPackages = true;
    };

    /// Visits every entry below `root` (not the root itself). False when the root can't be read as a folder.
    static bool walk(const std::filesystem::path& root, const std::function<Step(const Entry&)>& visit,
                     Options options);
    static bool walk(const std::filesystem::path& root, const std::function<Step(const Entry&)>& visit) {
        return walk(root, visit, Options{});
    }
    /// The extension names a package folder: app appex framework bundle plugin kext xpc xcodeproj xcworkspace
    /// xcframework playground icon docc rtfd pkg.
    static bool isPackageExtension(std::string_view extension);
};

} // namespace qm
