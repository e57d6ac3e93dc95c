/*
 * Copies the updater's values when made, then reads a single value again for each change it is
 * told of. The constructor installs the change handler and the destructor clears it, so the
 * updater's handler belongs to this mirror for its whole life.
 */
#include "Quillmark/Model/UpdatePreferences.hpp"

namespace qm {

UpdatePreferences::UpdatePreferences(AppUpdater& updater)
    : automaticallyChecks(updater.automaticallyChecksForUpdates()),
      automaticallyDownloads(updater.automaticallyDownloadsUpdates()), canCheck(updater.canCheckForUpdates()),
      lastCheck(updater.lastUpdateCheckDate()), updater_(&updater),
      allowsAutomaticDownloads_(updater.allowsAutomaticUpdates()), isEnabled_(updater.isEnabled()) {
    // Set last, when all the fields hold their values. The handler keeps a pointer to this object,
    // which is why the class can't be copied.
    updater_->setChangeHandler([this](UpdaterSetting changed) { follow(changed); });
}

// Ends the observation, so the updater never calls into a mirror that is gone.
UpdatePreferences::~UpdatePreferences() {
    updater_->setChangeHandler(nullptr);
}

// The notice names the setting but brings no value, so the value is read from the updater.
void UpdatePreferences::follow(UpdaterSetting changed) {
    switch (changed) {
    case UpdaterSetting::automaticallyChecks:
        automaticallyChecks = updater_->automaticallyChecksForUpdates();
        break;
    case UpdaterSetting::automaticallyDownloads:
        automaticallyDownloads = updater_->automaticallyDownloadsUpdates();
        break;
    case UpdaterSetting::canCheck:
        canCheck = updater_->canCheckForUpdates();
        break;
    case UpdaterSetting::lastCheckDate:
        lastCheck = updater_->lastUpdateCheckDate();
        break;
    }
}

} // namespace qm
