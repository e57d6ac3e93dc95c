#pragma once

#include "ReleaseCore/Tools/CommandPlan.hpp"
#include "ReleaseCore/Tools/ToolStream.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>

namespace qm {

class Clock;

/// Receives each non-empty chunk of a child's output as it is read, on the thread that runs the child.
using ToolChunkHandler = std::function<void(ToolStream, const std::uint8_t* data, std::size_t size)>;

/// What a child process gets besides its plan's program, arguments, folder and time-out.
struct ChildProcessSetup {
    /// The child's whole environment; nothing of this process's own is added.
    std::map<std::string, std::string> environment;
    /// Written to the child's standard input once it has started, which is then closed; absent means the child
    /// reads /dev/null. A child that stops reading early loses the rest, and the run goes on.
    std::optional<std::string> standardInput;
    /// Every chunk of standard output and standard error, in arrival order per stream; nothing is kept here.
    ToolChunkHandler onChunk;
};

/// How a child process ended.
struct ChildProcessEnd {
    /// True when the child called exit; false when a signal ended it.
    bool exited = true;
    /// The exit status, or the number of the signal that ended the child.
    std::int32_t code = 0;
    /// True when the plan's time-out asked the child to terminate.
    bool timedOut = false;
};

/// Runs one child process to its end: posix_spawn of the plan's exact executable (no shell, no search path), only
/// descriptors 0, 1 and 2 open, default signal handling, its own process group. One poll loop feeds standard
/// input and reads both outputs; a time-out or a stop request sends SIGTERM to the group, then SIGKILL after
/// `killGrace`. Returns after the child has ended and both outputs are drained. Outputs still held `killGrace`
/// after the child exited end its group the same way; the run then waits for the killed members of the group, but
/// not for a descendant outside it (a session of its own) that still holds them. Throws ToolLaunchError when the
/// child can't be started. This is the one process layer: the tool runner and the curl runner both use it.
ChildProcessEnd runChildProcess(const CommandPlan& plan, const ChildProcessSetup& setup, Clock& clock,
                                std::chrono::milliseconds killGrace, std::stop_token stop);

} // namespace qm
