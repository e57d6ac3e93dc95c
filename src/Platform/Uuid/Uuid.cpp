/*
 * Makes random identifiers with libsodium and converts identifiers to and from hyphenated text.
 * The parser and the writer must agree on where the dashes stand: text positions 8, 13, 18 and 23
 * are the gaps before bytes 4, 6, 8 and 10.
 */
#include "Platform/Uuid/Uuid.hpp"

#include "Platform/Crypto/Hex.hpp"

#include <sodium.h>

#include <stdexcept>

namespace qm {

namespace {

constexpr bool isDash(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

Uuid Uuid::random() {
    // Must come before randombytes_buf(). It returns 1 when libsodium is already running, so only
    // a negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("The random number source could not be started.");
    std::array<std::uint8_t, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // The fixed length keeps text[i + 1] in range. The groups between dashes are 8, 4, 4, 4 and 12
    // digits, all even, so a pair never straddles a dash place and exactly 16 bytes are filled.
    if (text.size() != 36)
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isDash(i)) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hex::digitValue(text[i]);
        const int lo = hex::digitValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[out++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::text() const {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            s.push_back('-');
        s.push_back(hex[bytes_[i] >> 4]);
        s.push_back(hex[bytes_[i] & 0x0F]);
    }
    return s;
}

} // namespace qm
