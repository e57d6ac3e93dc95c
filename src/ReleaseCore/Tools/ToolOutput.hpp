#pragma once

#include "Platform/Core/Error.hpp"

#include <cstdint>
#include <string>

namespace qm {

/// The result of a finished tool run.
struct ToolOutput {
    /// The child's exit code, or the number of the signal that ended it (15 after a terminate request).
    std::int32_t exitCode = 0;
    Bytes stdout;
    Bytes stderr;
    /// True when the run's time-out asked the child to terminate.
    bool timedOut = false;

    friend bool operator==(const ToolOutput&, const ToolOutput&) = default;

    /// Standard output as UTF-8, every invalid sequence replaced by U+FFFD.
    std::string stdoutText() const;
    std::string stderrText() const;
    /// stdoutText and stderrText joined by one "\n", leaving out an empty one; nothing trimmed.
    std::string combinedText() const;
    /// Exit code 0 and no time-out.
    bool succeeded() const { return exitCode == 0 && !timedOut; }
};

/// Decodes bytes as UTF-8, replacing every invalid sequence with U+FFFD.
std::string decodeUtf8Lossy(const std::uint8_t* data, std::size_t size);

} // namespace qm
