#pragma once

#include "Platform/Core/Error.hpp"

namespace qm {

/// Thrown at a main-thread task's suspension point once the task was cancelled.
class TaskCancelled final : public Error {
public:
    TaskCancelled() : Error("The operation was cancelled.") {}
};

} // namespace qm
