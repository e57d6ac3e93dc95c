#pragma once

#include "Platform/Uuid/Uuid.hpp"
#include "ProjectIntegration/BackupRecord.hpp"
#include "ProjectIntegration/SchemeChoices.hpp"
#include "Quillmark/UI/Presentation/Coordinating.hpp"
#include "ReleaseCore/Records/ArchiveFormat.hpp"
#include "ReleaseCore/Records/FTPUploadSettings.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/SigningSetup.hpp"
#include "ReleaseCore/Records/Track.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// How an app's three files reach the web, as the Upload tab offers it.
enum class UploadChoice { byHand, cloudflare, ftp };

/// The line beside "Check Connection": what a check (or the hosting guide) found, and the inputs it speaks for.
struct ConnectionStatus {
    std::string text;
    bool good = false;
    /// appsettings::connectionInputs of the drafts the result speaks for. It stays only while they hold.
    std::string vouchedFor;
    bool operator==(const ConnectionStatus&) const = default;
};

/// Everything the App Settings sheet edits, as copies of one app's settings: filled once from the stored project
/// when the sheet comes on screen, written back only by Save. The secrets start empty every time: an empty secret
/// means the one stored in the keychain. Main thread only.
struct AppSettingsDrafts {
    // Updates
    std::string uploadFolder;
    std::string feedURL;
    std::string downloadPrefix;
    bool markdownNotes = false;
    // Build
    ArchiveFormat format = ArchiveFormat::zip;
    std::string scheme;
    std::string configuration;
    std::string developerDir;
    std::optional<SchemeChoices> choices;
    bool loadingChoices = false;
    std::vector<Track> tracks;
    std::optional<Uuid> selectedTrackID;
    // Signing
    SigningMode signingMode = SigningMode::xcodeManaged;
    std::string identitySHA1;
    bool revealKey = false;
    // Upload
    UploadChoice uploadChoice = UploadChoice::byHand;
    bool uploadAutomatically = true;
    bool checkingConnection = false;
    std::optional<ConnectionStatus> connectionStatus;
    std::string r2Account;
    std::string r2Bucket;
    std::string r2KeyID;
    std::string r2Secret;
    std::string ftpServer;
    FTPUploadSettings::Security ftpSecurity = FTPUploadSettings::Security::tls;
    std::string ftpUser;
    std::string ftpPassword;
    std::string ftpArchiveFolder;
    std::string ftpLatestFolder;
    std::string ftpFeedFolder;
    // This Mac
    std::string releaseFolder;
    std::vector<BackupRecord> backups;
    // The sheet
    AppSettingsTab tab = AppSettingsTab::updates;
    std::optional<std::string> error; ///< the red line under the content
    bool loaded = false;
    bool saving = false; ///< a save waits for the model; Save is disabled meanwhile
    bool confirmRemove = false;
    std::optional<BackupRecord> undoTarget;
    std::optional<Track> removingTrack;
    bool addingTrack = false;
    bool cloudflareGuide = false;
};

namespace appsettings {

/// The sheet's tabs in the order the tab bar shows them.
const std::vector<AppSettingsTab>& tabs();
/// "Updates", "Build" ("Tracks" while the drafts hold a track), "Signing", "Upload", "This Mac".
std::string tabTitle(AppSettingsTab tab, const AppSettingsDrafts& drafts);
/// "By Hand", "Cloudflare", "FTP".
std::string_view title(UploadChoice choice);

/// Fills the drafts from the stored project, once: nothing when they are loaded already. The certificate is the
/// project's own, else the first of `identities` (what the model last found). `backups` newest first.
void load(AppSettingsDrafts& drafts, const Project& project, const std::vector<SigningIdentity>& identities,
          std::vector<BackupRecord> backups);

/// Where the selected track is in the drafts' tracks; none for the Stable row.
std::optional<std::size_t> selectedTrackIndex(const AppSettingsDrafts& drafts);

/// Another upload choice: a status never speaks for a host that is no longer chosen.
void setUploadChoice(AppSettingsDrafts& drafts, UploadChoice choice);

/// The drafts a connection result speaks for (the chosen host's fields, its secret and the upload folder), as one
/// text that changes whenever one of them does.
std::string connectionInputs(const AppSettingsDrafts& drafts);
/// Drops a connection result once any input it spoke for has changed, so neither "Connected" nor a failure stands
/// beside settings nobody checked.
void dropStaleConnection(AppSettingsDrafts& drafts);

/// The text trimmed of spaces and tabs at both ends; line breaks stay.
std::string trimmedBlanks(std::string_view text);

} // namespace appsettings
} // namespace qm
