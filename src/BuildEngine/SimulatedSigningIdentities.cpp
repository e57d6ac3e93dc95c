/*
 * Supplies a single made-up identity whose name has the usual "Developer ID Application: ...
 * (team)" form, with the team and expiry taken from the simulated source.
 */
#include "BuildEngine/SimulatedSigningIdentities.hpp"

namespace qm {

SigningIdentity simulatedSigningIdentity(const SimulatedSigningIdentities& source) {
    return SigningIdentity{std::string("Developer ID Application: Simulated Developer (") +
                               SimulatedSigningIdentities::teamID + ")",
                           std::string(40, '0'), SimulatedSigningIdentities::teamID, source.expires()};
}

std::vector<SigningIdentity> SimulatedSigningIdentities::listIdentities() {
    return {simulatedSigningIdentity(*this)};
}

} // namespace qm
