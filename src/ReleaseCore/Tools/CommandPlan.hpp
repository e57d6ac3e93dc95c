#pragma once

#include "Platform/Json/Json.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// One run of one external tool.
struct CommandPlan {
    /// Path of the program file, used exactly as written (never looked up on a search path).
    std::string executable;
    std::vector<std::string> arguments;
    /// Changes to the runner's base environment: a non-empty value sets the variable, an empty value removes it.
    std::map<std::string, std::string> environment;
    /// The child's current directory; absent means the app's current directory.
    std::optional<std::string> workingDirectory;
    /// Seconds after a successful start at which the child is asked to terminate; absent means no limit.
    std::optional<double> timeout;

    friend bool operator==(const CommandPlan&, const CommandPlan&) = default;

    /// The command line for the log: executable, then the redacted arguments; elements holding a space are
    /// wrapped in single quotes; joined with single spaces.
    std::string commandLine() const;
    /// The last path component of `executable`, as named in log lines and launch errors.
    std::string toolName() const;
};

namespace json {
template <> struct Codec<CommandPlan> {
    static Json encode(const CommandPlan& plan);
    static CommandPlan decode(const Json& j);
};
} // namespace json

} // namespace qm

template <> struct std::hash<qm::CommandPlan> { std::size_t operator()(const qm::CommandPlan& plan) const noexcept; };
