/*
 * Turns a byte count into short text. Magnitudes below 1000 go out as whole bytes; larger ones are
 * divided by 1000 until the rounded figure fits a unit of the table, and the sign is put back in
 * front at the end.
 */
#include "Platform/Text/ByteCountFormatter.hpp"

#include "Platform/Text/Counted.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace qm::ByteCountFormatter {

namespace {

struct Unit {
    std::string_view name;
    int decimals;
};

// The order matters: the loop below divides by 1000 for each step to the next entry.
constexpr std::array<Unit, 6> units{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};

std::string number(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text(buffer);
    // Only zeros after a point may go: "2.50" becomes "2.5" and "2.00" becomes "2", but "120" has
    // no point and stays whole.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

} // namespace

std::string fileStyle(std::int64_t bytes) {
    if (bytes == 0)
        return "Zero KB";
    const bool negative = bytes < 0;
    // Work on the magnitude as unsigned so the most negative value has one too.
    const auto magnitude = negative ? 0 - static_cast<std::uint64_t>(bytes) : static_cast<std::uint64_t>(bytes);
    const std::string sign = negative ? "-" : "";
    if (magnitude < 1000)
        return sign + text::counted(static_cast<std::int64_t>(magnitude), "byte", "bytes");
    double value = static_cast<double>(magnitude) / 1000.0;
    std::size_t index = 0;
    for (;;) {
        const double scale = std::pow(10.0, units[index].decimals);
        // The unit is chosen by the rounded figure: 999,950 bytes are 999.95 KB, which rounds to
        // 1000, so the unrounded value moves on as 0.99995 and prints as "1 MB".
        const double rounded = std::round(value * scale) / scale;
        if (rounded < 1000.0 || index + 1 == units.size())
            return sign + number(rounded, units[index].decimals) + " " + std::string(units[index].name);
        value /= 1000.0;
        ++index;
    }
}

} // namespace qm::ByteCountFormatter
