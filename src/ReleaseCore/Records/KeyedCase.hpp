#pragma once

#include "Platform/Json/Json.hpp"

#include <initializer_list>
#include <string_view>

namespace qm::json {

/// Reads the keyed form of an enumeration with payloads whose decoding looks only at its own case names:
/// other keys are ignored, and exactly one case name must be present. The payload must be an object.
/// Throws JsonError "Invalid number of keys found, expected one." otherwise.
KeyedCase keyedCaseAmong(const Json& value, std::initializer_list<std::string_view> caseNames);

} // namespace qm::json
