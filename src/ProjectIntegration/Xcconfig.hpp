#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// "KEY = VALUE" lines of an .xcconfig file.
namespace Xcconfig {

/// Every line that assigns the key (not a longer key, not a conditional "KEY[sdk=…]") is rewritten as its own
/// indentation, "KEY = value", the ";" that ended its old value and any "//" comment it had; none when no line
/// assigns the key.
std::optional<std::string> setValue(std::string_view text, std::string_view key, std::string_view value);
/// The value of the first line that assigns the key, cut before a "//" comment and a last ";" (Xcode reads it
/// so); none without such a line.
std::optional<std::string> value(std::string_view text, std::string_view key);
/// The file an "#include" or "#include?" line names, as written between its quotes; none for any other line.
std::optional<std::string> includedFile(std::string_view line);

} // namespace Xcconfig
} // namespace qm
