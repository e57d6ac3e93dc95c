/*
 * Creates Ed25519 keys, signs messages and checks signatures through libsodium, with the 32-byte
 * seed standing as the private key. Work that needs sodium's full secret key rebuilds it from the
 * seed in expand() and wipes it on return. Each path into sodium's key and signature calls passes
 * ready() first, and the Bytes overloads convert their input and forward it.
 */
#include "Platform/Crypto/Ed25519.hpp"

#include "Platform/Crypto/CryptoError.hpp"

#include <sodium.h>

#include <algorithm>

namespace qm::ed25519 {

namespace {

// The header writes its array sizes as plain numbers, so the build stops here if sodium's
// constants differ from them.
static_assert(crypto_sign_SEEDBYTES == 32 && crypto_sign_PUBLICKEYBYTES == 32 && crypto_sign_BYTES == 64);

/// sodium's 64-byte secret key (seed followed by public key), wiped when it goes out of scope.
struct SecretKey {
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> bytes{};
    ~SecretKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

void ready() {
    // Repeated calls are fine: sodium returns 1 when it is already initialised, and only a
    // negative result means failure.
    if (sodium_init() < 0)
        throw CryptoError("The cryptography library could not be started.");
}

// Fills the caller's secret, so the caller's scope decides when the key is wiped.
PublicKey expand(const Seed& seed, SecretKey& secret) {
    ready();
    PublicKey publicKey{};
    crypto_sign_seed_keypair(publicKey.data(), secret.bytes.data(), seed.data());
    return publicKey;
}

} // namespace

KeyPair generate() {
    ready();
    KeyPair pair{};
    randombytes_buf(pair.seed.data(), pair.seed.size());
    pair.publicKey = publicKeyFromSeed(pair.seed);
    return pair;
}

KeyPair keyPairFromSeed(const Seed& seed) {
    return KeyPair{seed, publicKeyFromSeed(seed)};
}

PublicKey publicKeyFromSeed(const Seed& seed) {
    SecretKey secret;
    return expand(seed, secret);
}

Signature sign(std::string_view message, const Seed& seed) {
    SecretKey secret;
    expand(seed, secret);
    Signature signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret.bytes.data());
    return signature;
}

Signature sign(const Bytes& message, const Seed& seed) {
    return sign(std::string_view(reinterpret_cast<const char*>(message.data()), message.size()), seed);
}

bool verify(const Signature& signature, std::string_view message, const PublicKey& publicKey) {
    ready();
    return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), publicKey.data()) == 0;
}

bool verify(const Bytes& signature, std::string_view message, const Bytes& publicKey) {
    // The copies below write into fixed arrays, so a 65-byte signature would run past the end
    // without this check.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    Signature s{};
    PublicKey k{};
    std::copy(signature.begin(), signature.end(), s.begin());
    std::copy(publicKey.begin(), publicKey.end(), k.begin());
    return verify(s, message, k);
}

} // namespace qm::ed25519
