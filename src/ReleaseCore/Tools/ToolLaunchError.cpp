/*
 * Builds the error for a tool that can't be started.
 */
#include "ReleaseCore/Tools/ToolLaunchError.hpp"

#include <utility>

namespace qm {

// The base is initialised first, so the message reads both arguments before they are moved.
ToolLaunchError::ToolLaunchError(CommandPlan plan, std::string reason)
    : Error("Couldn't run " + plan.toolName() + ": " + reason), plan_(std::move(plan)), reason_(std::move(reason)) {}

} // namespace qm
