#pragma once

#include "ReleaseCore/Records/SigningSetup.hpp"

#include <vector>

namespace qm {

/// Lists the Developer ID Application identities that releases can sign with.
class SigningIdentityProviding {
public:
    virtual ~SigningIdentityProviding() = default;
    /// May throw; the live and simulated providers never do.
    virtual std::vector<SigningIdentity> listIdentities() = 0;

protected:
    SigningIdentityProviding() = default;
    SigningIdentityProviding(const SigningIdentityProviding&) = default;
    SigningIdentityProviding& operator=(const SigningIdentityProviding&) = default;
};

} // namespace qm
