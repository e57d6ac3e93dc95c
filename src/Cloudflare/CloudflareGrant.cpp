/*
 * Keeps the sign-in token with its expiry and registers it for redaction on construction.
 */
#include "Cloudflare/CloudflareGrant.hpp"

#include "Diagnostics/Redactor.hpp"

namespace qm {

CloudflareGrant::CloudflareGrant(std::string accessToken, TimePoint expires)
    : accessToken_(std::move(accessToken)), expires_(expires) {
    // Takes the member, since the parameter has already been moved from.
    Redactor::registerSecret(accessToken_);
}

} // namespace qm
