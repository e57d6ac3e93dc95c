/*
 * Keeps the check preference and the last check time in memory and reports changes to them. A
 * check stores and announces its time before calling inform_, so both the handler and inform_ find
 * the new date.
 */
#include "Quillmark/Model/InformingUpdater.hpp"

#include <utility>

namespace qm {

InformingUpdater::InformingUpdater(const Clock& clock, std::function<void()> inform)
    : clock_(&clock), inform_(std::move(inform)) {}

void InformingUpdater::setAutomaticallyChecksForUpdates(bool checks) {
    if (automaticallyChecks_ == checks)
        return;
    automaticallyChecks_ = checks;
    changed(UpdaterSetting::automaticallyChecks);
}

void InformingUpdater::checkForUpdates() {
    lastCheck_ = time::toTimestamp(clock_->now());
    changed(UpdaterSetting::lastCheckDate);
    if (inform_)
        inform_();
}

void InformingUpdater::changed(UpdaterSetting setting) const {
    if (onChange_)
        onChange_(setting);
}

} // namespace qm
