#pragma once

#include "ReleaseCore/Records/SparkleSandbox.hpp"

#include <optional>
#include <string>
#include <vector>

namespace qm {

/// The app's sandbox and what Sparkle still lacks in it.
struct SandboxInspection {
    enum class Declaration { buildSetting, entitlementsFile, both };

    Declaration declaration = Declaration::buildSetting;
    std::optional<std::string> entitlementsPath;
    SparkleSandboxState state;
    std::vector<SparkleSandboxRequirement> missing;

    bool isSatisfied() const { return missing.empty(); }

    bool operator==(const SandboxInspection&) const = default;
};

} // namespace qm
