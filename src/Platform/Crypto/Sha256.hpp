#pragma once

#include "Platform/Core/Error.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qm {

using Sha256Digest = std::array<std::uint8_t, 32>;

/// SHA-256, fed in pieces. finish() ends one digest; the object then starts over, empty.
class Sha256 final {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    Sha256& update(std::string_view bytes);
    Sha256& update(const Bytes& bytes);
    Sha256Digest finish();

    static Sha256Digest digest(std::string_view bytes);
    static Sha256Digest digest(const Bytes& bytes);
    /// The file's digest as 64 lower-case hexadecimal digits; throws CryptoError when it cannot be read.
    static std::string fileDigestHex(const std::filesystem::path& file);

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// HMAC-SHA256 with a key of any length.
Sha256Digest hmacSha256(std::string_view key, std::string_view message);
Sha256Digest hmacSha256(const Bytes& key, std::string_view message);

} // namespace qm
