#pragma once

#include "ReleaseCore/Records/InputProblem.hpp"

#include <string>
#include <string_view>
#include <vector>

/// The checks on what the user types for a release. Each stops at the first failed check and throws
/// exactly that InputProblem, nothing else.
namespace qm::ReleaseInputValidation {

/// The cleaned notes: line ends unified to line feeds, trimmed; at most 4000 characters, no control
/// or format characters besides tab and line feed.
std::string notes(std::string_view notes);

/// The trimmed version: not empty, at most 64 characters, no control or format characters, numeric.
std::string version(std::string_view version);

/// Accepts a valid build number (untrimmed) that ranks above every build already in the feed.
void build(std::string_view build, const std::vector<std::string>& existing);

} // namespace qm::ReleaseInputValidation
