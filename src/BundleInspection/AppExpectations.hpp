#pragma once

#include <optional>
#include <string>

namespace qm {

/// What a built app must carry to be the release that was asked for.
struct AppExpectations {
    std::string bundleIdentifier;
    /// Compared with the app's short version as text, not as a version.
    std::string version;
    std::string build;
    std::string feedURL;
    std::string publicKey;
    /// None accepts any team.
    std::optional<std::string> teamID;
    /// Skips the Developer ID, team and secure-timestamp checks.
    bool simulateDeveloperID = false;

    friend bool operator==(const AppExpectations&, const AppExpectations&) = default;
};

} // namespace qm
