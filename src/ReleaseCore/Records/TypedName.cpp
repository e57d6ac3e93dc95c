/*
 * Searches a typed name for its first direction control and, if there is one, words a refusal that
 * names the character by code point and Unicode name.
 */
#include "ReleaseCore/Records/TypedName.hpp"

#include "Platform/Text/Isolation.hpp"

#include <unicode/uchar.h>

#include <array>
#include <cstdio>

namespace qm {

std::optional<std::string> typedNameProblem(std::string_view name) {
    const auto control = text::firstDirectionControl(name);
    if (!control)
        return std::nullopt;
    // A code point has at most six hex digits, so eight bytes also hold the NUL. U+061C shows the
    // padding to four digits.
    std::array<char, 8> code{};
    std::snprintf(code.data(), code.size(), "%04X", static_cast<unsigned>(*control));
    std::array<char, 64> called{};
    UErrorCode status = U_ZERO_ERROR;
    u_charName(static_cast<UChar32>(*control), U_UNICODE_CHAR_NAME, called.data(), called.size(), &status);
    // When ICU finds no name, the message gives the code point alone.
    const std::string what = "U+" + std::string(code.data()) +
                             (U_SUCCESS(status) && called[0] != '\0' ? " (" + std::string(called.data()) + ")" : "");
    return "A name can't hold " + what +
           ", an invisible character that turns the text after it around. Type the name without it.";
}

} // namespace qm
