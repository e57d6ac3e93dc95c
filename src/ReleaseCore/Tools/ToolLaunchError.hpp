#pragma once

#include "Platform/Core/Error.hpp"
#include "ReleaseCore/Tools/CommandPlan.hpp"

#include <string>

namespace qm {

/// The child process could not be started. what(): "Couldn't run <tool name>: <reason>".
class ToolLaunchError final : public Error {
public:
    ToolLaunchError(CommandPlan plan, std::string reason);

    const CommandPlan& plan() const { return plan_; }
    /// The system's description of the start failure, e.g. "No such file or directory".
    const std::string& reason() const { return reason_; }

private:
    CommandPlan plan_;
    std::string reason_;
};

} // namespace qm
