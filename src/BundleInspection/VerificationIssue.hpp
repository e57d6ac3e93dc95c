#pragma once

#include <string>

namespace qm {

/// One finding of the app verifier.
struct VerificationIssue {
    enum class Kind {
        mismatch,    ///< the app differs from the release input
        sparkle,     ///< Sparkle missing or too old
        signature,   ///< signing problems
        unsupported, ///< something that can't be released
        sandbox,     ///< Sparkle can't work in the app's sandbox
    };

    Kind kind = Kind::mismatch;
    /// A complete sentence for the user.
    std::string message;

    friend bool operator==(const VerificationIssue&, const VerificationIssue&) = default;
};

} // namespace qm
