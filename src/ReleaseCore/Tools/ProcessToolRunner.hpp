#pragma once

#include "Diagnostics/DiagnosticLog.hpp"
#include "ReleaseCore/Tools/ToolRunning.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace qm {

class Clock;

/// Starts tools as child processes: posix_spawn of the exact executable (no shell, no search path), standard
/// input from /dev/null, only descriptors 0, 1 and 2 open, default signal handling, its own process group.
/// A time-out or a cancellation sends SIGTERM to the child's group, then SIGKILL after a short grace period.
/// Immutable after construction; any number of runs may go on at once.
class ProcessToolRunner final : public ToolRunning {
public:
    static constexpr std::chrono::seconds defaultKillGrace{5};

    /// `environment` (normally processEnvironment()) is filtered once and kept as the base of every run.
    /// Time-outs and the grace period are measured on `clock`, which must outlive the runner. Each run writes
    /// "run <command line>" before the start and "<tool> exited <code> after <seconds>s" after the end to `log`.
    ProcessToolRunner(const std::map<std::string, std::string>& environment, Clock& clock,
                      std::chrono::milliseconds killGrace = defaultKillGrace,
                      DiagnosticLog log = DiagnosticLog("tools"));
    /// As above, on the system clock.
    explicit ProcessToolRunner(const std::map<std::string, std::string>& environment);
    ~ProcessToolRunner() override;

    ProcessToolRunner(const ProcessToolRunner&) = delete;
    ProcessToolRunner& operator=(const ProcessToolRunner&) = delete;

    ToolOutput run(const CommandPlan& plan, const ToolLineHandler& onLine, std::stop_token stop) override;

    const std::map<std::string, std::string>& baseEnvironment() const { return baseEnvironment_; }

    /// This process's environment as a map.
    static std::map<std::string, std::string> processEnvironment();
    /// Drops DYLD_*, __XPC_*, __XCODE*, XCTest* and exactly OS_ACTIVITY_DT_MODE and NSUnbufferedIO (case-sensitive).
    static std::map<std::string, std::string>
    filteredEnvironment(const std::map<std::string, std::string>& environment);
    /// The child's environment: the base with the plan's changes (empty value removes, other values set).
    static std::map<std::string, std::string> childEnvironment(const std::map<std::string, std::string>& base,
                                                               const std::map<std::string, std::string>& changes);

private:
    std::unique_ptr<Clock> ownedClock_;
    Clock& clock_;
    std::chrono::milliseconds killGrace_;
    DiagnosticLog log_;
    std::map<std::string, std::string> baseEnvironment_;
};

} // namespace qm
