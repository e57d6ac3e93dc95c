#pragma once

#include "Notarization/Stapling.hpp"
#include "ReleaseCore/Tools/CommandPlan.hpp"
#include "ReleaseCore/Tools/ToolPaths.hpp"
#include "ReleaseCore/Tools/ToolRunning.hpp"

#include <optional>
#include <string>

namespace qm {

/// Stapling with `xcrun stapler` and Gatekeeper's check with `spctl`, through the tool runner.
/// Every failure, a time-out included, is a NotaryError of kind other: "<label> failed: <output>".
class LiveStapler final : public Stapling {
public:
    static constexpr double timeout = 300;

    /// The runner must outlive the stapler. A developer folder reaches the stapler runs only, never spctl.
    LiveStapler(ToolRunning& runner, ToolPaths tools, std::optional<std::string> developerDir = std::nullopt);

    void staple(const std::filesystem::path& item, std::stop_token stop = {}) override;
    void validateStaple(const std::filesystem::path& item, std::stop_token stop = {}) override;
    void assess(const std::filesystem::path& item, bool isDiskImage, std::stop_token stop = {}) override;

    CommandPlan staplePlan(const std::filesystem::path& item) const;
    CommandPlan validatePlan(const std::filesystem::path& item) const;
    CommandPlan assessPlan(const std::filesystem::path& item, bool isDiskImage) const;

private:
    CommandPlan staplerPlan(const char* action, const std::filesystem::path& item) const;
    void run(const CommandPlan& plan, const std::string& label, std::stop_token stop) const;

    ToolRunning* runner_;
    ToolPaths tools_;
    std::optional<std::string> developerDir_;
};

} // namespace qm
