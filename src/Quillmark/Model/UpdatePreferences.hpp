#pragma once

#include "Platform/Observation/Observable.hpp"
#include "Quillmark/Model/AppUpdater.hpp"

#include <optional>

namespace qm {

/// An observable mirror of the app's own updater settings for the About pane. It follows the updater's changes
/// (observers hear of a value only when it differs) and never writes to the updater: the pane writes through
/// updater() first, then assigns the same value here. Main thread only; the updater must outlive it.
class UpdatePreferences final {
public:
    explicit UpdatePreferences(AppUpdater& updater);
    ~UpdatePreferences();
    UpdatePreferences(const UpdatePreferences&) = delete;
    UpdatePreferences& operator=(const UpdatePreferences&) = delete;

    Observable<bool> automaticallyChecks;
    Observable<bool> automaticallyDownloads;
    Observable<bool> canCheck;
    Observable<std::optional<Timestamp>> lastCheck;

    /// Read once, when the mirror was made.
    bool allowsAutomaticDownloads() const { return allowsAutomaticDownloads_; }
    /// Read once, when the mirror was made: false where the updater can never check.
    bool isEnabled() const { return isEnabled_; }
    AppUpdater& updater() const { return *updater_; }

private:
    void follow(UpdaterSetting changed);

    AppUpdater* updater_;
    bool allowsAutomaticDownloads_;
    bool isEnabled_;
};

} // namespace qm
