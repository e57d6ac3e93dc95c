#include "Quillmark/UI/Settings/AboutPaneState.hpp"

#include "Quillmark/Model/UpdatePreferences.hpp"

#include <QString>

namespace qm::aboutPane {

AboutPaneState state(const UpdatePreferences* updates) {
    AboutPaneState state;
    if (updates == nullptr)
        return state;
    state.hasUpdater = true;
    state.automaticallyChecks = updates->automaticallyChecks.get();
    state.automaticallyDownloads = updates->automaticallyDownloads.get();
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
    return (relative.left(1).toUpper() + relative.mid(1)).toStdString();
}

bool showsDownloadRow(const AboutPaneState& state) {
    return !state.hasUpdater || state.allowsAutomaticDownloads;
}

bool checksToggleEnabled(const AboutPaneState& state) {
    return state.hasUpdater;
}

bool downloadsToggleEnabled(const AboutPaneState& state) {
    return state.hasUpdater && state.automaticallyChecks;
}

bool checkNowEnabled(const AboutPaneState& state) {
    return state.hasUpdater && state.canCheck;
}

bool showsScriptedRunNote(const AboutPaneState& state) {
    return !state.hasUpdater;
}

} // namespace qm::aboutPane
