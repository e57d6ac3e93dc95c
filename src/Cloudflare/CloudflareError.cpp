/*
 * Turns each kind of Cloudflare failure into the sentence the user reads. It is built once, on
 * construction, and handed to the Error base, while kind, payload and status are kept for code
 * that has to tell cases apart.
 */
#include "Cloudflare/CloudflareError.hpp"

namespace qm {

namespace {

std::string sentence(CloudflareError::Kind kind, const std::string& payload, int status) {
    using Kind = CloudflareError::Kind;
    switch (kind) {
    case Kind::signInFailed:
        return "Cloudflare sign-in didn't finish: " + payload;
    case Kind::signInCancelled:
        return "Sign-in was cancelled.";
    case Kind::signInExpired:
        return "Your Cloudflare sign-in has expired. It lasts an hour.";
    case Kind::r2Off:
        return "R2 isn't turned on for this Cloudflare account.";
    case Kind::refused:
        return "Cloudflare refused: " + payload;
    // The only case that uses the status: 503 with "busy" reads "Cloudflare answered 503: busy".
    case Kind::service:
        return "Cloudflare answered " + std::to_string(status) + ": " + payload;
    case Kind::network:
        return "Quillmark couldn't reach Cloudflare: " + payload;
    // The payload opens the sentence, so it should start with a capital: "The zone list" gives
    // "The zone list couldn't be read."
    case Kind::unreadableResponse:
        return payload + " couldn't be read.";
    case Kind::permissionMissing:
        return "Cloudflare no longer lists the permission Quillmark gives its upload key.";
    case Kind::keyRefused:
        return "The new upload key didn't work: " + payload;
    case Kind::blocked:
        return payload;
    }
    return payload;
}

} // namespace

// The base is initialised before the members, so the sentence is made from `payload` before it is
// moved into payload_.
CloudflareError::CloudflareError(Kind kind, std::string payload, int status)
    : Error(sentence(kind, payload, status)), kind_(kind), payload_(std::move(payload)), status_(status) {}

} // namespace qm
