/*
 * Compares header names, looks up received fields and names status codes. The comparison here also
 * serves HTTPRequest, so both sides match names alike.
 */
#include "Platform/Http/HTTPResponse.hpp"

#include <algorithm>

namespace qm {
namespace http {
namespace {

// Only A to Z change ('E', 69, becomes 69 - 65 + 97 = 101, 'e'); other bytes stay as they are,
// whatever the locale.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first, because std::equal reads as many characters from b as a
    // has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::string_view reasonPhrase(int statusCode) {
    switch (statusCode) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        // Covers unlisted codes, so callers always get printable text.
        return "Unknown";
    }
}

} // namespace http

std::optional<std::string> HTTPResponse::header(std::string_view name) const {
    // Stops at the first match; for repeated fields such as Set-Cookie, walk headerFields instead.
    // A field with an empty value gives an empty string, not nullopt.
    for (const auto& [field, value] : headerFields) {
        if (http::equalsIgnoringAsciiCase(field, name)) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace qm
