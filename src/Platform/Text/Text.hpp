#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Character rules on UTF-8 text, through ICU. Invalid UTF-8 is read with U+FFFD in place of bad bytes.
namespace qm::text {

/// True when s is well-formed UTF-8 (no stray, overlong or surrogate sequences).
bool isValidUtf8(std::string_view s);
/// User-perceived characters (extended grapheme clusters).
std::size_t characterCount(std::string_view s);
/// True when a Unicode scalar of s is in general category Cc or Cf.
bool hasControlCharacter(std::string_view s);
/// Removes Unicode white space and newlines from both ends.
std::string trimmed(std::string_view s);
/// Full (locale-independent) lower-casing.
std::string lowercased(std::string_view s);
/// The user-perceived characters of s, each as its own UTF-8 text ("\r\n" is one character).
std::vector<std::string> characters(std::string_view s);
/// The first `count` user-perceived characters.
std::string prefixCharacters(std::string_view s, std::size_t count);
/// The parts of s between separators, empty ones left out; they point into s.
std::vector<std::string_view> nonEmptyParts(std::string_view s, char separator);
/// A message put inside a sentence of ours, with its own closing full stop taken off, so the sentence that goes on
/// after it ("…could not be found. Nothing was changed.") has one, not two. An ellipsis is kept.
std::string_view withoutFullStop(std::string_view message);
/// One optional "+" or "-", then ASCII decimal digits only, within the signed 64-bit range; none otherwise.
std::optional<std::int64_t> decimalInteger(std::string_view s);

} // namespace qm::text
