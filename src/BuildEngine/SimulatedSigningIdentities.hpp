#pragma once

#include "BuildEngine/SigningIdentityProviding.hpp"
#include "Platform/Time/Timestamp.hpp"

namespace qm {

/// The one made-up identity of simulation mode.
class SimulatedSigningIdentities final : public SigningIdentityProviding {
public:
    static constexpr const char* teamID = "SIMULATED1";

    explicit SimulatedSigningIdentities(Timestamp expires) : expires_(expires) {}

    std::vector<SigningIdentity> listIdentities() override;

    Timestamp expires() const { return expires_; }

private:
    Timestamp expires_;
};

/// The one identity of a simulated source: "Developer ID Application: Simulated Developer (SIMULATED1)", forty
/// "0" digits, its team and expiry. A project connected while Apple is simulated signs with it.
SigningIdentity simulatedSigningIdentity(const SimulatedSigningIdentities& source);

} // namespace qm
