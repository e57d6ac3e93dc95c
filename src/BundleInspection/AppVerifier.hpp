#pragma once

#include "BundleInspection/AppExpectations.hpp"
#include "BundleInspection/BundleInfo.hpp"
#include "BundleInspection/CodeSignatureInspecting.hpp"
#include "BundleInspection/SignatureDetails.hpp"
#include "BundleInspection/VerificationIssue.hpp"
#include "ReleaseCore/Records/VerifiedApp.hpp"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qm {

/// Checks a built app against what the release promised. Every finding is returned, none is thrown.
class AppVerifier final {
public:
    struct Result {
        VerifiedApp app;
        /// In the order found.
        std::vector<VerificationIssue> issues;
        /// None when the bundle couldn't be read or its signature didn't verify.
        std::optional<SignatureDetails> signature;

        friend bool operator==(const Result&, const Result&) = default;
    };

    /// The inspector must outlive the verifier.
    explicit AppVerifier(CodeSignatureInspecting& inspector) : inspector_(inspector) {}

    /// Throws only what the inspector throws (ToolLaunchError when codesign can't be started).
    Result verify(const std::filesystem::path& app, const AppExpectations& expected, std::stop_token stop = {}) const;

    /// Why Sparkle can't work in the app's sandbox; empty for an app that isn't sandboxed.
    static std::vector<std::string> sandboxIssues(const BundleInfo& bundle, const SignatureDetails& signature,
                                                  const std::string& bundleIdentifier);

private:
    CodeSignatureInspecting& inspector_;
};

} // namespace qm
