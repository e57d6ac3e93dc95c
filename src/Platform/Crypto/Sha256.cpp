#include "Platform/Crypto/Sha256.hpp"

#include "Platform/Crypto/CryptoError.hpp"
#include "Platform/Crypto/Hex.hpp"

#include <sodium.h>

#include <fstream>
#include <vector>

namespace qm {

struct Sha256::State {
    crypto_hash_sha256_state sodium;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    crypto_hash_sha256_init(&state_->sodium);
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

Sha256& Sha256::update(std::string_view bytes) {
    crypto_hash_sha256_update(&state_->sodium, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return *this;
}

Sha256& Sha256::update(const Bytes& bytes) {
    crypto_hash_sha256_update(&state_->sodium, bytes.data(), bytes.size());
    return *this;
}

Sha256Digest Sha256::finish() {
    Sha256Digest out{};
    crypto_hash_sha256_final(&state_->sodium, out.data());
    crypto_hash_sha256_init(&state_->sodium);
    return out;
}

Sha256Digest Sha256::digest(std::string_view bytes) {
    return Sha256().update(bytes).finish();
}

Sha256Digest Sha256::digest(const Bytes& bytes) {
    return Sha256().update(bytes).finish();
}

std::string Sha256::fileDigestHex(const std::filesystem::path& file) {
    std::error_code error;
    std::ifstream in(file, std::ios::binary);
    // A folder opens as a stream that reads as empty; it must not give the digest of nothing.
    if (!in || std::filesystem::is_directory(file, error))
        throw CryptoError("Couldn't read " + file.string() + " to compute its checksum.");
    Sha256 hash;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        hash.update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad())
        throw CryptoError("Couldn't read " + file.string() + " to compute its checksum.");
    return hex::encode(hash.finish());
}

Sha256Digest hmacSha256(std::string_view key, std::string_view message) {
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    Sha256Digest out{};
    crypto_auth_hmacsha256_final(&state, out.data());
    sodium_memzero(&state, sizeof state); // the state holds the key's pads
    return out;
}

Sha256Digest hmacSha256(const Bytes& key, std::string_view message) {
    return hmacSha256(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()), message);
}

} // namespace qm
