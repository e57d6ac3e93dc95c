#pragma once

#include "Hosting/R2Credentials.hpp"
#include "Platform/Core/Error.hpp"
#include "Platform/Http/HTTPRequest.hpp"
#include "Platform/Time/Timestamp.hpp"

#include <string>
#include <string_view>

namespace qm {

/// Signs a request with AWS Signature Version 4 in its header form ("AWS4-HMAC-SHA256"), over every header the
/// request carries and a payload hash the caller gives. Immutable; usable from any thread.
struct R2Signer {
    R2Credentials credentials;
    std::string region;
    std::string service;

    /// The SHA-256 of no bytes, the payload hash of a request without a body.
    static constexpr std::string_view emptyPayloadHash =
        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

    /// Sets "x-amz-date" (replacing any) and "Authorization". The caller has already set every header it wants
    /// signed, "x-amz-content-sha256" among them; headers the transport adds later are not signed.
    void sign(HTTPRequest& request, std::string_view payloadHash, Timestamp date) const;

    /// Lower-case hexadecimal SHA-256 of the bytes.
    static std::string payloadHash(std::string_view bytes);
    static std::string payloadHash(const Bytes& bytes);
    /// "yyyyMMdd'T'HHmmss'Z'" in UTC.
    static std::string amzDate(Timestamp date);
    /// The decoded path encoded again, byte by byte, leaving only unreserved characters and "/"; "/" when empty.
    static std::string canonicalURI(const Url& url);
    /// The query's items decoded, encoded with the unreserved set alone, sorted by name then value.
    static std::string canonicalQuery(const Url& url);

    /// The pieces of one signature, for tests against published examples.
    struct Parts {
        std::string canonicalRequest;
        std::string stringToSign;
        std::string signature;
        std::string signedHeaders;
    };
    /// The signature of a canonical request already made: string to sign, key chain and HMAC.
    Parts signCanonicalRequest(std::string canonicalRequest, std::string signedHeaders, std::string_view amzDate) const;
};

/// Percent-encodes every byte outside the unreserved set ("A-Z a-z 0-9 - . _ ~") and `alsoAllowed`, as "%"
/// and two upper-case hexadecimal digits.
std::string s3PercentEncode(std::string_view text, std::string_view alsoAllowed = {});
/// Decodes "%XX" escapes byte by byte; a "%" without two hexadecimal digits stays as it is.
std::string s3PercentDecode(std::string_view text);

} // namespace qm
