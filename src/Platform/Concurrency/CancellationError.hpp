#pragma once

#include "Platform/Core/Error.hpp"

namespace qm {

/// A cancelled operation: thrown by long work that saw its std::stop_token, and at the suspension point of a
/// cancelled main-thread task.
class CancellationError final : public Error {
public:
    CancellationError() : Error("The operation was cancelled.") {}
};

} // namespace qm
