#pragma once

#include "Platform/Time/Timestamp.hpp"

#include <functional>
#include <optional>

namespace qm {

/// The settings of the app's own updater that the About pane shows and edits.
enum class UpdaterSetting { automaticallyChecks, automaticallyDownloads, canCheck, lastCheckDate };

/// The app's own updater, as the settings see it. Main thread only.
class AppUpdater {
public:
    using ChangeHandler = std::function<void(UpdaterSetting changed)>;

    virtual ~AppUpdater() = default;

    /// False where the updater can never check (a build without its own feed).
    virtual bool isEnabled() const = 0;

    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool checks) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool downloads) = 0;
    /// False while a check runs.
    virtual bool canCheckForUpdates() const = 0;
    /// None before the first check.
    virtual std::optional<Timestamp> lastUpdateCheckDate() const = 0;
    /// Whether automatic downloads may be offered at all.
    virtual bool allowsAutomaticUpdates() const = 0;
    virtual void checkForUpdates() = 0;

    /// Called after one of the settings changed, on the main thread; one handler at a time, none to stop.
    virtual void setChangeHandler(ChangeHandler onChange) = 0;

protected:
    AppUpdater() = default;
    AppUpdater(const AppUpdater&) = default;
    AppUpdater& operator=(const AppUpdater&) = default;
};

} // namespace qm
