#include "BuildEngine/SimulatedSigningIdentities.hpp"

namespace qm {

std::vector<SigningIdentity> SimulatedSigningIdentities::listIdentities() {
    return {SigningIdentity{"Developer ID Application: Simulated Developer (SIMULATED1)", std::string(40, '0'), teamID,
                            expires_}};
}

} // namespace qm
