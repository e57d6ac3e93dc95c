/*
 * Runs a plan as a child process and returns its collected output, passing lines to the caller as
 * they arrive. The base environment is filtered once at construction, and each run lays its plan's
 * changes over a copy. Everything else a run needs lives in local variables, which lets runs
 * overlap.
 */
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"

#include "Platform/Concurrency/Clock.hpp"
#include "ReleaseCore/Tools/ChildProcess.hpp"
#include "ReleaseCore/Tools/OutputCollector.hpp"

#include <array>
#include <cstdio>
#include <string_view>

extern char** environ;

namespace qm {

namespace {

// One decimal place, e.g. 1340 ms gives "1.3".
std::string secondsText(Clock::Duration elapsed) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double>(elapsed).count());
    return text;
}

} // namespace

ProcessToolRunner::ProcessToolRunner(const std::map<std::string, std::string>& environment, Clock& clock,
                                     std::chrono::milliseconds killGrace, DiagnosticLog log)
    : clock_(clock), killGrace_(killGrace), log_(std::move(log)), baseEnvironment_(filteredEnvironment(environment)) {}

// clock_ binds to *ownedClock_, so ownedClock_ must stay declared before clock_: members are
// initialised in declaration order.
ProcessToolRunner::ProcessToolRunner(const std::map<std::string, std::string>& environment)
    : ownedClock_(std::make_unique<SystemClock>()), clock_(*ownedClock_), killGrace_(defaultKillGrace), log_("tools"),
      baseEnvironment_(filteredEnvironment(environment)) {}

// Defined here because the header only forward-declares Clock, and deleting through the unique_ptr
// needs the complete type.
ProcessToolRunner::~ProcessToolRunner() = default;

ToolOutput ProcessToolRunner::run(const CommandPlan& plan, const ToolLineHandler& onLine, std::stop_token stop) {
    OutputCollector collector(onLine);
    ChildProcessSetup setup;
    setup.environment = childEnvironment(baseEnvironment_, plan.environment);
    // Capturing by reference works because runChildProcess returns only after both outputs are
    // drained, while the collector still exists. Standard input stays unset, so the child reads
    // /dev/null.
    setup.onChunk = [&collector](ToolStream stream, const std::uint8_t* data, std::size_t size) {
        collector.append(stream, data, size);
    };

    log_.debug("run " + plan.commandLine());
    const auto start = clock_.now();
    const ChildProcessEnd end = runChildProcess(plan, setup, clock_, killGrace_, std::move(stop));
    // Only now is it certain that a last line without a line feed is complete. A launch error
    // skips this and the closing log entry.
    collector.flush();

    ToolOutput output;
    // After a signal this is the signal's number, e.g. 15 for SIGTERM.
    output.exitCode = end.code;
    output.stdout = std::move(collector.bytes(ToolStream::stdout));
    output.stderr = std::move(collector.bytes(ToolStream::stderr));
    output.timedOut = end.timedOut;
    log_.debug(plan.toolName() + " exited " + std::to_string(output.exitCode) + " after " +
               secondsText(clock_.now() - start) + "s");
    return output;
}

std::map<std::string, std::string> ProcessToolRunner::processEnvironment() {
    std::map<std::string, std::string> out;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry(*e);
        // Splits at the first equals sign, so "A=b=c" gives A the value "b=c". Entries without a
        // name or an equals sign are skipped, and the first of duplicate names wins.
        auto eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0)
            continue;
        out.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return out;
}

std::map<std::string, std::string>
ProcessToolRunner::filteredEnvironment(const std::map<std::string, std::string>& environment) {
    static constexpr std::array<std::string_view, 4> droppedPrefixes{"DYLD_", "__XPC_", "__XCODE", "XCTest"};
    static constexpr std::array<std::string_view, 2> droppedNames{"OS_ACTIVITY_DT_MODE", "NSUnbufferedIO"};
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : environment) {
        bool dropped = false;
        for (auto prefix : droppedPrefixes)
            dropped = dropped || std::string_view(name).starts_with(prefix);
        for (auto exact : droppedNames)
            dropped = dropped || name == exact;
        if (!dropped)
            out.emplace(name, value);
    }
    return out;
}

std::map<std::string, std::string>
ProcessToolRunner::childEnvironment(const std::map<std::string, std::string>& base,
                                    const std::map<std::string, std::string>& changes) {
    // The changes are applied after filtering, so a plan can still set a DYLD_ variable. An empty
    // value already in the base stays unless the plan names it.
    auto out = base;
    for (const auto& [name, value] : changes) {
        if (value.empty())
            out.erase(name);
        else
            out[name] = value;
    }
    return out;
}

} // namespace qm
