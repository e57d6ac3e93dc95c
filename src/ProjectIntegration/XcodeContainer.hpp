#pragma once

#include "Platform/Core/Error.hpp"
#include "ReleaseCore/Records/ContainerKind.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// A project or workspace read the way Xcode lists it: its projects and its schemes. Xcode's stand-in tools
/// answer from it.
class XcodeContainer final {
public:
    /// One target a scheme builds: the project that holds it and its name.
    struct Buildable {
        std::filesystem::path project;
        std::string targetName;

        bool operator==(const Buildable&) const = default;
    };
    struct Scheme {
        std::string name;
        std::vector<Buildable> buildables;
    };

    /// Throws XcodeContainerError when nothing is there, or the workspace's contents can't be read.
    static XcodeContainer open(const std::filesystem::path& container);

    const std::filesystem::path& path() const { return path_; }
    ContainerKind kind() const { return kind_; }
    /// The name without its extension.
    std::string name() const { return path_.stem().string(); }
    /// The project itself, or the workspace's projects in its order.
    const std::vector<std::filesystem::path>& projects() const { return projects_; }
    /// Shared schemes (xcshareddata/xcschemes) of the container and its projects; a project that shares none
    /// gets one scheme per target, as Xcode makes them. Sorted by name, each name once.
    /// Throws XcodeContainerError naming the project when a project without shared schemes can't be read.
    std::vector<Scheme> schemes() const;

private:
    std::filesystem::path path_;
    ContainerKind kind_ = ContainerKind::project;
    std::vector<std::filesystem::path> projects_;
};

class XcodeContainerError final : public Error {
public:
    using Error::Error;
    /// One of the container's projects can't be read.
    static XcodeContainerError unreadableProject(const std::filesystem::path& project, const std::string& reason) {
        XcodeContainerError error(reason);
        error.project_ = project;
        return error;
    }
    /// The project that couldn't be read, when that was the trouble.
    const std::optional<std::filesystem::path>& project() const { return project_; }

private:
    std::optional<std::filesystem::path> project_;
};

} // namespace qm
