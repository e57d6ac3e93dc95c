/*
 * Signs HTTP requests with AWS Signature Version 4. sign() stamps the request, gathers its headers
 * and joins method, path, query, headers and payload hash into a canonical request;
 * signCanonicalRequest hashes that into a string to sign and signs it with a key derived from the
 * secret. The server rebuilds the same text from what it receives, so every byte of the canonical
 * forms matters. Set all headers before calling sign(), since changing a signed one afterwards
 * invalidates the signature.
 */
#include "Hosting/R2Signer.hpp"

#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"

#include <algorithm>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

namespace qm {
namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Trims spaces and tabs at both ends and folds runs of spaces inside into one (a tab inside stays).
std::string canonicalHeaderValue(std::string_view value) {
    const auto first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    value = value.substr(first, value.find_last_not_of(" \t") - first + 1);
    std::string result;
    bool pendingSpace = false;
    for (char c : value) {
        if (c == ' ') {
            pendingSpace = true;
            continue;
        }
        // A space is written only once another character follows, so "a   b" becomes "a b".
        if (pendingSpace && !result.empty()) {
            result += ' ';
        }
        pendingSpace = false;
        result += c;
    }
    return result;
}

// Each digest, as raw bytes and not hex, is the key for the next part, so the order of the parts
// matters: date, region, service, then the closing word.
std::string hmacChain(const std::string& secret, const std::vector<std::string_view>& parts) {
    std::string key = "AWS4" + secret;
    for (std::string_view part : parts) {
        const Sha256Digest next = hmacSha256(key, part);
        key.assign(reinterpret_cast<const char*>(next.data()), next.size());
    }
    return key;
}

} // namespace

std::string s3PercentEncode(std::string_view text, std::string_view alsoAllowed) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        // char may be signed; without the cast a byte above 0x7F could give a negative index into
        // digits.
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte) || alsoAllowed.find(c) != std::string_view::npos) {
            result += c;
        } else {
            // The high half of the byte comes first, in upper-case hex as the signature format
            // requires: a space, 0x20, becomes "%20".
            result += '%';
            result += digits[byte >> 4];
            result += digits[byte & 0xF];
        }
    }
    return result;
}

// Decodes in one pass, so "%2541" gives "%41" and not "A". A "%" without two hex digits after it
// stays as it is, and so does "+".
std::string s3PercentDecode(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex::digitValue(text[i + 1]) >= 0 &&
            hex::digitValue(text[i + 2]) >= 0) {
            result += static_cast<char>(hex::digitValue(text[i + 1]) * 16 + hex::digitValue(text[i + 2]));
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

std::string R2Signer::payloadHash(std::string_view bytes) {
    return hex::encode(Sha256::digest(bytes));
}

std::string R2Signer::payloadHash(const Bytes& bytes) {
    return hex::encode(Sha256::digest(bytes));
}

// Gives UTC with fractions of a second dropped: eight digits, "T", six digits and "Z" for a
// four-digit year. signCanonicalRequest takes the day from the first eight characters.
std::string R2Signer::amzDate(Timestamp date) {
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(date));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// Decoding first keeps existing escapes from being encoded twice: "/a%20b" stays "/a%20b" instead
// of becoming "/a%2520b". An empty path is signed as "/".
std::string R2Signer::canonicalURI(const Url& url) {
    const std::string decoded = s3PercentDecode(url.path());
    return decoded.empty() ? "/" : s3PercentEncode(decoded, "/");
}

// Brings the query into one fixed form: "b=2&&a" becomes "a=&b=2". Empty items are dropped, and a
// name without "=" gets an empty value.
std::string R2Signer::canonicalQuery(const Url& url) {
    if (!url.query() || url.query()->empty()) {
        return {};
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string_view rest = *url.query();
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view item = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (item.empty()) {
            continue;
        }
        // Splits at the first "=" only; a later one belongs to the value and is encoded as "%3D".
        const auto equals = item.find('=');
        const std::string_view name = item.substr(0, equals);
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
        pairs.emplace_back(s3PercentEncode(s3PercentDecode(name)), s3PercentEncode(s3PercentDecode(value)));
    }
    // Sorted after encoding, since the format orders the encoded names, and equal names by value.
    std::sort(pairs.begin(), pairs.end());
    std::string result;
    for (const auto& [name, value] : pairs) {
        if (!result.empty()) {
            result += '&';
        }
        result += name + "=" + value;
    }
    return result;
}

R2Signer::Parts R2Signer::signCanonicalRequest(std::string canonicalRequest, std::string signedHeaders,
                                               std::string_view amzDate) const {
    const std::string_view dateStamp = amzDate.substr(0, 8);
    // The scope must name the same day, region and service as the key chain below and the
    // Credential field that sign() writes.
    const std::string scope = std::string(dateStamp) + "/" + region + "/" + service + "/aws4_request";
    Parts parts;
    parts.stringToSign =
        "AWS4-HMAC-SHA256\n" + std::string(amzDate) + "\n" + scope + "\n" + payloadHash(canonicalRequest);
    const std::string key = hmacChain(credentials.secretAccessKey, {dateStamp, region, service, "aws4_request"});
    parts.signature = hex::encode(hmacSha256(key, parts.stringToSign));
    // Moved only now, because the string to sign needed its hash above.
    parts.canonicalRequest = std::move(canonicalRequest);
    parts.signedHeaders = std::move(signedHeaders);
    return parts;
}

void R2Signer::sign(HTTPRequest& request, std::string_view payloadHash, Timestamp date) const {
    const std::string stamp = amzDate(date);
    // Set before the headers are gathered, so the signature covers the date too.
    request.setHeader("x-amz-date", stamp);
    // Without a host nothing is signed: the request keeps its date header and gets no new
    // Authorization.
    if (!request.url.host() || request.url.host()->empty()) {
        return;
    }
    // A sorted map: signed names in character-code order, a later field replacing an earlier one of its name.
    std::map<std::string, std::string> headers;
    // The port is included only when the URL names one, as in "host:8443". A Host field on the
    // request replaces this entry in the loop below.
    headers["host"] = *request.url.host() + (request.url.port() ? ":" + std::to_string(*request.url.port()) : "");
    for (const auto& [name, value] : request.headerFields) {
        std::string lower(name);
        std::transform(lower.begin(), lower.end(), lower.begin(), asciiLower);
        // An Authorization field from an earlier signing must not become part of the new
        // signature.
        if (lower == "authorization") {
            continue;
        }
        headers[lower] = canonicalHeaderValue(value);
    }
    std::string canonicalHeaders;
    std::string signedHeaders;
    for (const auto& [name, value] : headers) {
        canonicalHeaders += name + ":" + value + "\n";
        signedHeaders += (signedHeaders.empty() ? "" : ";") + name;
    }
    // Each header line already ends in a newline, so the extra one makes the blank line the format
    // wants before the signed names.
    const std::string canonicalRequest = (request.method.empty() ? std::string("GET") : request.method) + "\n" +
                                         canonicalURI(request.url) + "\n" + canonicalQuery(request.url) + "\n" +
                                         canonicalHeaders + "\n" + signedHeaders + "\n" + std::string(payloadHash);
    // Passes signedHeaders as a copy, because the Authorization value below still needs it.
    const Parts parts = signCanonicalRequest(canonicalRequest, signedHeaders, stamp);
    request.setHeader("Authorization", "AWS4-HMAC-SHA256 Credential=" + credentials.accessKeyID + "/" +
                                           stamp.substr(0, 8) + "/" + region + "/" + service +
                                           "/aws4_request, SignedHeaders=" + signedHeaders +
                                           ", Signature=" + parts.signature);
}

} // namespace qm
