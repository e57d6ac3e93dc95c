#pragma once

#include "BundleInspection/CodeSignatureInspecting.hpp"
#include "ReleaseCore/Tools/CommandPlan.hpp"
#include "ReleaseCore/Tools/ToolPaths.hpp"
#include "ReleaseCore/Tools/ToolRunning.hpp"

namespace qm {

/// Inspects signatures with the codesign tool through a tool runner. Holds no state of its own; the runner
/// must outlive it.
class CodesignInspector final : public CodeSignatureInspecting {
public:
    static constexpr double verifyTimeout = 300;
    static constexpr double displayTimeout = 120;

    CodesignInspector(ToolRunning& runner, ToolPaths paths) : runner_(runner), paths_(std::move(paths)) {}

    std::optional<std::string> verify(const std::filesystem::path& app, std::stop_token stop = {}) override;
    SignatureDetails readDetails(const std::filesystem::path& app, std::stop_token stop = {}) override;

    CommandPlan verifyPlan(const std::filesystem::path& app) const;
    CommandPlan displayPlan(const std::filesystem::path& app) const;
    CommandPlan entitlementsPlan(const std::filesystem::path& app) const;

private:
    ToolRunning& runner_;
    ToolPaths paths_;
};

} // namespace qm
