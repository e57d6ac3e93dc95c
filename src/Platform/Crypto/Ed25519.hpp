#pragma once

#include "Platform/Core/Error.hpp"

#include <array>
#include <cstdint>
#include <string_view>

// Ed25519 signatures (RFC 8032). A private key is kept as its 32-byte seed.
namespace qm::ed25519 {

using Seed = std::array<std::uint8_t, 32>;
using PublicKey = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;

struct KeyPair {
    Seed seed;
    PublicKey publicKey;
    bool operator==(const KeyPair&) const = default;
};

/// A new key pair from the system's random source.
KeyPair generate();
KeyPair keyPairFromSeed(const Seed& seed);
PublicKey publicKeyFromSeed(const Seed& seed);

/// Detached signature of the message.
Signature sign(std::string_view message, const Seed& seed);
Signature sign(const Bytes& message, const Seed& seed);

bool verify(const Signature& signature, std::string_view message, const PublicKey& publicKey);
/// For decoded text: false when the signature is not 64 bytes or the key not 32.
bool verify(const Bytes& signature, std::string_view message, const Bytes& publicKey);

} // namespace qm::ed25519
