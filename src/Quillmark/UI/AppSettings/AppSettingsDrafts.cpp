/*
 * Copies one app's stored settings into the drafts that the sheet edits, and works out from those
 * drafts what the sheet needs to show. Filling happens once; after that the drafts are the sole
 * source for the tab titles, the selected track and the connection status. A status is tied to its
 * inputs by text: connectionInputs joins the fields into one string, and dropStaleConnection
 * compares that string with the one kept in the status.
 */
#include "Quillmark/UI/AppSettings/AppSettingsDrafts.hpp"

namespace qm::appsettings {

const std::vector<AppSettingsTab>& tabs() {
    // Built on the first call and kept for the life of the program, so callers may hold on to the
    // reference.
    static const std::vector<AppSettingsTab> all{AppSettingsTab::updates, AppSettingsTab::build,
                                                 AppSettingsTab::signing, AppSettingsTab::upload,
                                                 AppSettingsTab::thisMac};
    return all;
}

std::string tabTitle(AppSettingsTab tab, const AppSettingsDrafts& drafts) {
    switch (tab) {
    case AppSettingsTab::updates:
        return "Updates";
    case AppSettingsTab::build:
        // Follows the tracks in the drafts, so the title changes as soon as one is added or
        // removed there, before any save.
        return drafts.tracks.empty() ? "Build" : "Tracks";
    case AppSettingsTab::signing:
        return "Signing";
    case AppSettingsTab::upload:
        return "Upload";
    case AppSettingsTab::thisMac:
        break;
    }
    return "This Mac";
}

std::string_view title(UploadChoice choice) {
    switch (choice) {
    case UploadChoice::byHand:
        return "By Hand";
    case UploadChoice::cloudflare:
        return "Cloudflare";
    case UploadChoice::ftp:
        break;
    }
    return "FTP";
}

void load(AppSettingsDrafts& drafts, const Project& project, const std::vector<SigningIdentity>& identities,
          std::vector<BackupRecord> backups) {
    // A second call would overwrite what the user has typed since, so it returns early and ignores
    // its other arguments, `backups` included.
    if (drafts.loaded)
        return;
    drafts.loaded = true;
    drafts.uploadFolder = project.uploadFolder.value_or("");
    drafts.feedURL = project.feedURLOverride.value_or("");
    drafts.downloadPrefix = project.downloadPrefixOverride.value_or("");
    drafts.format = project.format;
    drafts.scheme = project.scheme;
    drafts.configuration = project.configuration;
    drafts.signingMode = project.signing.mode;
    // With neither a stored identity nor a found one, the draft keeps the value it had.
    if (project.signing.identity)
        drafts.identitySHA1 = project.signing.identity->sha1;
    else if (!identities.empty())
        drafts.identitySHA1 = identities.front().sha1;
    drafts.releaseFolder = project.releaseFolderOverride.value_or("");
    drafts.developerDir = project.developerDir.value_or("");
    // A project that never stored a choice counts as on, but one that does not support Markdown
    // notes is off whatever it stored.
    drafts.markdownNotes = project.supportsMarkdownNotes() && project.markdownNotes.value_or(true);
    drafts.tracks = project.extraTracks();
    drafts.backups = std::move(backups);
    // The R2 settings win when a project has both. With neither, the upload choice and the
    // automatic flag keep their defaults, by hand and true.
    if (project.r2) {
        drafts.uploadChoice = UploadChoice::cloudflare;
        drafts.r2Account = project.r2->accountID;
        drafts.r2Bucket = project.r2->bucket;
        drafts.r2KeyID = project.r2->keyID;
        drafts.uploadAutomatically = project.r2->automatic;
    } else if (project.ftp) {
        drafts.uploadChoice = UploadChoice::ftp;
        drafts.ftpServer = project.ftp->serverDisplayName();
        drafts.ftpSecurity = project.ftp->security;
        drafts.ftpUser = project.ftp->user;
        drafts.ftpArchiveFolder = project.ftp->archiveFolder;
        drafts.ftpLatestFolder = project.ftp->latestFolder.value_or("");
        drafts.ftpFeedFolder = project.ftp->feedFolder.value_or("");
        drafts.uploadAutomatically = project.ftp->automatic;
    }
}

std::optional<std::size_t> selectedTrackIndex(const AppSettingsDrafts& drafts) {
    if (!drafts.selectedTrackID)
        return std::nullopt;
    // An ID that matches no track gives the same answer as no selection. The index holds until the
    // tracks are next changed.
    for (std::size_t i = 0; i < drafts.tracks.size(); ++i)
        if (drafts.tracks[i].id == *drafts.selectedTrackID)
            return i;
    return std::nullopt;
}

void setUploadChoice(AppSettingsDrafts& drafts, UploadChoice choice) {
    drafts.uploadChoice = choice;
    drafts.connectionStatus.reset();
}

std::string connectionInputs(const AppSettingsDrafts& drafts) {
    // NUL between the fields: no typed text can move a boundary.
    std::string inputs;
    // The fields "ab" and "c" become "ab\0c\0", while "a" and "bc" become "a\0bc\0", so the two
    // never compare equal.
    auto add = [&inputs](std::string_view field) {
        inputs += field;
        inputs += '\0';
    };
    switch (drafts.uploadChoice) {
    case UploadChoice::byHand:
        add("byHand");
        break;
    case UploadChoice::cloudflare:
        add("cloudflare");
        for (const auto* field :
             {&drafts.r2Account, &drafts.r2Bucket, &drafts.r2KeyID, &drafts.r2Secret, &drafts.uploadFolder})
            add(*field);
        break;
    case UploadChoice::ftp:
        add("ftp");
        add(drafts.ftpSecurity == FTPUploadSettings::Security::tls ? "tls" : "none");
        for (const auto* field : {&drafts.ftpServer, &drafts.ftpUser, &drafts.ftpPassword, &drafts.ftpArchiveFolder,
                                  &drafts.ftpLatestFolder, &drafts.ftpFeedFolder})
            add(*field);
        break;
    }
    return inputs;
}

void dropStaleConnection(AppSettingsDrafts& drafts) {
    if (drafts.connectionStatus && drafts.connectionStatus->vouchedFor != connectionInputs(drafts))
        drafts.connectionStatus.reset();
}

std::string trimmedBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t start = 0;
    std::size_t end = text.size();
    // The `start < end` test also ends the scan for text that is all blanks, which gives an empty
    // string. For " \ta b " start stops at 2 and end at 5, leaving "a b".
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return std::string(text.substr(start, end - start));
}

} // namespace qm::appsettings
