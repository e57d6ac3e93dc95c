#pragma once

#include "Quillmark/UI/AppSettings/AppSettingsDrafts.hpp"

#include <functional>
#include <string>
#include <vector>

// Which labelled rows each tab of App Settings shows, with their prompts, and the notes under them.
namespace qm::appsettings {

/// Every row any tab can show. The sheet builds each once and shows those fieldRows() lists.
enum class SettingsRow {
    // Updates
    uploadFolder,
    feed,
    downloadPrefix,
    releaseNotes,
    updateMenu,
    // Build, no track selected
    scheme,
    configuration,
    format,
    xcode,
    tracks,
    // Build, a track selected
    trackName,
    trackScheme,
    trackConfiguration,
    trackFormat,
    goesTo,
    // Signing
    developerID,
    certificate,
    team,
    updateKey,
    publicKey,
    backup,
    // Upload
    upload,
    accountID,
    bucket,
    accessKeyID,
    secret,
    setUp,
    server,
    security,
    user,
    password,
    archiveFolder,
    latestFolder,
    feedFolder,
    afterRelease,
    connection,
    // This Mac
    releaseFolder,
    projectChanges,
};

/// One row as a tab shows it now: its label in the form's label column and, for a text field, its grey prompt.
struct FieldRow {
    SettingsRow row;
    std::string label;
    std::string prompt;
    bool operator==(const FieldRow&) const = default;
};

/// What rows and notes read besides the drafts: the stored project (not the drafts) and the environment.
struct RowFacts {
    Project stored;
    bool simulateApple = false;
    bool simulatedCloudflare = false;
    bool simulatedFTP = false;
    std::function<bool(const std::string&)> r2SecretStored;
    std::function<bool(const std::string&)> ftpPasswordStored;
};

/// The example folder of the upload folder fields.
inline constexpr std::string_view exampleUploadFolder = "https://updates.example.com/app/";

/// The rows of the tab in `drafts.tab`, in order.
std::vector<FieldRow> fieldRows(const AppSettingsDrafts& drafts, const RowFacts& facts);
/// The notes under that tab's rows, in order.
std::vector<std::string> sectionNotes(const AppSettingsDrafts& drafts, const RowFacts& facts);
/// The Updates tab's last note: which Sparkle the app uses, and whether Markdown notes show formatted.
std::string markdownNote(const Project& project);

/// The Feed field's prompt: the feed the typed upload folder gives, or "From the upload folder".
std::string feedPrompt(const AppSettingsDrafts& drafts);
/// The Download prefix field's prompt: the typed upload folder's address, or "The upload folder".
std::string downloadPrefixPrompt(const AppSettingsDrafts& drafts);
/// The feed a pinned app shows locked: the typed feed, else the one the upload folder gives, else empty text.
std::string lockedFeed(const AppSettingsDrafts& drafts);

} // namespace qm::appsettings
