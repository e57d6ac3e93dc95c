#pragma once

#include "ReleaseCore/Tools/ToolRunning.hpp"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace qm {

/// The checked-out branch, the current commit and whether the work tree has uncommitted changes; whatever git
/// can't tell stays absent.
struct GitState {
    std::optional<std::string> branch;
    std::optional<std::string> commit;
    std::optional<bool> dirty;

    /// Runs the real git (branch and commit at once, then the status) with a 20 s limit each. Never fails.
    static GitState read(const std::filesystem::path& folder, ToolRunning& runner, std::stop_token stop = {});

    bool operator==(const GitState&) const = default;
};

} // namespace qm
