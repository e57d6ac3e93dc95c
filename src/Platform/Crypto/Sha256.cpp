/*
 * Computes SHA-256 digests with OpenSSL and HMAC-SHA256 with libsodium. A Sha256 object owns one
 * OpenSSL context through State; update() feeds it, and finish() reads the result and prepares the
 * context for the next message. The one-shot digest() functions and fileDigestHex() run that same
 * sequence on an object of their own.
 */
#include "Platform/Crypto/Sha256.hpp"

#include "Platform/Crypto/CryptoError.hpp"
#include "Platform/Crypto/Hex.hpp"

#include <openssl/evp.h>
#include <sodium.h>

#include <fstream>
#include <vector>

namespace qm {

// OpenSSL's SHA-256 uses the CPU's SHA instructions, several times faster than a portable one on large files.
struct Sha256::State {
    State() : context(EVP_MD_CTX_new()) {
        if (!context || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
            // The destructor doesn't run when a constructor throws, so the context is freed here;
            // freeing null is allowed, which covers a failed allocation.
            EVP_MD_CTX_free(context);
            throw CryptoError("SHA-256 isn't available.");
        }
    }
    ~State() { EVP_MD_CTX_free(context); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    EVP_MD_CTX* context;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}

// Defaulted here because unique_ptr needs the complete State to destroy it. A moved-from object
// holds no state and must be assigned to before update() or finish().
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

Sha256& Sha256::update(std::string_view bytes) {
    EVP_DigestUpdate(state_->context, bytes.data(), bytes.size());
    return *this;
}

Sha256& Sha256::update(const Bytes& bytes) {
    EVP_DigestUpdate(state_->context, bytes.data(), bytes.size());
    return *this;
}

Sha256Digest Sha256::finish() {
    Sha256Digest out{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->context, out.data(), &length);
    // A finalised context takes no more data until it is initialised again.
    EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr);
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
    // A 100,000-byte file arrives as 65,536 bytes, then 34,464; that short read fails the stream,
    // but gcount() still gives its length, so the tail is hashed before the loop ends.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        hash.update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    }
    // Reaching the end sets eof and fail but not bad, so only a real read error throws, rather
    // than yielding a partial file's digest.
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
