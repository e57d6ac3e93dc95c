/*
 * Turns the General pane's state into the texts and flags it draws. The pane fills the state
 * through initialState, changes single fields later and asks these functions again on each render.
 * Folders are compared by spelling, not looked up on disk, so a symbolic link and its target count
 * as different.
 */
#include "Quillmark/UI/Settings/GeneralPaneState.hpp"

#include "Platform/Text/Isolation.hpp"
#include "Platform/Text/Sentence.hpp"

namespace qm::generalPane {

namespace fs = std::filesystem;

GeneralPaneState initialState(const AppPreferences& preferences, fs::path folderInUse, fs::path home) {
    GeneralPaneState state;
    state.notify = preferences.notifyWhenReady();
    state.defaultFormat = preferences.defaultArchiveFormat();
    state.releasesRoot = preferences.releasesRoot();
    state.folderInUse = std::move(folderInUse);
    state.home = std::move(home);
    return state;
}

namespace {

/// The path without "." and ".." steps and without a trailing "/".
fs::path standardised(const fs::path& path) {
    // lexically_normal keeps a trailing slash: "/a/./b/" becomes "/a/b/", which has no file name,
    // so its parent "/a/b" is taken. The root stays "/".
    fs::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

} // namespace

std::string displayPath(const fs::path& path, const fs::path& home) {
    const std::string text = path.string();
    const fs::path homeFolder = standardised(home);
    // Without this test an empty home would match every absolute path and put "~" in front of it.
    if (homeFolder.empty() || !homeFolder.is_absolute() || homeFolder == homeFolder.root_path())
        return text;
    const std::string prefix = homeFolder.string();
    if (text == prefix)
        return "~";
    // Only the home is tidied, the path is matched as spelled: with "/home/ann" as the home,
    // "/home/ann/Out" gives "~/Out".
    if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0 && text[prefix.size()] == '/')
        return "~" + text.substr(prefix.size());
    return text;
}

bool sameFolder(const fs::path& a, const fs::path& b) {
    return standardised(a) == standardised(b);
}

bool showsNotificationsOff(const GeneralPaneState& state) {
    return state.notify && state.notificationsOff;
}

std::optional<std::string> reopenMessage(const GeneralPaneState& state) {
    if (!state.releasesRoot || sameFolder(*state.releasesRoot, state.folderInUse))
        return std::nullopt;
    return text::sentence("Reopen Quillmark to use {}.",
                          text::isolatedPath(displayPath(*state.releasesRoot, state.home)));
}

} // namespace qm::generalPane
