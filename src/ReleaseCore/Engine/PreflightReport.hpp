/*
 * A plain value of optional findings that can be compared and used as a key in hashed containers.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace qm {

/// What the preflight found out about the tools and the project's git state.
struct PreflightReport {
    std::optional<std::string> xcodeVersion;
    std::optional<std::string> gitBranch;
    std::optional<std::string> gitCommit;
    // Three states: empty is not the same as a clean tree.
    std::optional<bool> gitDirty;

    bool operator==(const PreflightReport&) const = default;
};

} // namespace qm

// Covers the same four fields as operator==, so equal reports hash alike; a new field belongs here
// too.
template <> struct std::hash<qm::PreflightReport> {
    std::size_t operator()(const qm::PreflightReport& r) const noexcept {
        std::size_t h = std::hash<std::optional<std::string>>()(r.xcodeVersion);
        h = h * 31 + std::hash<std::optional<std::string>>()(r.gitBranch);
        h = h * 31 + std::hash<std::optional<std::string>>()(r.gitCommit);
        return h * 31 + std::hash<std::optional<bool>>()(r.gitDirty);
    }
};
