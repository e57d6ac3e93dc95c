#pragma once

#include "Platform/Concurrency/Task.hpp"

namespace qm {

class AppModel;

namespace connect {

/// Runs `work` and shows what it throws with the model's "Something went wrong" alert (a cancellation ends quietly).
Task<void> showingErrors(AppModel& model, Task<void> work);

} // namespace connect
} // namespace qm
