/*
 * Turns failed or refused uploads into the cards shown to the user. The two host functions sort an
 * error by its kind into a network card, a differing-file card or a general one, all with the same
 * details text. The other cards are refusals made without a host error. One helper fills the
 * common fields and offers to try again; the cards about staged files then replace or remove that
 * action.
 */
#include "Quillmark/Model/UploadProblems.hpp"

#include "Diagnostics/Redactor.hpp"
#include "Platform/Text/Sentence.hpp"

#include <string_view>

namespace qm {

namespace {

// Shared by both hosts, so it must stay true of R2 and FTP alike.
constexpr std::string_view networkMessage =
    "Check your internet connection, then try again. Files already uploaded stay; the rest go up next time.";

// "releases/App-1.2.zip" gives "App-1.2.zip". A path without a slash comes back whole, and one
// ending in a slash gives an empty name.
std::string lastComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The action set here is only a starting point: a caller whose problem a retry can't solve changes
// it on the returned card. The release id is left for the caller to set as well.
Problem uploadProblem(Problem::Kind kind, Problem::Severity severity, std::string title, std::string message,
                      std::string details) {
    Problem problem;
    problem.kind = kind;
    problem.severity = severity;
    problem.title = std::move(title);
    problem.message = std::move(message);
    problem.mainAction = Problem::Action::tryAgain;
    problem.details = std::move(details);
    return problem;
}

} // namespace

Problem r2UploadProblem(const R2Error& error, const R2UploadSettings& settings) {
    // Built before the switch so that each card carries the same details. The error's text passes
    // through the redactor before it joins the bucket and key id.
    const std::string details = "Bucket " + settings.bucket + " on Cloudflare R2, access key " + settings.keyID + "\n" +
                                Redactor::redact(error.what());
    switch (error.kind()) {
    // A warning and not an error: the user has no setting to change, and trying again picks up the
    // files that are still missing.
    case R2Error::Kind::network:
        return uploadProblem(Problem::Kind::network, Problem::Severity::warning, "Quillmark couldn't reach Cloudflare",
                             std::string(networkMessage), details);
    // The error's detail is read as the object's path, and its last part names the file in the
    // title.
    case R2Error::Kind::objectDiffers:
        return uploadProblem(
            Problem::Kind::uploadFailed, Problem::Severity::error,
            text::sentence("{} is already in your bucket, and it's a different file", lastComponent(error.detail())),
            "Quillmark never replaces a release's archive, since people may be downloading it. "
            "Nothing else was uploaded. Cancel this release and make a new one, or remove the old "
            "file in R2 yourself, then try again.",
            details);
    // Takes the remaining kinds, including one added to the enum later, and shows the error's own
    // text as the message.
    default:
        return uploadProblem(Problem::Kind::uploadFailed, Problem::Severity::error,
                             "The upload to Cloudflare didn't finish", error.what(), details);
    }
}

Problem ftpUploadProblem(const FTPError& error, const FTPUploadSettings& settings) {
    const std::string server = settings.serverDisplayName();
    // Just two labels: `none` is plain FTP, and whatever other value the setting has reads as
    // FTPS.
    const std::string security = settings.security == FTPUploadSettings::Security::none ? "plain FTP" : "FTPS";
    const std::string details =
        "Server " + server + " (" + security + "), user " + settings.user + "\n" + Redactor::redact(error.what());
    switch (error.kind()) {
    case FTPError::Kind::network:
        return uploadProblem(Problem::Kind::network, Problem::Severity::warning,
                             text::sentence("Quillmark couldn't reach {}", server), std::string(networkMessage),
                             details);
    // The counterpart of the R2 case, with the path taken from the error's subject. The advice
    // differs only in where the old file is removed.
    case FTPError::Kind::fileDiffers:
        return uploadProblem(
            Problem::Kind::uploadFailed, Problem::Severity::error,
            text::sentence("{} is already on your server, and it's a different file", lastComponent(error.subject())),
            "Quillmark never replaces a release's archive, since people may be downloading it. "
            "Nothing else was uploaded. Cancel this release and make a new one, or remove the old "
            "file from the server yourself, then try again.",
            details);
    default:
        return uploadProblem(Problem::Kind::uploadFailed, Problem::Severity::error,
                             text::sentence("The upload to {} didn't finish", server), error.what(), details);
    }
}

// Keeps the action to try again, which can succeed once one of the two apps has another folder.
// There is no host error behind it, so the details stay empty.
Problem sharedFeedProblem(const std::string& otherAppName) {
    return uploadProblem(Problem::Kind::uploadFailed, Problem::Severity::error,
                         text::sentence("{}'s feed goes to the same place", otherAppName),
                         "Two apps can't share a feed, or each release would replace the other's, so nothing was "
                         "uploaded. Choose another folder for one of them in App Settings, then try again.",
                         "");
}

Problem untrustedStagedFolderProblem(const std::string& appName, const std::string& version,
                                     const std::string& recordedFolder, const Uuid& releaseID) {
    Problem problem =
        uploadProblem(Problem::Kind::uploadFailed, Problem::Severity::error,
                      text::sentence("Quillmark won't upload {} {} from where its record points", appName, version),
                      "Its files should be in your releases folder, but its record names another place, "
                      "so nothing was uploaded. Cancel this release and make a new one.",
                      "Recorded folder: " + recordedFolder);
    // Trying again would meet the same recorded folder, so the card offers to cancel instead. That
    // action needs the release id set below to know which release it is for.
    problem.mainAction = Problem::Action::cancelStagedRelease;
    problem.releaseID = releaseID;
    return problem;
}

Problem untrustedStagedFeedProblem(const std::string& recordedFile) {
    Problem problem = uploadProblem(Problem::Kind::uploadFailed, Problem::Severity::error,
                                    "Quillmark won't upload this feed from where it points",
                                    "A feed update goes up only from the folder Quillmark staged it in, so nothing was "
                                    "uploaded. Update the feed again, then upload it.",
                                    "Feed file: " + recordedFile);
    // The card has no main action: a retry would point at the same file, and the message sends the
    // user to update the feed again, which stages a new one.
    problem.mainAction.reset();
    return problem;
}

// The check compares against the staged feed, so an unreadable one leaves the question open. The
// card says that and doesn't claim that the host serves the wrong feed.
Problem unreadableStagedFeedProblem(const std::string& recordedFile, const std::string& reason) {
    Problem problem =
        uploadProblem(Problem::Kind::uploadFailed, Problem::Severity::error, "Quillmark can't read the feed it staged",
                      "Without it, Quillmark can't tell whether your host serves the new feed. Update "
                      "the feed again, then upload it.",
                      "Feed file: " + recordedFile + "\n" + reason);
    // Removed because the way on is a fresh feed update, not another try with the same file.
    problem.mainAction.reset();
    return problem;
}

// Gives the same reason as sharedFeedProblem, but as plain text and without saying that nothing
// was uploaded, since it refuses settings and not an upload. A change to the rule needs both
// wordings changed.
std::string sharedFeedMessage(const std::string& otherAppName) {
    return text::sentence("{}'s feed goes to the same place. Two apps can't share a feed, or each release would "
                          "replace the other's: choose another folder.",
                          otherAppName);
}

} // namespace qm
