/*
 * Percent-encodes text one byte at a time, so a multi-byte character becomes several escapes.
 */
#include "Cloudflare/PercentEncoding.hpp"

namespace qm {

std::string percentEncodeUnreserved(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so c >> 4 stays within 0 to 15 for high bytes: 0xE9 gives "%E9".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

} // namespace qm
