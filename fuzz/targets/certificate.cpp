// A certificate file in the identities folder: PEM, DER or PKCS#12, possibly damaged.
#include "BuildEngine/KeychainSigningIdentities.hpp"
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)qm::KeychainSigningIdentities::readCertificate(qm::fuzz::text(data, size));
    } catch (const qm::Error&) {
    }
    return 0;
}
