/*
 * Turns a failure's kind and payloads into the sentence the user sees, and gives each kind a name
 * for logs. The factories in the header reach the private constructor, which builds the sentence
 * once and passes it to the Error base, then stores the payloads for later comparison. A new kind
 * needs a case in both switches, or it gets the generic text after them.
 */
#include "Hosting/FTPError.hpp"

#include "Platform/Text/Sentence.hpp"

namespace qm {

namespace {

/// A folder or path in a sentence: the empty one is the login's own folder.
std::string place(const std::string& text) {
    // Server paths go through here because an empty setting is valid, and a sentence with a blank
    // in it would tell the user nothing.
    return text.empty() ? "the login's own folder" : text;
}

// `named` is the error's subject and `detail` its second payload; what they hold depends on the
// kind. `code` is read only for `failed`.
std::string sentence(FTPError::Kind kind, const std::string& named, const std::string& detail, std::int32_t code) {
    using K = FTPError::Kind;
    // The subject is a server, folder or file the user named.
    switch (kind) {
    case K::passwordMissing:
        return text::sentence("The password for {} isn't in your Keychain. Enter it again in App Settings.", named);
    case K::passwordUnusable:
        // This kind carries no payload, so the password can't end up in the message.
        return "The FTP password has a line break or another control character in it, so Quillmark didn't send it. "
               "Enter the password again in App Settings.";
    case K::settingsInvalid:
        return "This app's FTP settings have something a server can't take, such as a server name that isn't one or "
               "a line break in a folder. Check them in App Settings.";
    case K::loginRefused:
        return text::sentence("{} refused the user name and password. Check them in App Settings; your host's control "
                              "panel lists its FTP accounts.",
                              named);
    case K::tlsUnavailable:
        return text::sentence("{} didn't offer FTPS, so Quillmark didn't send your password. Ask your host to turn on "
                              "FTPS. If your host says it's on, something on this network may be removing it, so try "
                              "another network.",
                              named);
    case K::tlsFailed:
        // A full stop follows the detail here and in the next case, so the detail is best passed
        // without one of its own.
        return text::sentence("Quillmark couldn't make a secure connection to {}: ", named) + detail +
               ". Your host lists the server name its certificate is for; use that one.";
    case K::certificateUntrusted:
        // Kept apart from tlsFailed because the advice differs: there the user should change the
        // server name, here the authority has to be trusted.
        return text::sentence("Quillmark couldn't make a secure connection to {}: ", named) + detail +
               ". Its certificate isn't signed by an authority this Mac trusts. If your host uses an authority of "
               "its own, add that authority to the system's trusted certificates; Quillmark never skips this check.";
    case K::folderUnavailable:
        return text::sentence("The server wouldn't open {}. Check the folder in App Settings: it's a folder on the "
                              "server, such as public_html/updates, not a web address.",
                              place(named));
    case K::writeRefused:
        return text::sentence("The server wouldn't let this login write {}. Check that it can upload to that folder "
                              "and that the account has space left.",
                              place(named));
    case K::renameRefused:
        // The promise that nothing was replaced holds because this kind belongs to uploads with
        // `replacing` false, which leave the existing file alone.
        return text::sentence("The server took the upload but wouldn't put it in place as {}. Nothing was replaced.",
                              place(named));
    case K::network:
        // No full stop is added, since the detail can be a whole sentence, as uploadStopped is.
        return "Quillmark couldn't reach the server: " + detail;
    case K::curlMissing:
        return "Quillmark uploads by FTP with macOS's curl, and /usr/bin/curl isn't there.";
    case K::outsideFolders:
        // The subject is a web address rather than a server path, so it doesn't go through
        // place().
        return text::sentence("{} isn't inside the upload folder or the feed's folder, so Quillmark can't tell which "
                              "folder on the server it goes in. Upload it by hand.",
                              named);
    case K::fileDiffers:
        // Also used when a download outgrows the local file's length, where the two can't be the
        // same.
        return text::sentence(
            "{} is already on the server with different contents. Quillmark never replaces a release's archive.",
            place(named));
    case K::fileChanged:
        return text::sentence("{} in the release folder isn't the file Quillmark made for this release, or it changed "
                              "while it went up, so Quillmark stopped. Cancel this release and make a new one.",
                              named);
    case K::replaceInterrupted:
        // Here the detail is a path: where the old copy was moved to. The user needs it to rename
        // the file back by hand, so it has to reach the sentence unchanged.
        return text::sentence("The server stopped partway through replacing {}, and Quillmark couldn't put the old copy "
                              "back. It's at {} on the server: rename it back, then try again.",
                              place(named), detail);
    case K::curlStopped:
        return "curl stopped before it finished, so Quillmark can't tell what reached the server. Try again.";
    case K::unreadable:
        // The callers name the file in words of their own ("Tally.zip in the release folder").
        return named + " couldn't be read.";
    case K::failed:
        // The number is curl's exit status, kept in the text so that a failure without a kind of
        // its own can still be looked up.
        return "The upload stopped (curl error " + std::to_string(code) + "): " + detail;
    }
    // Reached only by a value that is none of the enumerators; it also gives the function a return
    // on every path.
    return "Something went wrong";
}

} // namespace

// The base is initialised before the members, so sentence() reads the subject and detail before
// they are moved from. Moving either of them earlier would leave blanks in the message.
FTPError::FTPError(Kind kind, std::string subject, std::string detail, std::int32_t code)
    : Error(sentence(kind, subject, detail, code)), kind_(kind), subject_(std::move(subject)),
      detail_(std::move(detail)), code_(code) {}

// Returns string literals, so the pointer stays valid for the whole run and the caller frees
// nothing. Each text matches its enumerator's spelling and has to be changed along with it.
const char* name(FTPError::Kind kind) {
    using K = FTPError::Kind;
    switch (kind) {
    case K::passwordMissing:
        return "passwordMissing";
    case K::passwordUnusable:
        return "passwordUnusable";
    case K::settingsInvalid:
        return "settingsInvalid";
    case K::loginRefused:
        return "loginRefused";
    case K::tlsUnavailable:
        return "tlsUnavailable";
    case K::tlsFailed:
        return "tlsFailed";
    case K::certificateUntrusted:
        return "certificateUntrusted";
    case K::folderUnavailable:
        return "folderUnavailable";
    case K::writeRefused:
        return "writeRefused";
    case K::renameRefused:
        return "renameRefused";
    case K::network:
        return "network";
    case K::curlMissing:
        return "curlMissing";
    case K::outsideFolders:
        return "outsideFolders";
    case K::fileDiffers:
        return "fileDiffers";
    case K::fileChanged:
        return "fileChanged";
    case K::replaceInterrupted:
        return "replaceInterrupted";
    case K::curlStopped:
        return "curlStopped";
    case K::unreadable:
        return "unreadable";
    case K::failed:
        return "failed";
    }
    return "unknown";
}

} // namespace qm
