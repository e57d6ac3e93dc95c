#pragma once

#include "ReleaseCore/Tools/CommandPlan.hpp"
#include "ReleaseCore/Tools/ToolOutput.hpp"
#include "ReleaseCore/Tools/ToolStream.hpp"

#include <functional>
#include <stop_token>
#include <string>

namespace qm {

/// Receives each complete output line (without its line feed) while a tool runs. May be called from any thread.
using ToolLineHandler = std::function<void(ToolStream, const std::string&)>;

/// Runs external tools. Every service that starts a tool goes through this interface.
class ToolRunning {
public:
    virtual ~ToolRunning() = default;

    /// Runs the plan to its end and returns its output. A non-zero exit, a time-out and a cancellation through
    /// `stop` are not errors: each returns the output. Throws ToolLaunchError when the child can't be started.
    virtual ToolOutput run(const CommandPlan& plan, const ToolLineHandler& onLine, std::stop_token stop) = 0;

    /// `run` without a line handler: the form the services use.
    ToolOutput runCollectingOutput(const CommandPlan& plan, std::stop_token stop = {}) {
        return run(plan, ToolLineHandler{}, std::move(stop));
    }

protected:
    ToolRunning() = default;
    ToolRunning(const ToolRunning&) = default;
    ToolRunning& operator=(const ToolRunning&) = default;
};

} // namespace qm
