/*
 * Keeps the writing direction of inserted text from spilling into what surrounds it. The functions
 * walk UTF-8 by code point with ICU and copy slices of the input instead of encoding anew. One
 * wraps a text in isolate marks when its characters call for it, another does so for each part of
 * a path, and the last two find or drop direction controls through a shared range test.
 */
#include "Platform/Text/Isolation.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace qm::text {

std::string isolated(std::string_view s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    bool needed = false;
    for (int32_t i = 0; i < length && !needed;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // One character of these classes settles the answer and ends the scan; Latin letters and
        // European digits fall to the default case.
        switch (u_charDirection(c)) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
        case U_ARABIC_NUMBER:
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_POP_DIRECTIONAL_FORMAT:
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE:
        case U_POP_DIRECTIONAL_ISOLATE:
            needed = true;
            break;
        default:
            break;
        }
    }
    if (!needed)
        return std::string(s);
    // The closing PDI also ends any embedding or override the text opened and left open, so none reaches past it;
    // a PDI of the text's own that closes nothing would close ours early, and is left out.
    std::string out = "\u2068";
    // Counts the isolates the text itself has opened so far. For U+2067, "a", U+2069, U+2069, "b"
    // the first closing mark takes it from 1 back to 0, and the second finds 0 and is dropped.
    int open = 0;
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c == 0x2066 || c == 0x2067 || c == 0x2068)
            ++open;
        else if (c == 0x2069) {
            if (open == 0)
                continue;
            --open;
        }
        // Copies the original bytes of the code point, so an ill-formed sequence passes through
        // unaltered.
        out.append(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out + "\u2069";
}

std::string isolatedPath(std::string_view path) {
    std::string out;
    // Slashes are added outside the marks, one for each slash found. Empty parts come back empty
    // from `isolated`, so "/a//b/" keeps its four slashes in place, and a path without a slash is
    // done in one round.
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        out += isolated(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos)
            return out;
        out += '/';
        start = slash + 1;
    }
}

namespace {

// An ill-formed sequence decodes to a negative value, which lies in neither range, so it is
// neither reported nor removed. The marks U+200E and U+200F are outside them too.
bool isDirectionControl(UChar32 c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::optional<char32_t> firstDirectionControl(std::string_view s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (isDirectionControl(c))
            return static_cast<char32_t>(c);
    }
    return std::nullopt;
}

std::string withoutDirectionControls(std::string_view s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    std::string out;
    // Code points are only left out, so the result can't outgrow this reservation.
    out.reserve(s.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (!isDirectionControl(c))
            out.append(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

} // namespace qm::text
