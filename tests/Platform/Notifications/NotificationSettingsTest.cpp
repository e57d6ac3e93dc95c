#include "Platform/Notifications/NotificationSettings.hpp"

#include "Platform/Files/Files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(NotificationSettingsTest, EntriesAreLookedForInTheUsersThenTheSystemsDataFolders) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::vector<fs::path> folders;
    };
    const std::vector<Case> cases{
        {{{"HOME", "/home/ann"}},
         {"/home/ann/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications"}},
        {{{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data"}, {"XDG_DATA_DIRS", "/opt/share:relative:/usr/share"}},
         {"/data/applications", "/opt/share/applications", "/usr/share/applications"}},
        // A relative or empty data home falls back to the home's; without a home there is none.
        {{{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "share"}, {"XDG_DATA_DIRS", ""}},
         {"/home/ann/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications"}},
        {{{"XDG_DATA_DIRS", "/usr/share"}}, {"/usr/share/applications"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(notificationSettings::applicationFolders(c.environment), c.folders);
}

class NotificationSettingsLaunchTest : public ::testing::Test {
protected:
    /// Installs a desktop entry that, when started, makes `marker`.
    void install(const fs::path& folder, const std::string& entry, const fs::path& marker,
                 const std::string& extra = "") {
        fs::create_directories(folder);
        files::writeAtomically(folder / entry,
                               "[Desktop Entry]\nType=Application\nName=Notifications\nExec=/usr/bin/touch " +
                                   marker.string() + "\n" + extra);
    }

    /// Waits for another program to make the file; the real-time limit only stops a hung test.
    static bool appears(const fs::path& file) {
        for (int attempt = 0; attempt < 500; ++attempt) {
            if (fs::exists(file))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    TemporaryFolder root{"qm-notification-settings-"};
    fs::path user = root.path() / "user" / "applications";
    fs::path system = root.path() / "system" / "applications";
};

TEST_F(NotificationSettingsLaunchTest, TheFirstInstalledSettingsThisDesktopShowsAreStarted) {
    // KDE's settings are installed but meant for another desktop; Xfce's are there for every desktop.
    install(system, "kcm_notifications.desktop", root.path() / "kde", "OnlyShowIn=NoSuchDesktop;\n");
    install(system, "xfce4-notifyd-config.desktop", root.path() / "xfce");
    EXPECT_TRUE(notificationSettings::open({user, system}));
    EXPECT_TRUE(appears(root.path() / "xfce"));
    EXPECT_FALSE(fs::exists(root.path() / "kde"));
}

TEST_F(NotificationSettingsLaunchTest, AnEntryInTheUsersFolderOverridesTheSystemsOne) {
    // The user hid GNOME's panel from this desktop: the system's copy of the same entry doesn't count.
    install(user, "gnome-notifications-panel.desktop", root.path() / "user-copy", "OnlyShowIn=NoSuchDesktop;\n");
    install(system, "gnome-notifications-panel.desktop", root.path() / "system-copy");
    EXPECT_FALSE(notificationSettings::open({user, system}));
}

TEST_F(NotificationSettingsLaunchTest, NothingStartsWhereNoDesktopHasItsSettingsInstalled) {
    install(system, "org.example.Other.desktop", root.path() / "other");
    EXPECT_FALSE(notificationSettings::open({user, system}));
    EXPECT_FALSE(notificationSettings::open({}));
}

} // namespace
} // namespace qm
