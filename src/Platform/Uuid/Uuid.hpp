#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// A random (version 4) identifier, written as 36-character upper-case hyphenated text.
class Uuid final {
public:
    Uuid() = default; ///< The nil identifier (all zero).
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    static Uuid random();
    /// Reads the hyphenated form in either case; anything else gives none.
    static std::optional<Uuid> parse(std::string_view text);

    std::string text() const; ///< "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    friend auto operator<=>(const Uuid&, const Uuid&) = default;
    friend bool operator==(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace qm

template <> struct std::hash<qm::Uuid> {
    std::size_t operator()(const qm::Uuid& u) const noexcept {
        std::size_t h = 0;
        for (auto b : u.bytes()) h = h * 131 + b;
        return h;
    }
};
