#pragma once

#include "Platform/Time/Timestamp.hpp"
#include "Quillmark/Model/AppBundleInfo.hpp"
#include "Quillmark/ReleaseScreens/ScreenFormats.hpp"

#include <optional>
#include <string>

namespace qm {

class UpdatePreferences;

/// What the About pane shows of the app's own updater; `hasUpdater` is false in runs without one, `isEnabled` in a
/// build whose updater can never check.
struct AboutPaneState {
    bool hasUpdater = false;
    bool isEnabled = false;
    bool automaticallyChecks = false;
    bool automaticallyDownloads = false;
    bool canCheck = false;
    bool allowsAutomaticDownloads = false;
    std::optional<Timestamp> lastCheck;

    bool operator==(const AboutPaneState&) const = default;
};

namespace aboutPane {

/// The state of an updater's preferences, or of none (everything off); reading it registers the observable ones.
/// An updater that can never check shows its toggles off.
AboutPaneState state(const UpdatePreferences* updates);

/// "<short version> (<build>)", "?" for what is missing.
std::string versionText(const AppBundleInfo& info);
/// When the updater last looked, relative to now with its first letter upper-cased; "Never" before the first
/// look or without an updater.
std::string lastCheckText(const AboutPaneState& state, Timestamp now, const screens::DateContext& dates = {});

/// The download row shows unless the updater forbids automatic downloads.
bool showsDownloadRow(const AboutPaneState& state);
/// The controls work only with an updater that can check.
bool checksToggleEnabled(const AboutPaneState& state);
/// Automatic downloads need automatic checks.
bool downloadsToggleEnabled(const AboutPaneState& state);
bool checkNowEnabled(const AboutPaneState& state);
/// What closes the card when updates are off: in a scripted run (no updater), or in a build whose updater can
/// never check; none otherwise.
std::optional<std::string> updatesOffNote(const AboutPaneState& state);

} // namespace aboutPane
} // namespace qm
