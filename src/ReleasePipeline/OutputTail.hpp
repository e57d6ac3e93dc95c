#pragma once

#include "ReleaseCore/Tools/ToolOutput.hpp"

#include <string>

namespace qm {

/// The end of a failed tool's output for a problem's details: its combined text cut at each "\n", empty lines
/// dropped, the last 30 lines kept (all when there are fewer), joined with "\n".
std::string outputTail(const ToolOutput& output);

} // namespace qm
