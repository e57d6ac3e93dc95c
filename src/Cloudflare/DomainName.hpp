#pragma once

#include <string_view>

namespace qm {

/// True when the whole text is at least two labels joined by "."; each label made of a-z, 0-9 and "-",
/// beginning and ending with a letter or digit. Tested as given (callers trim and lower-case first), with no
/// length limit. A plain loop, so a name of any length costs linear time and no stack.
bool isValidDomainName(std::string_view name);

} // namespace qm
