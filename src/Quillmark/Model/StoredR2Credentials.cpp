/*
 * Looks the secret up by key id on each call and registers it with the redactor before returning
 * the pair.
 */
#include "Quillmark/Model/StoredR2Credentials.hpp"

#include "Diagnostics/Redactor.hpp"
#include "Hosting/R2Error.hpp"

namespace qm {

R2Credentials StoredR2Credentials::loadCredentials() const {
    // A null store reads as no secret.
    const auto secret = store_ ? store_->read(keyID_) : std::nullopt;
    if (!secret || secret->empty())
        throw R2Error::accessKeyMissing(keyID_);
    Redactor::registerSecret(*secret);
    return R2Credentials{keyID_, *secret};
}

} // namespace qm
