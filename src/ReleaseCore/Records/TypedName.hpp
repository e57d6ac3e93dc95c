#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// Why a name the user gives an app or a track can't be kept: it holds a direction control, an invisible character
/// that turns the text after it around, in every sentence, file name and list the name goes into. None for any
/// other name. Names already stored, or read from a project, are kept as they are.
std::optional<std::string> typedNameProblem(std::string_view name);

} // namespace qm
