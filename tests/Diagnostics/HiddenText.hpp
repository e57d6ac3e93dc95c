#pragma once

#include "Diagnostics/Redactor.hpp"

#include <string>

namespace qm::testing {

/// What a redacted secret reads as in the log and the diagnostics zip.
inline const std::string hidden(Redactor::placeholder);

} // namespace qm::testing
