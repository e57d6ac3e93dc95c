#pragma once

#include "Platform/Core/Error.hpp"

#include <cstddef>

namespace qm {

/// Bytes from the system's cryptographic random source.
Bytes randomBytes(std::size_t count);

} // namespace qm
