#pragma once

#include "ReleaseCore/Records/JobStage.hpp"

#include <optional>

/// The rules of a release job's life over its stages. Pure; safe from any thread.
namespace qm::JobStateMachine {

/// The next stage of the normal path after `stage`; none after a resting or final stage.
std::optional<JobStage> nextStage(JobStage stage);

/// Whether a job may move from `from` to `to`. Discarding and staying put are allowed from every unfinished
/// stage; everything else follows the transition table.
bool canTransition(JobStage from, JobStage to);

} // namespace qm::JobStateMachine
