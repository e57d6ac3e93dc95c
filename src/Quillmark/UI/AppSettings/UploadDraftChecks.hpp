#pragma once

#include "Platform/Url/Url.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsDrafts.hpp"
#include "ReleaseCore/Records/FTPUploadSettings.hpp"
#include "ReleaseCore/Records/R2UploadSettings.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <variant>

// The upload drafts turned into settings records, or refused with the one sentence that says what to fix; and the
// texts of the connection check that tries them against the host.
namespace qm {

/// Why an upload draft can't become settings: the whole sentence the user sees.
struct UploadDraftError {
    std::string message;
    bool operator==(const UploadDraftError&) const = default;
};

namespace appsettings {

/// The example server the FTP sentences and the Server field name.
inline constexpr std::string_view exampleFTPServer = "ftp.example.com";

/// The R2 drafts as settings: account and key ID trimmed of spaces and tabs and lower-cased, the bucket trimmed
/// as typed (each caller judges it with its own sentence), `automatic` from the drafts.
std::variant<R2UploadSettings, UploadDraftError> checkR2Draft(const AppSettingsDrafts& drafts);
/// The FTP drafts as settings: server and port read from the typed server, the user trimmed, folders in their
/// normal form (empty latest and feed folders mean the archive's).
std::variant<FTPUploadSettings, UploadDraftError> checkFTPDraft(const AppSettingsDrafts& drafts);

/// Where an R2 connection check looks, before anything is sent: the checked settings and the upload folder's
/// address, or the failing status the check shows at once.
struct R2CheckPlan {
    R2UploadSettings settings;
    Url folder;
};
std::variant<R2CheckPlan, UploadDraftError> planR2Check(const AppSettingsDrafts& drafts, bool simulateApple);
/// The settings an FTP connection check tries, or the failing status it shows at once. `passwordStored` tells
/// whether the keychain holds a password for a login key.
std::variant<FTPUploadSettings, UploadDraftError>
planFTPCheck(const AppSettingsDrafts& drafts, const std::function<bool(const std::string&)>& passwordStored);

/// "Connected to <bucket>. <n> file|files in <prefix>."
std::string r2ConnectedText(const std::string& bucket, int objects, const Url& folder);

/// Takes the settings and secret of a finished hosting set-up into the drafts: Cloudflare chosen, the R2 fields,
/// the secret, automatic uploads as set up, and the good status "Connected to <bucket>. Click Save to keep it.",
/// which speaks for these drafts (the caller sets the upload folder first).
void useHostingResult(AppSettingsDrafts& drafts, const R2UploadSettings& upload, const std::string& secret);

} // namespace appsettings
} // namespace qm
