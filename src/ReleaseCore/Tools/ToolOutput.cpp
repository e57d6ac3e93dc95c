/*
 * Decodes captured tool output into valid UTF-8 text. Bytes go through UTF-16 and back, with
 * malformed sequences becoming U+FFFD on the way. If ICU reports a failure, the raw bytes are
 * returned unchanged.
 */
#include "ReleaseCore/Tools/ToolOutput.hpp"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <climits>
#include <vector>

namespace qm {

std::string decodeUtf8Lossy(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return {};
    if (size > static_cast<std::size_t>(INT32_MAX) / 2) {
        // Too long for one ICU call: decode in pieces cut at code point starts.
        std::string out;
        std::size_t pos = 0;
        // A piece is below the size limit above, so the recursion goes one level deep.
        const std::size_t piece = std::size_t{1} << 28;
        while (pos < size) {
            std::size_t end = std::min(size, pos + piece);
            // Steps back over continuation bytes: a cut before the last byte of E2 82 AC moves to
            // before E2.
            while (end < size && end > pos && (data[end] & 0xC0) == 0x80)
                --end;
            // A piece of nothing but continuation bytes is cut at full length, or the loop would
            // never advance.
            if (end == pos)
                end = std::min(size, pos + piece);
            out += decodeUtf8Lossy(data + pos, end - pos);
            pos = end;
        }
        return out;
    }
    const auto* src = reinterpret_cast<const char*>(data);
    const auto length = static_cast<int32_t>(size);
    // Each input byte yields at most one UTF-16 unit.
    std::vector<UChar> utf16(size + 1);
    UErrorCode status = U_ZERO_ERROR;
    int32_t utf16Length = 0;
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16Length, src, length, 0xFFFD, nullptr,
                         &status);
    if (U_FAILURE(status))
        return std::string(src, size);
    // A UTF-16 unit needs at most three UTF-8 bytes; a surrogate pair needs four for its two
    // units.
    std::string out(static_cast<std::size_t>(utf16Length) * 3 + 1, '\0');
    int32_t outLength = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &outLength, utf16.data(), utf16Length, &status);
    if (U_FAILURE(status))
        return std::string(src, size);
    out.resize(static_cast<std::size_t>(outLength));
    return out;
}

std::string ToolOutput::stdoutText() const {
    return decodeUtf8Lossy(stdout.data(), stdout.size());
}

std::string ToolOutput::stderrText() const {
    return decodeUtf8Lossy(stderr.data(), stderr.size());
}

// The separating line feed is added only when both texts are non-empty.
std::string ToolOutput::combinedText() const {
    std::string out = stdoutText();
    std::string err = stderrText();
    if (out.empty())
        return err;
    if (err.empty())
        return out;
    return out + "\n" + err;
}

} // namespace qm
