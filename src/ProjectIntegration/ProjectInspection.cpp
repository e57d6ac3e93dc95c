/*
 * Compares the recorded setup reasons with the sandbox one, so a second reason of any kind gives
 * false.
 */
#include "ProjectIntegration/ProjectInspection.hpp"

#include "ProjectIntegration/ReadinessTexts.hpp"

namespace qm {

bool ProjectInspection::onlyNeedsSandboxSettings() const {
    return sandbox && !sandbox->missing.empty() && setupReasons.size() == 1 &&
           setupReasons.front() == ReadinessTexts::sandboxReason;
}

} // namespace qm
