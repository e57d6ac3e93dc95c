#include "Platform/Crypto/Hex.hpp"

#include <sodium.h>

namespace qm::hex {

std::string encode(std::string_view bytes) {
    std::string out(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    out.pop_back(); // the terminating NUL sodium writes
    return out;
}

std::string encode(const Bytes& bytes) {
    return encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<Bytes> decode(std::string_view text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    Bytes out(text.size() / 2);
    std::size_t length = 0;
    // No characters to ignore and no end pointer: sodium fails unless every character is a digit pair.
    if (sodium_hex2bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr) != 0 ||
        length != out.size())
        return std::nullopt;
    return out;
}

} // namespace qm::hex
