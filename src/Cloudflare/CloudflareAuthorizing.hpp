#pragma once

#include "Cloudflare/CloudflareGrant.hpp"
#include "Platform/Url/Url.hpp"

#include <functional>
#include <stop_token>

namespace qm {

/// The Cloudflare sign-in. Blocking; a requested stop ends a sign-in with CloudflareError signInCancelled.
class CloudflareAuthorizing {
public:
    /// Opens a web address in the user's browser; returns at once.
    using Opener = std::function<void(const Url&)>;

    virtual ~CloudflareAuthorizing() = default;

    /// Signs in; fails only with CloudflareError.
    virtual CloudflareGrant signIn(const Opener& open, std::stop_token stop) = 0;
    /// Revokes the grant; reports no failure.
    virtual void revoke(const CloudflareGrant& grant, std::stop_token stop) = 0;
};

} // namespace qm
