/*
 * Works out, from the drafts and a few facts, which labelled rows the current tab shows and which
 * notes stand under them. `fieldRows` and `sectionNotes` each switch on `drafts.tab` and build a
 * fresh list in display order, so they keep no state between calls. The prompts for the feed and
 * the download prefix go through `typedLocation`, which parses the upload folder as typed; the
 * prompts for the secret and the password ask the keychain callbacks in `RowFacts`. What the user
 * can still change is read from the drafts, while the name, the pin and the Sparkle version come
 * from the stored project.
 */
#include "Quillmark/UI/AppSettings/AppSettingsRows.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "Quillmark/UI/AppSettings/UploadDraftChecks.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

namespace qm::appsettings {

namespace {

using R = SettingsRow;

/// The typed upload folder as the prompts read it: plain http allowed for this machine.
std::optional<UploadLocation> typedLocation(const AppSettingsDrafts& drafts) {
    // `prepareSave` passes its `simulateApple` flag in this place instead of `true`, so a folder
    // that yields a prompt here can still be refused on Save.
    auto parsed = UploadLocation::parse(drafts.uploadFolder, true);
    if (auto* location = std::get_if<UploadLocation>(&parsed))
        return *location;
    // The parse problem is dropped on purpose: a half-typed address only brings back the general
    // prompts, and the error sentence waits for Save.
    return std::nullopt;
}

// Tells the user whether the field may stay empty: `prepareSave` accepts an empty secret when one
// is stored under the same key ID.
std::string secretPrompt(const AppSettingsDrafts& drafts, const RowFacts& facts) {
    // Save stores the secret under the lower-cased key ID, so that is where it is looked for.
    const std::string key = text::lowercased(trimmedBlanks(drafts.r2KeyID));
    // An empty key ID is not looked up, and the callback is tested first because calling an empty
    // `std::function` throws. A typed key ID of "AB12" is looked up as "ab12".
    if (!key.empty() && facts.r2SecretStored && facts.r2SecretStored(key))
        return "Saved in your Keychain";
    return "Secret Access Key";
}

// The keychain account is derived from checked settings, so the whole FTP draft has to pass
// `checkFTPDraft` before the lookup. Until then the general prompt shows, even if a password is
// stored.
std::string passwordPrompt(const AppSettingsDrafts& drafts, const RowFacts& facts) {
    const auto checked = checkFTPDraft(drafts);
    if (const auto* settings = std::get_if<FTPUploadSettings>(&checked))
        if (facts.ftpPasswordStored && facts.ftpPasswordStored(settings->passwordAccount()))
            return "Saved in your Keychain";
    return "The FTP account's password";
}

} // namespace

// Falls back in two cases: the folder doesn't parse, or it parses but gives no feed address.
std::string feedPrompt(const AppSettingsDrafts& drafts) {
    const auto location = typedLocation(drafts);
    if (location && !location->feedURL.text().empty())
        return location->feedURL.text();
    return "From the upload folder";
}

// The prefix draft itself is not read, because the prompt stands for the field left empty, the
// case in which `prepareSave` clears the override.
std::string downloadPrefixPrompt(const AppSettingsDrafts& drafts) {
    const auto location = typedLocation(drafts);
    return location ? location->downloadPrefix.text() : "The upload folder";
}

// `prepareSave` skips both the folder and the feed of a pinned project, so this text is for
// showing, not for saving.
std::string lockedFeed(const AppSettingsDrafts& drafts) {
    if (!drafts.feedURL.empty())
        return drafts.feedURL;
    const auto location = typedLocation(drafts);
    return location ? location->feedURL.text() : std::string();
}

// The order of the `add` calls is the order of the rows. The choices follow the drafts, so the
// form changes while the user edits; only the Update menu row looks at the stored project.
std::vector<FieldRow> fieldRows(const AppSettingsDrafts& drafts, const RowFacts& facts) {
    const Project& stored = facts.stored;
    std::vector<FieldRow> rows;
    auto add = [&rows](SettingsRow row, std::string label, std::string prompt = {}) {
        rows.push_back(FieldRow{row, std::move(label), std::move(prompt)});
    };
    switch (drafts.tab) {
    case AppSettingsTab::updates:
        add(R::uploadFolder, "Upload folder", std::string(exampleUploadFolder));
        add(R::feed, "Feed", feedPrompt(drafts));
        add(R::downloadPrefix, "Download prefix", downloadPrefixPrompt(drafts));
        add(R::releaseNotes, "Release notes");
        // Both conditions read the stored project, so a folder that is typed but not yet saved
        // doesn't bring this row up.
        if (stored.sparkle && stored.uploadLocation())
            add(R::updateMenu, "Update menu");
        break;
    case AppSettingsTab::build:
        // A selected track turns the tab into that track's editor. The `break` inside leaves the
        // whole switch, so the app's own scheme, format, Xcode and Tracks rows are not added.
        if (selectedTrackIndex(drafts)) {
            add(R::trackName, "Name");
            add(R::trackScheme, "Scheme");
            add(R::trackConfiguration, "Configuration");
            add(R::trackFormat, "Format");
            add(R::goesTo, "Goes to");
            break;
        }
        add(R::scheme, "Scheme");
        add(R::configuration, "Configuration");
        add(R::format, "Format");
        add(R::xcode, "Xcode");
        // This row and the Beta hint in `sectionNotes` hang on the same test, so they come and go
        // together.
        if (drafts.tracks.empty())
            add(R::tracks, "Tracks");
        break;
    case AppSettingsTab::signing:
        add(R::developerID, "Developer ID");
        // With Xcode-managed signing a save records no identity, so there would be nothing to
        // choose.
        if (drafts.signingMode == SigningMode::localIdentity)
            add(R::certificate, "Certificate");
        add(R::team, "Team");
        add(R::updateKey, "Update key");
        add(R::publicKey, "Public key");
        add(R::backup, "Backup");
        break;
    case AppSettingsTab::upload:
        add(R::upload, "Upload");
        // By hand matches neither branch nor the test below, which leaves the Upload row alone.
        // Cloudflare gives 1 + 5 + 2 = 8 rows and FTP 1 + 7 + 2 = 10.
        if (drafts.uploadChoice == UploadChoice::cloudflare) {
            add(R::accountID, "Account ID", "32 letters and digits");
            add(R::bucket, "Bucket", "The R2 bucket's name");
            add(R::accessKeyID, "Access Key ID", "32 letters and digits");
            add(R::secret, "Secret", secretPrompt(drafts, facts));
            add(R::setUp, "Set up");
        } else if (drafts.uploadChoice == UploadChoice::ftp) {
            add(R::server, "Server", std::string(exampleFTPServer));
            add(R::security, "Security");
            add(R::user, "User", "The FTP account's user name");
            add(R::password, "Password", passwordPrompt(drafts, facts));
            add(R::archiveFolder, "Archive folder", "The login's own folder");
            add(R::latestFolder, "Latest folder", "Same as the archive");
            add(R::feedFolder, "Feed folder", "Same as the archive");
        }
        if (drafts.uploadChoice != UploadChoice::byHand) {
            add(R::afterRelease, "After a release");
            add(R::connection, "Connection");
        }
        break;
    case AppSettingsTab::thisMac:
        add(R::releaseFolder, "Release folder");
        add(R::projectChanges, "Project changes");
        break;
    }
    return rows;
}

// Uses the same switch as `fieldRows`, so a new tab needs a case in both. Notes are appended in
// reading order, with the general ones mostly ahead of the conditional ones.
std::vector<std::string> sectionNotes(const AppSettingsDrafts& drafts, const RowFacts& facts) {
    const Project& stored = facts.stored;
    std::vector<std::string> notes;
    switch (drafts.tab) {
    case AppSettingsTab::updates:
        // The stored pin is the flag that makes `prepareSave` leave these two fields alone, so
        // note and behaviour agree.
        if (stored.pinned)
            notes.emplace_back("The upload folder and feed are locked after the first release: changing them would "
                               "leave people's copies looking in the old place.");
        notes.push_back(markdownNote(stored));
        break;
    case AppSettingsTab::build:
        notes.push_back(text::sentence(
            "Schemes and configurations come from Xcode. Only schemes that build {} can be picked.", stored.name));
        if (drafts.tracks.empty())
            notes.emplace_back("Add a Beta track to send some releases only to testers, built with its own scheme or "
                               "configuration. The settings above become the Stable track.");
        else
            notes.emplace_back("Builds are one series for every track: they install the same app, so each build is "
                               "higher than the last on any track.");
        // These are the same three conditions under which `prepareSave` refuses, so the user can
        // read the reason before pressing Save. Change them together.
        if (drafts.format == ArchiveFormat::dmg && drafts.signingMode == SigningMode::xcodeManaged &&
            !facts.simulateApple)
            notes.emplace_back("A DMG needs your Developer ID certificate in the Keychain, because Quillmark signs the "
                               "disk image itself.");
        break;
    case AppSettingsTab::signing:
        notes.emplace_back("Your update key signs every update. Keep a backup somewhere safe; without it, people's "
                           "copies can't accept new updates.");
        break;
    // The braces are needed: without them the later case label would jump past the initialised
    // constants, which C++ doesn't allow.
    case AppSettingsTab::upload: {
        const bool ftp = drafts.uploadChoice == UploadChoice::ftp;
        // By Hand, Quillmark uploads nothing: the upload texts are Cloudflare's and FTP's only.
        const bool cloudflare = drafts.uploadChoice == UploadChoice::cloudflare;
        if (cloudflare)
            notes.emplace_back("Quillmark uploads the archive, then the -latest file, then appcast.xml. It never "
                               "deletes anything or replaces an uploaded archive.");
        if (cloudflare)
            notes.emplace_back("The secret is kept in your Keychain. Use a key with Object Read & Write on this "
                               "bucket only.");
        if (cloudflare && facts.simulatedCloudflare)
            notes.emplace_back(
                "Simulated Cloudflare: uploads go to a folder on this Mac, and nothing reaches Cloudflare.");
        if (ftp) {
            notes.emplace_back("Quillmark uploads the archive, then the -latest file, then appcast.xml, each under a "
                               "temporary name that then takes its place. It never replaces an uploaded archive.");
            notes.emplace_back("Folders are on the server, such as public_html/updates, and each must serve its "
                               "file's address. Leave Latest and Feed empty when everything goes in one folder. The "
                               "password is kept in your Keychain.");
            // Read from the drafts, so the warning appears as soon as plain FTP is chosen, not
            // after a save.
            if (drafts.ftpSecurity == FTPUploadSettings::Security::none)
                notes.emplace_back("Plain FTP sends your password unencrypted, so anyone on the network can read it. "
                                   "Choose FTPS if your host offers it.");
            if (facts.simulatedFTP)
                notes.emplace_back("Simulated FTP: uploads go to a folder on this Mac, and nothing reaches a server.");
        }
        break;
    }
    case AppSettingsTab::thisMac:
        // Undo is mentioned only when the drafts list a backup it could put back.
        if (drafts.backups.empty())
            notes.emplace_back("Quillmark never commits to your project.");
        else
            notes.emplace_back(
                "Undo puts back the files exactly as they were before that change. Quillmark never commits.");
        break;
    }
    return notes;
}

// Distinguishes three cases: version unknown, new enough, too old. The unknown case has to return
// first, because both later sentences dereference `sparkleVersion`.
std::string markdownNote(const Project& project) {
    const std::string minimum(Constants::markdownNotesSparkleVersion);
    if (!project.sparkleVersion)
        return text::sentence("Needs Sparkle {} or later. Quillmark couldn't tell which Sparkle {} uses.", minimum,
                              project.name);
    if (project.supportsMarkdownNotes())
        return text::sentence("{} uses Sparkle {}, so the update window shows bold, lists, and headings. Copies with "
                              "Sparkle older than {} show the notes unformatted.",
                              project.name, *project.sparkleVersion, minimum);
    return text::sentence("Needs Sparkle {} or later; {} uses Sparkle {}.", minimum, project.name,
                          *project.sparkleVersion);
}

} // namespace qm::appsettings
