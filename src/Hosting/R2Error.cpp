/*
 * Builds the failures of the R2 code, one factory per kind. Each factory passes the private
 * constructor a finished sentence for the user, which goes to the Error base, and the bare
 * payload, which detail() returns. Equality compares kind, payload, status and code but not the
 * sentence, so rewording a message doesn't change which errors are equal.
 */
#include "Hosting/R2Error.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"

namespace qm {

R2Error::R2Error(Kind kind, std::string sentence, std::string detail, int status, std::string code)
    : Error(std::move(sentence)), kind_(kind), detail_(std::move(detail)), status_(status), code_(std::move(code)) {}

R2Error R2Error::accessKeyMissing(std::string keyID) {
    return {Kind::accessKeyMissing,
            "The secret for access key " + keyID + " isn't in your Keychain. Enter it again in App Settings.", keyID};
}

// Has no payload, so any two errors of this kind compare equal.
R2Error R2Error::settingsInvalid() {
    return {Kind::settingsInvalid,
            "This app's Cloudflare settings can't be used: the account ID is 32 letters and digits, and the bucket is "
            "a bucket's name. Check them in App Settings.",
            ""};
}

// Only the sentence loses the server's full stop; detail() keeps the message exactly as it came.
R2Error R2Error::accessDenied(std::string message) {
    // S3 servers end their messages with a full stop of their own; the sentence gets one, not two.
    return {Kind::accessDenied,
            "Cloudflare refused: " + std::string(text::withoutFullStop(message)) +
                ". Check that the key has Object Read & Write on this bucket.",
            message};
}

R2Error R2Error::noSuchBucket(std::string bucket) {
    return {Kind::noSuchBucket, "There's no bucket named " + bucket + " in this account.", bucket};
}

// The one factory that passes a status and a code; for the others they stay 0 and empty. A 503
// with code "SlowDown" and message "Try later." reads "Cloudflare answered 503 SlowDown: Try
// later."
R2Error R2Error::service(int status, std::string code, std::string message) {
    return {Kind::service, "Cloudflare answered " + std::to_string(status) + " " + code + ": " + message, message,
            status, code};
}

// Nothing is added after the detail, so the caller's text decides how the sentence ends.
R2Error R2Error::network(std::string detail) {
    return {Kind::network, "Quillmark couldn't reach Cloudflare: " + detail, detail};
}

// The argument opens the sentence, so it must read as its subject, as the phrase from
// R2Destination::makeUnreadableError does.
R2Error R2Error::unreadableResponse(std::string what) {
    return {Kind::unreadableResponse, what + " couldn't be read.", what};
}

R2Error R2Error::objectDiffers(std::string key) {
    return {
        Kind::objectDiffers,
        text::sentence(
            "{} is already in the bucket with different contents. Quillmark never replaces a release's archive.", key),
        key};
}

R2Error R2Error::fileChanged(std::string filename) {
    return {Kind::fileChanged,
            text::sentence("{} in the release folder isn't the file Quillmark made for this release, or it changed "
                           "while it went up, so Quillmark stopped. Cancel this release and make a new one.",
                           filename),
            filename};
}

R2Error R2Error::outsideBucket(std::string address) {
    return {Kind::outsideBucket,
            text::sentence("{} isn't on this app's own domain, so Quillmark can't tell that your bucket serves it, "
                           "and didn't upload anything. Give it an address on the app's domain, or upload it by hand.",
                           address),
            address};
}

} // namespace qm
