#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qm::notificationSettings {

/// The desktop entries of the notification settings of the desktops Quillmark knows (GNOME, KDE Plasma, Xfce,
/// MATE, Cinnamon, LXQt), in the order they are tried.
const std::vector<std::string>& desktopEntries();

/// The folders desktop entries are installed in, most important first: "$XDG_DATA_HOME/applications", then
/// "applications" in each folder of $XDG_DATA_DIRS (their defaults when unset, empty or relative).
std::vector<std::filesystem::path> applicationFolders(const std::map<std::string, std::string>& environment);

/// Starts the desktop's notification settings: the first entry of desktopEntries() found in `folders` (an entry
/// in an earlier folder wins) that this desktop shows (its OnlyShowIn and NotShowIn against XDG_CURRENT_DESKTOP).
/// False, starting nothing, when no such entry is installed or it can't be started.
bool open(const std::vector<std::filesystem::path>& folders);

} // namespace qm::notificationSettings
