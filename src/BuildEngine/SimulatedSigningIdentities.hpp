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

} // namespace qm
