#pragma once

#include "Platform/Time/Timestamp.hpp"
#include "ReleaseCore/Records/JobStage.hpp"
#include "ReleaseCore/Records/ReleaseJob.hpp"

#include <array>
#include <utility>

/// How far a job has come, as three user steps and as a fraction of the whole release.
namespace qm::JobProgress {

enum class StepState { done, current, pending };

/// The state of build, notarize and sign-and-package, in that order; reads only the job's stage.
std::array<std::pair<UserStep, StepState>, 3> steps(const ReleaseJob& job);

/// From 0 to 1; only a completed job reaches 1, every other stage stops at 0.99.
/// While waiting for Apple the fraction keeps growing with the minutes since submission.
double fraction(const ReleaseJob& job, Timestamp now);

} // namespace qm::JobProgress
