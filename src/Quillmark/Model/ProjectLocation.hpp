#pragma once

#include "ReleaseCore/Records/Problem.hpp"
#include "ReleaseCore/Records/Project.hpp"

#include <filesystem>
#include <string>

namespace qm {

/// The card of a project whose Xcode project is no longer at its recorded path. The message shows the path with
/// the home folder as "~"; the details keep the full path.
Problem missingProjectProblem(const Project& project, const std::filesystem::path& home);
/// The same with the user's own home folder.
Problem missingProjectProblem(const Project& project);

/// The path with a leading home folder written as "~".
std::string abbreviatingHome(const std::string& path, const std::filesystem::path& home);

/// A project's container path as connections compare it: absolute, "." and ".." folded, links resolved, no
/// trailing "/"; letter case counts.
std::string standardizedContainerPath(const std::filesystem::path& container);

/// Whether the path names an Xcode project or workspace, taken as standardizedContainerPath takes it (so a trailing
/// "/" or "/." doesn't hide its name): the name ends in ".xcodeproj" or ".xcworkspace", in any letter case.
bool isXcodeContainer(const std::filesystem::path& path);

/// Whether `path` lies strictly below `folder`, compared on whole names once both are made absolute, their existing
/// symbolic links resolved and "." and ".." folded. The folder itself is not inside it (with or without a trailing
/// "/"), neither is a sibling whose name merely begins with the folder's name ("AppKit" beside "App"), nor a path
/// that climbs out with ".." or through a link.
bool isPathInside(const std::filesystem::path& path, const std::filesystem::path& folder);

} // namespace qm
