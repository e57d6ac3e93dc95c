#pragma once

#include "Platform/Core/Error.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::hex {

/// Lower-case hexadecimal, two digits per byte.
std::string encode(std::string_view bytes);
std::string encode(const Bytes& bytes);
template <std::size_t N> std::string encode(const std::array<std::uint8_t, N>& bytes) {
    return encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), N));
}
/// Either case; none for an odd length or any other character.
std::optional<Bytes> decode(std::string_view text);

/// The value of one digit of either case; -1 for any other character.
constexpr int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace qm::hex
