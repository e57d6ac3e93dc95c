#pragma once

#include "Platform/Uuid/Uuid.hpp"
#include "ReleaseCore/Records/ReleaseJob.hpp"

#include <map>

namespace qm {

/// Whether a job is working now: active, not stopped for the user, and neither waiting for Apple nor stopped
/// waiting (a retrying job works; quitting while Apple checks an app is always safe).
bool isWorking(const ReleaseJob& job);
/// Whether quitting must ask first: some job is working.
bool quitNeedsConfirmation(const std::map<Uuid, ReleaseJob>& jobs);

} // namespace qm
