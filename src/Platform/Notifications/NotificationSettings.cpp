/*
 * Finds the desktop's own notification settings among installed desktop entries and launches them
 * through GIO. A caller first turns an environment map into a folder list, then passes that list
 * to the launcher, which tries the known entry names against it. Only the fixed list of names
 * outlives a call, and a failed launch is reported as false, with no error details.
 */
#include "Platform/Notifications/NotificationSettings.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace qm::notificationSettings {

namespace fs = std::filesystem;

const std::vector<std::string>& desktopEntries() {
    static const std::vector<std::string> entries{
        "gnome-notifications-panel.desktop",       // GNOME Settings, Notifications
        "kcm_notifications.desktop",               // KDE Plasma System Settings, Notifications
        "xfce4-notifyd-config.desktop",            // Xfce
        "mate-notification-properties.desktop",    // MATE
        "cinnamon-settings-notifications.desktop", // Cinnamon
        "lxqt-config-notificationd.desktop",       // LXQt
    };
    return entries;
}

namespace {

std::string variable(const std::map<std::string, std::string>& environment, const std::string& name) {
    const auto it = environment.find(name);
    return it == environment.end() ? std::string() : it->second;
}

} // namespace

std::vector<fs::path> applicationFolders(const std::map<std::string, std::string>& environment) {
    std::vector<fs::path> folders;
    fs::path dataHome = variable(environment, "XDG_DATA_HOME");
    // Without an absolute HOME the path stays empty and is skipped below, so no folder relative to
    // the working directory is searched.
    if (dataHome.empty() || dataHome.is_relative()) {
        const fs::path home = variable(environment, "HOME");
        dataHome = home.is_absolute() ? home / ".local" / "share" : fs::path();
    }
    if (!dataHome.empty())
        folders.push_back(dataHome / "applications");
    std::string dataDirs = variable(environment, "XDG_DATA_DIRS");
    if (dataDirs.empty())
        dataDirs = "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // With "/a::b:/c" the pieces are "/a", "", "b" and "/c"; only the absolute first and last are
    // kept. A missing final colon is handled by capping `end` at the size, which moves `start`
    // past it and ends the loop.
    while (start <= dataDirs.size()) {
        const std::size_t end = std::min(dataDirs.find(':', start), dataDirs.size());
        const fs::path folder = dataDirs.substr(start, end - start);
        if (folder.is_absolute())
            folders.push_back(folder / "applications");
        start = end + 1;
    }
    return folders;
}

bool open(const std::vector<fs::path>& folders) {
    // Names are the outer loop, so their order outranks folder order: the first name in the last
    // folder is tried before the second name in the first folder.
    for (const auto& entry : desktopEntries())
        for (const auto& folder : folders) {
            const fs::path file = folder / entry;
            std::error_code ec;
            // The error_code overload turns an unreadable or missing folder into "not here"
            // instead of an exception.
            if (!fs::is_regular_file(file, ec))
                continue;
            // Loading fails for a broken entry and for one whose TryExec program isn't installed.
            GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
            if (info == nullptr)
                continue;
            bool started = false;
            if (g_desktop_app_info_get_show_in(info, nullptr)) {
                GError* error = nullptr;
                started = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error) != FALSE;
                g_clear_error(&error);
            }
            // Released before the return and the break, so both ways out drop the reference.
            g_object_unref(info);
            if (started)
                return true;
            break; // the first folder that holds an entry decides for it, as the desktop does
        }
    return false;
}

} // namespace qm::notificationSettings
