#pragma once

#include "Platform/Json/Json.hpp"

#include <array>
#include <string_view>

namespace qm {

/// How release notes are written.
enum class NotesFormat { plainText, markdown };

/// "Plain text" or "Markdown".
inline std::string_view title(NotesFormat format) {
    return format == NotesFormat::markdown ? "Markdown" : "Plain text";
}

namespace json {
template <> struct EnumTraits<NotesFormat> {
    static constexpr std::array<std::pair<NotesFormat, std::string_view>, 2> cases{{
        {NotesFormat::plainText, "plain-text"},
        {NotesFormat::markdown, "markdown"},
    }};
};
} // namespace json

} // namespace qm
