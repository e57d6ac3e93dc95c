#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace qm::fakes {

/// What a shell command line printed on its standard output and how it ended.
struct CommandOutput {
    /// The wait status as pclose gives it; -1 when the shell couldn't be started.
    int status = -1;
    std::string text;

    /// The exit code, or -1 when the command didn't exit normally.
    int exitCode() const { return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

/// Runs a fixed shell command line (no outside input in it) and collects its standard output.
inline CommandOutput runCommand(const std::string& command) {
    CommandOutput out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.text.append(buffer.data(), n);
    out.status = ::pclose(pipe);
    return out;
}

} // namespace qm::fakes
