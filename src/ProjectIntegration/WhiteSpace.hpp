#pragma once

#include <cstddef>
#include <string_view>

// Unicode white space as the project-file editors see it, on UTF-8 text (invalid bytes count as other characters).
namespace qm::whitespace {

/// True when every character is Unicode white space (also for the empty text).
bool isAll(std::string_view text);
/// Bytes of the white space at the start of text.
std::size_t leading(std::string_view text);
/// Text without white space at both ends.
std::string_view trimmed(std::string_view text);
/// Text without horizontal white space (spaces, tabs and other Zs characters) at both ends.
std::string_view trimmedHorizontal(std::string_view text);

} // namespace qm::whitespace
