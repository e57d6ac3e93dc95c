#pragma once

#include "Hosting/R2CredentialProviding.hpp"
#include "Quillmark/Model/SecretStore.hpp"

#include <memory>
#include <string>

namespace qm {

/// The access key pair of an upload: the key id from the project's settings, the secret read from the store each
/// time a request is signed, so a secret saved later is used without rebuilding the client.
class StoredR2Credentials final : public R2CredentialProviding {
public:
    StoredR2Credentials(std::string keyID, std::shared_ptr<const SecretStore> store)
        : keyID_(std::move(keyID)), store_(std::move(store)) {}

    /// Throws R2Error::accessKeyMissing naming the key id when no secret is stored (or it can't be read).
    R2Credentials loadCredentials() const override;

private:
    std::string keyID_;
    std::shared_ptr<const SecretStore> store_;
};

} // namespace qm
