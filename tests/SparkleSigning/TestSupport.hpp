#pragma once

#include "fakes/CommandOutput.hpp"

#include <cstdlib>
#include <string>

namespace qm::testing_support {

/// Runs a fixed shell command line (no outside input in it); gives its standard output.
inline std::string shell(const std::string& command) {
    return fakes::runCommand(command).text;
}

/// Single-quotes a path for the shell.
inline std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace qm::testing_support
