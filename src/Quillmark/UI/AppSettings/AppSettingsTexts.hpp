#pragma once

#include "Quillmark/ReleaseScreens/ScreenFormats.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsDrafts.hpp"
#include "ReleaseCore/Records/KeyBackupState.hpp"
#include "ReleaseCore/Records/ReleaseJob.hpp"
#include "ReleaseCore/Records/SparkleBinding.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The texts and small decisions of App Settings' tabs, its banner, its bottom bar and its confirmations.
namespace qm::appsettings {

/// The banner over the tab content: the settings lock, else a release that stopped on a problem.
struct Banner {
    std::string symbol; ///< "lock.fill" (orange) or "info.circle.fill" (accent)
    bool lock = false;
    std::string text;
    bool operator==(const Banner&) const = default;
};
/// The sheet's title: "<app> Settings".
std::string settingsTitle(const std::string& appName);
/// None without a lock or an unfinished job.
std::optional<Banner> banner(const std::string& appName, const std::optional<std::string>& settingsLock,
                             const std::optional<ReleaseJob>& latestActiveJob);

/// One entry of a scheme picker: what it stores, what it shows, whether it can be chosen.
struct SchemeOption {
    std::string name;
    std::string label;
    bool selectable = true;
    bool operator==(const SchemeOption&) const = default;
};
/// The choices' schemes (another app's and a non-app's listed but not selectable), with the scheme draft first
/// when the choices don't list it.
std::vector<SchemeOption> schemeOptions(const AppSettingsDrafts& drafts);
/// The choices' configurations, with the configuration draft first when they don't list it.
std::vector<std::string> configurationOptions(const AppSettingsDrafts& drafts);
/// The same for a track's configuration.
std::vector<std::string> trackConfigurationOptions(const AppSettingsDrafts& drafts, const std::string& configuration);
/// The chosen Xcode: "Your Mac's default", or the application's file name.
std::string xcodeName(const std::string& developerDir);

/// "ZIP" or "DMG".
std::string formatTitle(ArchiveFormat format);
/// The Stable row's subtitle: "<scheme> · <configuration> · <FORMAT> · everyone using <app>".
std::string stableSubtitle(const AppSettingsDrafts& drafts, const std::string& appName);
/// A track row's subtitle: its build settings, then "its own feed" or the channel in the app's feed.
std::string trackSubtitle(const Track& track);
/// Where a selected track's releases go (the first line of "Goes to").
std::string goesTo(const Track& track, const std::string& appName);

/// "Saved <date>", "Made before Quillmark", "No backup yet" or "Skipped".
std::string keyBackupText(const KeyBackupState& state, const screens::DateContext& dates = {});
/// The public key, or 24 "•" while it is hidden.
std::string publicKeyText(const SparkleBinding& binding, bool revealed);

/// The undo confirmation's message for a backup.
std::string undoMessage(const BackupRecord& backup, const screens::DateContext& dates = {});
/// "<reason>, <date>": the newest project change.
std::string projectChangeText(const BackupRecord& backup, const screens::DateContext& dates = {});
/// The track removal's message; `trackCount` is how many tracks the drafts hold.
std::string removeTrackMessage(const Track& track, std::size_t trackCount, const std::string& appName);
/// What the confirmation of the app's removal says.
inline constexpr std::string_view removeAppMessage =
    "Its release history moves to the Trash. The project, its update key, and files you uploaded stay where they are.";

/// The default release folder: <releases root>/<app name>.
std::filesystem::path defaultReleaseFolder(const std::filesystem::path& releasesRoot, const std::string& appName);
/// A path with the home folder written as "~".
std::string abbreviatingHome(const std::string& path, const std::string& home);

/// The bottom bar's state.
struct BottomBar {
    /// "Remove <name>…": the name is what shortens when the bar is narrow.
    std::string removeName;
    bool removeEnabled = false;
    std::string removeTooltip;
    bool saveEnabled = false;
    bool operator==(const BottomBar&) const = default;
};
/// `hasActiveJob`: an unfinished release of the app; `uploading`: an upload of it runs.
BottomBar bottomBar(const std::optional<std::string>& appName, bool hasActiveJob, bool uploading,
                    const std::optional<std::string>& settingsLock, bool saving);
/// Why the app can't be removed now, for the error line; none when it can.
std::optional<std::string> removalRefusal(const std::string& appName, bool hasActiveJob, bool uploading);

/// Why the hosting guide can't be opened for a released app whose address Cloudflare can't serve (copies of it
/// read their feed there, so a guide that set up another address would leave them behind); none when it can.
std::optional<std::string> hostingGuideRefusal(const Project& project, bool hasCloudflareAddress);

} // namespace qm::appsettings
