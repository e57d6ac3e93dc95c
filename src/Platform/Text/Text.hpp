#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Character rules on UTF-8 text, through ICU. Invalid UTF-8 is read with U+FFFD in place of bad bytes.
namespace qm::text {

/// User-perceived characters (extended grapheme clusters).
std::size_t characterCount(std::string_view s);
/// True when a Unicode scalar of s is in general category Cc or Cf.
bool hasControlCharacter(std::string_view s);
/// Removes Unicode white space and newlines from both ends.
std::string trimmed(std::string_view s);
/// Full (locale-independent) lower-casing.
std::string lowercased(std::string_view s);
/// The first `count` user-perceived characters.
std::string prefixCharacters(std::string_view s, std::size_t count);

} // namespace qm::text
