/*
 * Measures and trims white space by walking UTF-8 text one code point at a time from either end,
 * with the character test passed in. Results are byte offsets or views into the caller's text, so
 * that text must outlive them.
 */
#include "ProjectIntegration/WhiteSpace.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace qm::whitespace {
namespace {

using Test = bool (*)(UChar32);

// ICU's decoding macros give a negative value for an invalid sequence; it counts as no space and
// stops the walk.
bool unicodeSpace(UChar32 c) {
    return c >= 0 && u_isUWhiteSpace(c);
}

bool horizontalSpace(UChar32 c) {
    return c >= 0 && u_isblank(c);
}

std::size_t leadingWhere(std::string_view text, Test test) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        std::int32_t next = i;
        UChar32 c;
        // Advances a copy, so i stays before the first character that fails the test.
        U8_NEXT(s, next, length, c);
        if (!test(c))
            break;
        i = next;
    }
    return static_cast<std::size_t>(i);
}

std::size_t trailingStart(std::string_view text, Test test) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t i = static_cast<std::int32_t>(text.size());
    while (i > 0) {
        std::int32_t previous = i;
        UChar32 c;
        U8_PREV(s, 0, previous, c);
        if (!test(c))
            break;
        i = previous;
    }
    return static_cast<std::size_t>(i);
}

std::string_view trimmedWhere(std::string_view text, Test test) {
    const std::size_t start = leadingWhere(text, test);
    text.remove_prefix(start);
    // Text that is all white space is already empty here and stays so.
    return text.substr(0, trailingStart(text, test));
}

} // namespace

bool isAll(std::string_view text) {
    return leadingWhere(text, unicodeSpace) == text.size();
}

std::size_t leading(std::string_view text) {
    return leadingWhere(text, unicodeSpace);
}

std::string_view trimmed(std::string_view text) {
    return trimmedWhere(text, unicodeSpace);
}

std::string_view trimmedHorizontal(std::string_view text) {
    return trimmedWhere(text, horizontalSpace);
}

} // namespace qm::whitespace
