#pragma once

#include "Platform/Concurrency/Clock.hpp"
#include "Quillmark/Model/AppUpdater.hpp"

#include <functional>

namespace qm {

/// The app's own updater in the form that only informs: asked to check, it notes the time and tells the user
/// (through `inform`) how Quillmark is updated on this system. It never downloads, installs or runs anything,
/// so automatic downloads are never allowed and stay off. Settings live for the run.
class InformingUpdater final : public AppUpdater {
public:
    /// `clock` must outlive the updater.
    InformingUpdater(const Clock& clock, std::function<void()> inform);

    bool isEnabled() const override { return true; }
    bool automaticallyChecksForUpdates() const override { return automaticallyChecks_; }
    void setAutomaticallyChecksForUpdates(bool checks) override;
    bool automaticallyDownloadsUpdates() const override { return false; }
    /// Ignored: this updater downloads nothing.
    void setAutomaticallyDownloadsUpdates(bool) override {}
    bool canCheckForUpdates() const override { return true; }
    std::optional<Timestamp> lastUpdateCheckDate() const override { return lastCheck_; }
    bool allowsAutomaticUpdates() const override { return false; }
    void checkForUpdates() override;
    void setChangeHandler(ChangeHandler onChange) override { onChange_ = std::move(onChange); }

private:
    void changed(UpdaterSetting setting) const;

    const Clock* clock_;
    std::function<void()> inform_;
    bool automaticallyChecks_ = false;
    std::optional<Timestamp> lastCheck_;
    ChangeHandler onChange_;
};

} // namespace qm
