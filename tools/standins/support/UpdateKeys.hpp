#pragma once

#include "Platform/Crypto/Ed25519.hpp"

#include <optional>
#include <string>
#include <string_view>

// Update keys as the stand-in generate_keys and sign_update keep them: one Secret Service item per key under
// the update framework's keychain service, the account being the key's name and the secret the standard
// Base64 of the key's 32-byte Ed25519 seed.
namespace qm::standins {

/// The seed of a private key text: Base64 of the 32-byte seed, or of the 96-byte form whose first 32 bytes are
/// the seed and whose last 32 the matching public key. Surrounding white space is ignored; none otherwise.
std::optional<ed25519::Seed> parsePrivateKey(std::string_view text);
std::string encodeSeed(const ed25519::Seed& seed);
std::string encodePublicKey(const ed25519::PublicKey& key);

} // namespace qm::standins
