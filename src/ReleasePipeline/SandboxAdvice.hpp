#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm {

/// What a sandbox problem card says about a project: the missing settings, the manual steps and whether
/// Quillmark may add the settings itself. Made from a project inspection; kept apart from it so that the
/// problem texts need nothing but these facts.
struct SandboxAdvice {
    /// One sentence per missing sandbox requirement, in the inspection's order.
    std::vector<std::string> missing;
    /// The manual steps, one plain-text line each.
    std::vector<std::string> steps;
    /// Something is missing and nothing forces manual instructions.
    bool canAddSettings = false;
    /// Why only instructions can be offered, when that is so.
    std::optional<std::string> instructionsOnlyReason;

    bool operator==(const SandboxAdvice&) const = default;
};

} // namespace qm
