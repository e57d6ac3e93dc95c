#pragma once

#include "Hosting/R2Credentials.hpp"

namespace qm {

/// Hands out the access key pair before every request. Throws R2Error (accessKeyMissing when the secret is
/// gone). Implementations register the secret with the Redactor and are callable from any thread.
class R2CredentialProviding {
public:
    virtual ~R2CredentialProviding() = default;
    virtual R2Credentials loadCredentials() const = 0;
};

/// A key pair the user has just typed or the setup has just made.
class StaticR2Credentials final : public R2CredentialProviding {
public:
    /// Registers the secret with the Redactor, so it never reaches a log.
    explicit StaticR2Credentials(R2Credentials value);
    R2Credentials loadCredentials() const override { return value_; }

private:
    R2Credentials value_;
};

} // namespace qm
