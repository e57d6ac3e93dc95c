#pragma once

#include "BuildEngine/XcodeEnvironment.hpp"
#include "ReleaseCore/Tools/CommandPlan.hpp"
#include "ReleaseCore/Tools/ToolPaths.hpp"
#include "ReleaseCore/Tools/ToolRunning.hpp"

#include <optional>
#include <stop_token>
#include <string>

namespace qm {

/// Finds the Xcode in use with three short tool runs: `xcode-select -p`, `xcodebuild -version` and
/// `xcodebuild -checkFirstLaunchStatus`. Holds no state.
namespace XcodeProbe {

inline constexpr double selectTimeout = 20;
inline constexpr double versionTimeout = 60;
inline constexpr double licenseTimeout = 60;

/// The Xcode application that holds a developer folder: "/Applications/Xcode.app/Contents/Developer" gives
/// "/Applications/Xcode.app"; a folder not named "Developer" is returned unchanged.
std::string appPath(const std::string& developerDir);

/// The three runs, in order; each sets DEVELOPER_DIR when a folder is given.
CommandPlan selectPlan(const ToolPaths& tools, const std::optional<std::string>& developerDir);
CommandPlan versionPlan(const ToolPaths& tools, const std::optional<std::string>& developerDir);
CommandPlan licensePlan(const ToolPaths& tools, const std::optional<std::string>& developerDir);

/// The Xcode of the given developer folder, or of the one `xcode-select` names; none when no usable Xcode is
/// found. An Xcode whose licence wasn't accepted comes back with `licenseAccepted` false. Never throws.
std::optional<XcodeEnvironment> probe(ToolRunning& runner, const ToolPaths& tools,
                                      const std::optional<std::string>& developerDir, std::stop_token stop = {});

} // namespace XcodeProbe
} // namespace qm
