#pragma once

#include "Platform/Core/Error.hpp"

#include <string>

namespace qm {

/// The app model's refusal: its one field is the complete sentence shown to the user.
class ReleaseLock final : public Error {
public:
    using Error::Error;
};

} // namespace qm
