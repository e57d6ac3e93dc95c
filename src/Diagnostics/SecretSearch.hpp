#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

/// Finds every occurrence of a fixed set of strings in a text in one pass, overlapping occurrences included.
/// Made once per set and shared. A window as long as the shortest string slides along the text; the two bytes
/// at its end tell how far it may move without stepping over an occurrence of any string (Horspool's rule on
/// pairs of bytes, which in text are far rarer than single ones), and the strings are compared only where
/// those two bytes end one of their first windows. Immutable, so any thread may use it.
class SecretSearch final {
public:
    /// Empty strings are left out.
    explicit SecretSearch(std::vector<std::string> secrets);

    /// Where the strings occur in `text`, as sorted [begin, end) byte ranges, overlapping and touching
    /// occurrences merged into one range.
    std::vector<std::pair<std::size_t, std::size_t>> ranges(std::string_view text) const;

private:
    static std::size_t pair(unsigned char first, unsigned char second) { return std::size_t{first} << 8 | second; }

    std::vector<std::string> secrets_;
    std::size_t window_ = 0;
    /// How far the window may move when it ends with this pair of bytes (at most 255); 0 for a pair that ends
    /// a string's first window, where the strings are compared.
    std::vector<std::uint8_t> shift_;
    /// How far it may move after that comparison.
    std::vector<std::uint8_t> shiftAfterCheck_;
    /// The strings whose first window ends with this byte.
    std::array<std::vector<std::size_t>, 256> endingWith_;
};

} // namespace qm
