/*
 * Turns the typed upload drafts into settings records, or into the first refusal that applies. The
 * two draft checks trim and judge the fields; the two plan functions run them first and then add
 * what a connection check needs besides, such as a bucket, an upload folder or a password. Nothing
 * here contacts a host. The remaining functions word a successful connection and write a finished
 * hosting set-up back into the drafts.
 */
#include "Quillmark/UI/AppSettings/UploadDraftChecks.hpp"

#include "Hosting/R2Destination.hpp"
#include "Platform/Text/Counted.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <array>

namespace qm::appsettings {

namespace {

UploadDraftError refuse(std::string message) {
    return UploadDraftError{std::move(message)};
}

} // namespace

// Lower-cases both IDs before judging them, so capitals in a pasted ID end up lower-case in the
// record. The account is judged before the key, so when both are wrong the user reads about the
// account first. The bucket passes through unjudged, even when empty.
std::variant<R2UploadSettings, UploadDraftError> checkR2Draft(const AppSettingsDrafts& drafts) {
    const std::string account = text::lowercased(trimmedBlanks(drafts.r2Account));
    const std::string bucket = trimmedBlanks(drafts.r2Bucket);
    const std::string key = text::lowercased(trimmedBlanks(drafts.r2KeyID));
    if (!R2UploadSettings::isPlausibleID(account))
        return refuse("The account ID is 32 letters and digits. It's in your R2 bucket's S3 address.");
    if (!R2UploadSettings::isPlausibleID(key))
        return refuse("The access key ID is 32 letters and digits.");
    return R2UploadSettings{account, bucket, key, drafts.uploadAutomatically};
}

std::variant<FTPUploadSettings, UploadDraftError> checkFTPDraft(const AppSettingsDrafts& drafts) {
    // This lower-cased copy serves only the tests for a scheme at the start; the server itself is
    // read from the draft as typed.
    const std::string typed = text::lowercased(text::trimmed(drafts.ftpServer));
    // Comes before the server is parsed, so an SFTP address gets this explanation rather than a
    // remark about the server's name.
    if (typed.starts_with("sftp://"))
        return refuse("Quillmark uploads by FTP and FTPS, not SFTP yet. Ask your host for an FTP account; most offer "
                      "one beside SFTP.");
    const auto server = FTPUploadSettings::serverFrom(drafts.ftpServer);
    if (!server)
        return refuse("Enter the FTP server's name, such as " + std::string(exampleFTPServer) +
                      ". Your host lists it with the FTP account.");
    if (server->port == 990)
        return refuse("Port 990 is for implicit TLS, which Quillmark doesn't do yet. Use your host's FTPS on port 21.");
    if (typed.starts_with("ftps://") && drafts.ftpSecurity == FTPUploadSettings::Security::none)
        return refuse("An ftps:// address means FTPS. Choose FTPS under Security, or type the server without ftps://.");
    const std::string user = trimmedBlanks(drafts.ftpUser);
    if (!FTPUploadSettings::isPlausibleUser(user))
        return refuse("Enter the FTP account's user name.");
    const std::array<const std::string*, 3> folders{&drafts.ftpArchiveFolder, &drafts.ftpLatestFolder,
                                                    &drafts.ftpFeedFolder};
    // Judged as they will be stored: trimming turns "public_html/.. " into the "public_html/.." every upload refuses.
    for (const auto* folder : folders)
        if (FTPUploadSettings::climbs(FTPUploadSettings::folder(*folder)))
            return refuse("A folder can't use “..”. Write it from where the login starts, or from the server's top "
                          "with a leading slash, such as /public_html/updates.");
    for (const auto* folder : folders)
        if (!FTPUploadSettings::isPlausibleFolder(*folder) || folder->find("://") != std::string::npos)
            return refuse("A folder is a place on the server, such as public_html/updates, not a web address.");

    // Filled only after every test has passed. The password has no place in this record;
    // planFTPCheck judges it separately.
    FTPUploadSettings settings;
    settings.server = server->host;
    settings.port = server->port;
    settings.security = drafts.ftpSecurity;
    settings.user = user;
    settings.archiveFolder = FTPUploadSettings::folder(drafts.ftpArchiveFolder);
    // A folder whose normal form is empty becomes no value at all rather than an empty string.
    // Only the latest and feed folders go through this; the archive folder is stored even when
    // empty.
    auto optionalFolder = [](const std::string& typedFolder) -> std::optional<std::string> {
        std::string normal = FTPUploadSettings::folder(typedFolder);
        if (normal.empty())
            return std::nullopt;
        return normal;
    };
    settings.latestFolder = optionalFolder(drafts.ftpLatestFolder);
    settings.feedFolder = optionalFolder(drafts.ftpFeedFolder);
    settings.automatic = drafts.uploadAutomatically;
    return settings;
}

// Refusals come in a fixed order: account and key, then the bucket, then the upload folder.
std::variant<R2CheckPlan, UploadDraftError> planR2Check(const AppSettingsDrafts& drafts, bool simulateApple) {
    auto checked = checkR2Draft(drafts);
    if (auto* refusal = std::get_if<UploadDraftError>(&checked))
        return *refusal;
    // Moves the settings out of the result, which must not be read again after this.
    auto settings = std::get<R2UploadSettings>(std::move(checked));
    if (!R2UploadSettings::isPlausibleBucket(settings.bucket))
        return refuse("Enter the R2 bucket's name.");
    const auto location = UploadLocation::parse(drafts.uploadFolder, simulateApple);
    // Whatever the reason the folder can't be parsed, the user is sent to Updates with the same
    // sentence.
    if (!std::holds_alternative<UploadLocation>(location))
        return refuse("Set the upload folder in Updates first.");
    return R2CheckPlan{std::move(settings), std::get<UploadLocation>(location).folder};
}

std::variant<FTPUploadSettings, UploadDraftError>
planFTPCheck(const AppSettingsDrafts& drafts, const std::function<bool(const std::string&)>& passwordStored) {
    auto checked = checkFTPDraft(drafts);
    if (auto* refusal = std::get_if<UploadDraftError>(&checked))
        return *refusal;
    auto settings = std::get<FTPUploadSettings>(std::move(checked));
    // A typed password is enough by itself; the lookup runs only when the draft is empty. It uses
    // the login key of the checked settings, so it has to come after checkFTPDraft.
    if (drafts.ftpPassword.empty() && !passwordStored(settings.passwordAccount()))
        return refuse("Enter the password first.");
    // An empty draft also reaches this test when a password is stored.
    if (!FTPUploadSettings::isPlausiblePassword(drafts.ftpPassword))
        return refuse("The password has a line break or a tab in it. Enter it again in Upload.");
    return settings;
}

// The count picks the noun: 1 object reads "1 file", 3 read "3 files".
std::string r2ConnectedText(const std::string& bucket, int objects, const Url& folder) {
    return text::sentence("Connected to {}. {} in {}.", bucket, text::counted(objects, "file", "files"),
                          R2ConnectionCheck::folderPrefix(folder));
}

void useHostingResult(AppSettingsDrafts& drafts, const R2UploadSettings& upload, const std::string& secret) {
    drafts.uploadChoice = UploadChoice::cloudflare;
    drafts.r2Account = upload.accountID;
    drafts.r2Bucket = upload.bucket;
    drafts.r2KeyID = upload.keyID;
    drafts.r2Secret = secret;
    drafts.uploadAutomatically = upload.automatic;
    // Must stay last: the status records the connection inputs as the drafts hold them now. Taken
    // before the fields above were set, it would describe the earlier inputs and no longer match
    // these drafts.
    drafts.connectionStatus =
        ConnectionStatus{"Connected to " + upload.bucket + ". Click Save to keep it.", true, connectionInputs(drafts)};
}

} // namespace qm::appsettings
