/*
 * Decides from the jobs' stages whether quitting would interrupt work; one working job is enough,
 * and an empty map needs no question.
 */
#include "Quillmark/UI/Shell/QuitRule.hpp"

#include <algorithm>

namespace qm {

bool isWorking(const ReleaseJob& job) {
    return job.isActive() && !job.isWaitingOnUser() && job.stage != JobStage::waitingForApple &&
           job.stage != JobStage::stoppedWaiting;
}

bool quitNeedsConfirmation(const std::map<Uuid, ReleaseJob>& jobs) {
    return std::any_of(jobs.begin(), jobs.end(), [](const auto& entry) { return isWorking(entry.second); });
}

} // namespace qm
