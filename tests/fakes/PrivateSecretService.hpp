#pragma once

#include "Platform/Keychain/SecretServiceKeychain.hpp"

#include <cstdlib>
#include <string>

namespace qm::fakes {

/// Why a test that writes to a Secret Service has to be skipped; empty when it may run. Writes happen only
/// inside the private session of scripts/with-secret-service.sh, never in a developer's own keyring.
inline std::string privateSecretServiceSkipReason() {
    if (std::getenv("QM_PRIVATE_SECRET_SERVICE") == nullptr)
        return "No private Secret Service: run the tests through scripts/with-secret-service.sh";
    if (!SecretServiceKeychain::isReachable())
        return "The private Secret Service isn't reachable on the session bus";
    return {};
}

} // namespace qm::fakes
