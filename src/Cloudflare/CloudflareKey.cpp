/*
 * Derives the S3 secret from a token's value by hashing it, and registers both for log redaction.
 */
#include "Cloudflare/CloudflareKey.hpp"

#include "Diagnostics/Redactor.hpp"
#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"

namespace qm {

CloudflareKey::CloudflareKey(std::string id, std::string value) : id_(std::move(id)), value_(std::move(value)) {
    // Reads the member because the parameter has already been moved from.
    Redactor::registerSecret(value_);
}

std::string CloudflareKey::secretAccessKey() const {
    std::string secret = hex::encode(Sha256::digest(value_));
    Redactor::registerSecret(secret);
    return secret;
}

} // namespace qm
