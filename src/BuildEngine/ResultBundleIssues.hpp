#pragma once

#include "BuildEngine/BuildIssue.hpp"
#include "ReleaseCore/Records/Problem.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// Reads the issues of a failed build from `xcresulttool get build-results` and turns them into the problem
/// the user sees. Pure functions; neither fails.
namespace ResultBundleIssues {

/// The entries of "errors", then of "warnings"; an empty list for anything that isn't a JSON object.
std::vector<BuildIssue> parse(std::string_view data);

/// The build-failure problem: a summary of what failed and where, one details line per error followed by the
/// build's output, and the first error's file and line to open in Xcode. The message starts with the summary
/// sentence, directly followed by " Nothing was sent to Apple".
Problem problem(const std::string& appName, const std::string& version, const std::vector<BuildIssue>& issues,
                const std::string& output);

} // namespace ResultBundleIssues
} // namespace qm
