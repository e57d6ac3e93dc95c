#pragma once

#include "BundleInspection/SignatureDetails.hpp"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace qm {

/// Checks and reads the code signature of a built app.
class CodeSignatureInspecting {
public:
    virtual ~CodeSignatureInspecting() = default;

    /// None when the signature verifies, else the checking tool's output (possibly empty).
    /// Throws ToolLaunchError when the tool can't be started.
    virtual std::optional<std::string> verify(const std::filesystem::path& app, std::stop_token stop = {}) = 0;
    /// The signature's details; what can't be read stays empty. Throws ToolLaunchError.
    virtual SignatureDetails readDetails(const std::filesystem::path& app, std::stop_token stop = {}) = 0;

protected:
    CodeSignatureInspecting() = default;
    CodeSignatureInspecting(const CodeSignatureInspecting&) = default;
    CodeSignatureInspecting& operator=(const CodeSignatureInspecting&) = default;
};

} // namespace qm
