#pragma once

#include "Quillmark/Model/AppPreferences.hpp"
#include "ReleaseCore/Records/ArchiveFormat.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace qm {

/// What the General pane shows, read afresh each time the pane is shown.
struct GeneralPaneState {
    bool notify = true;            ///< post a notification when a release is ready
    bool notificationsOff = false; ///< the desktop shows none for Quillmark now
    ArchiveFormat defaultFormat = ArchiveFormat::zip;
    /// The release folder chosen in this pane (the setting), which may differ from the one in use.
    std::optional<std::filesystem::path> releasesRoot;
    /// The release folder this run uses, fixed at start-up.
    std::filesystem::path folderInUse;
    std::filesystem::path home;

    bool operator==(const GeneralPaneState&) const = default;
};

namespace generalPane {

/// The pane's state when it is shown: the preferences as stored, notifications not known to be off yet.
GeneralPaneState initialState(const AppPreferences& preferences, std::filesystem::path folderInUse,
                              std::filesystem::path home);

/// A path as the pane shows it: the home folder at its start written as "~" (whole components only, so
/// "/home/annabel" stays itself when the home is "/home/ann").
std::string displayPath(const std::filesystem::path& path, const std::filesystem::path& home);

/// Whether two folders are the same once "." and ".." steps and a trailing "/" are taken out.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b);

/// "Notifications are off for Quillmark" shows only while notifying is on and the desktop shows none.
bool showsNotificationsOff(const GeneralPaneState& state);

/// "Reopen Quillmark to use <folder>." while a folder other than the one in use is chosen; none otherwise.
std::optional<std::string> reopenMessage(const GeneralPaneState& state);

/// The texts of the pane.
inline constexpr const char* folderPanelMessage =
    "Choose where Quillmark puts release files. Takes effect after reopening Quillmark.";

} // namespace generalPane
} // namespace qm
