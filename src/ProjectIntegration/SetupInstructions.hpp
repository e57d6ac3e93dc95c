#pragma once

#include "ProjectIntegration/ProjectInspection.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <optional>
#include <string>
#include <vector>

namespace qm {

/// The setup as steps the user follows in Xcode, for projects the program must not edit: exactly what the setup
/// planner would change, reduced to what the project still lacks. Reads and writes no file.
namespace SetupInstructions {

struct Step {
    std::string title;
    std::string detail;
    std::optional<std::string> code; ///< the exact text to type or paste

    /// "<title>: <detail>", then " " and the code with its line feeds written ", ".
    std::string plainText() const;
    bool operator==(const Step&) const = default;
};

std::vector<Step> steps(const ProjectInspection& inspection, const UploadLocation& location,
                        const std::optional<std::string>& publicKey);
/// The steps that give a sandboxed app what the update framework needs there.
std::vector<Step> sandboxSteps(const ProjectInspection& inspection);

} // namespace SetupInstructions
} // namespace qm
