/*
 * Finds a header field by walking the list in received order, so the first of several fields with
 * the same name wins.
 */
#include "Appcast/HTTPResponse.hpp"

#include <algorithm>

namespace qm {
namespace {

char asciiLower(char c) {
    // Only A to Z change, whatever the C locale.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

} // namespace

std::optional<std::string> HTTPResponse::header(std::string_view name) const {
    for (const auto& [field, value] : headerFields) {
        if (equalsIgnoringAsciiCase(field, name)) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace qm
