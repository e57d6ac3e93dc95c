#pragma once

#include "BuildEngine/XcodeEnvironment.hpp"
#include "ReleaseCore/Records/SigningSetup.hpp"

#include <optional>
#include <string>
#include <vector>

namespace qm {

/// This machine's release environment as last checked: the Xcode in use, the Developer ID identities and the
/// notarization profile.
struct EnvironmentStatus {
    std::optional<XcodeEnvironment> xcode;
    bool xcodeChecked = false;
    std::vector<SigningIdentity> identities;
    bool identitiesChecked = false;
    std::optional<std::string> notaryProfile; ///< the profile that was checked
    /// Whether the profile works; none before a check and when Apple couldn't be reached.
    std::optional<bool> notaryValid;
    std::optional<std::string> notaryMessage; ///< why the check did not succeed

    friend bool operator==(const EnvironmentStatus&, const EnvironmentStatus&) = default;
};

} // namespace qm
