/*
 * Reduces the updater's preferences to a plain value, then works out the pane's texts, row
 * visibility and enabled flags from that value. Only state() reads UpdatePreferences; the other
 * functions depend on their arguments alone, so one snapshot can answer them all.
 */
#include "Quillmark/UI/Settings/AboutPaneState.hpp"

#include "Quillmark/Model/UpdatePreferences.hpp"

#include <QString>

namespace qm::aboutPane {

AboutPaneState state(const UpdatePreferences* updates) {
    AboutPaneState state;
    if (updates == nullptr)
        return state;
    state.hasUpdater = true;
    state.isEnabled = updates->isEnabled();
    // Read either way, so the pane hears of them.
    state.automaticallyChecks = updates->automaticallyChecks.get() && state.isEnabled;
    // The get() has to stay left of &&: with isEnabled first, a disabled updater would skip the
    // read and the preference would not be registered.
    state.automaticallyDownloads = updates->automaticallyDownloads.get() && state.isEnabled;
    state.canCheck = updates->canCheck.get();
    state.lastCheck = updates->lastCheck.get();
    state.allowsAutomaticDownloads = updates->allowsAutomaticDownloads();
    return state;
}

std::string versionText(const AppBundleInfo& info) {
    return info.shortVersion.value_or("?") + " (" + info.bundleVersion.value_or("?") + ")";
}

std::string lastCheckText(const AboutPaneState& state, Timestamp now, const screens::DateContext& dates) {
    if (!state.hasUpdater || !state.lastCheck)
        return "Never";
    const QString relative = QString::fromStdString(screens::relativeDate(*state.lastCheck, now, dates));
    if (relative.isEmpty())
        return {};
    // Only the first character changes: "yesterday" becomes "Yesterday", and a text starting with
    // a digit stays as it is.
    return (relative.left(1).toUpper() + relative.mid(1)).toStdString();
}

bool showsDownloadRow(const AboutPaneState& state) {
    // Without an updater the row still shows, with its toggle disabled by
    // downloadsToggleEnabled().
    return !state.hasUpdater || state.allowsAutomaticDownloads;
}

bool checksToggleEnabled(const AboutPaneState& state) {
    return state.hasUpdater && state.isEnabled;
}

bool downloadsToggleEnabled(const AboutPaneState& state) {
    return checksToggleEnabled(state) && state.automaticallyChecks;
}

bool checkNowEnabled(const AboutPaneState& state) {
    return checksToggleEnabled(state) && state.canCheck;
}

std::optional<std::string> updatesOffNote(const AboutPaneState& state) {
    // Tested first because isEnabled is false without an updater too, which would pick the wrong
    // sentence.
    if (!state.hasUpdater)
        return "Updates are off in scripted runs.";
    if (!state.isEnabled)
        return "Updates are off in this build of Quillmark.";
    return std::nullopt;
}

} // namespace qm::aboutPane
