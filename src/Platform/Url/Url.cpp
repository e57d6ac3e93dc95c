/*
 * Splits an absolute URI into its parts in one left-to-right scan, and derives other addresses
 * from it. Each part is checked against the characters it may hold and stored as written, beside
 * the full text and the offset at which the path starts. Path edits splice a new path into that
 * text and parse the result again, which keeps the parts in step with the text. Relative
 * references are resolved by libcurl, whose answer has to pass the same parser.
 */
#include "Platform/Url/Url.hpp"

#include "Platform/Crypto/Hex.hpp"

#include <curl/curl.h>
#include <unicode/ustring.h>

#include <cstdint>

namespace qm {

namespace {

bool isAlpha(char c) {
    // Spelled out as ASCII ranges so the answer doesn't depend on the locale, as that of isalpha()
    // can.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return hex::digitValue(c) >= 0;
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}
bool isPathSegmentChar(char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@';
}

/// Every byte satisfies `allowed` or starts a well-formed "%XX" escape.
template <class Allowed> bool valid(std::string_view s, Allowed allowed) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            // Both digits must lie inside the text: in "a%4" the "%" is at 1, and 1 + 2 reaches
            // the size of 3, so it is refused.
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2]))
                return false;
            i += 2;
        } else if (!allowed(s[i])) {
            return false;
        }
    }
    return true;
}

bool validUtf8(std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    // With no buffer given, ICU only measures. Valid text that isn't empty therefore ends in a
    // buffer overflow status, which counts as success here; ill-formed UTF-8 gives a different
    // error.
    u_strFromUTF8(nullptr, 0, &length, s.data(), static_cast<std::int32_t>(s.size()), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

/// The path without trailing slashes; empty when the path holds no segment.
std::string_view withoutTrailingSlashes(std::string_view path) {
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

} // namespace

std::optional<Url> Url::parse(std::string_view text) {
    Url url;
    url.text_ = std::string(text);

    // The scheme ends at the first colon. In a relative reference such as "a/b:c" the "/" before
    // the colon isn't a scheme character, so the text is refused.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0]))
        return std::nullopt;
    for (char c : text.substr(0, colon))
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    url.scheme_ = std::string(text.substr(0, colon));

    std::size_t pos = colon + 1;
    if (text.substr(pos, 2) == "//") {
        pos += 2;
        // The authority runs up to the path, query or fragment, whichever comes first; min() turns
        // "not found" into the end of the text.
        const std::size_t end = std::min(text.find_first_of("/?#", pos), text.size());
        std::string_view authority = text.substr(pos, end - pos);
        pos = end;

        // Split at the last "@". With "a@b@h" the user part would be "a@b", which fails the check
        // below because a bare "@" isn't allowed there.
        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            const std::string_view userinfo = authority.substr(0, at);
            if (!valid(userinfo, [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }))
                return std::nullopt;
            // Only the first colon separates, so "u:a:b" gives the user "u" and the password
            // "a:b". Without a colon the whole part is the user and the password stays none.
            const std::size_t split = userinfo.find(':');
            url.user_ = std::string(userinfo.substr(0, split));
            if (split != std::string_view::npos)
                url.password_ = std::string(userinfo.substr(split + 1));
            authority.remove_prefix(at + 1);
        }

        std::string_view host;
        std::string_view rest;
        // A bracketed host holds colons of its own, so its end is found before a port is looked
        // for: "[::1]:80" gives the host "[::1]", brackets kept, and the rest ":80".
        if (!authority.empty() && authority.front() == '[') {
            const std::size_t close = authority.find(']');
            if (close == std::string_view::npos)
                return std::nullopt;
            host = authority.substr(0, close + 1);
            if (!valid(host.substr(1, host.size() - 2),
                       [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }))
                return std::nullopt;
            rest = authority.substr(close + 1);
            if (!rest.empty() && rest.front() != ':')
                return std::nullopt;
        } else {
            const std::size_t portColon = authority.find(':');
            host = authority.substr(0, portColon);
            if (!valid(host, [](char c) { return isUnreserved(c) || isSubDelim(c); }))
                return std::nullopt;
            // Keeps the leading colon, as the bracketed branch does, so the port code below can
            // handle both alike.
            rest = portColon == std::string_view::npos ? std::string_view() : authority.substr(portColon);
        }
        url.host_ = std::string(host);

        if (!rest.empty()) {
            rest.remove_prefix(1); // ':'
            // Five digits at most keep the sum within an int: 99999 still fits and is then refused
            // by the range test.
            if (rest.size() > 5)
                return std::nullopt;
            int port = 0;
            for (char c : rest) {
                if (!isDigit(c))
                    return std::nullopt;
                port = port * 10 + (c - '0');
            }
            if (port > 65535)
                return std::nullopt;
            if (!rest.empty())
                url.port_ = port;
        }
    }

    const std::size_t pathEnd = std::min(text.find_first_of("?#", pos), text.size());
    const std::string_view path = text.substr(pos, pathEnd - pos);
    if (!valid(path, [](char c) { return isPathSegmentChar(c) || c == '/'; }))
        return std::nullopt;
    url.path_ = std::string(path);
    // withPath() cuts the text at this offset, so it must match the start of path_ exactly.
    url.pathBegin_ = pos;
    pos = pathEnd;

    auto queryOrFragmentChar = [](char c) { return isPathSegmentChar(c) || c == '/' || c == '?'; };
    if (pos < text.size() && text[pos] == '?') {
        const std::size_t end = std::min(text.find('#', pos), text.size());
        const std::string_view query = text.substr(pos + 1, end - pos - 1);
        if (!valid(query, queryOrFragmentChar))
            return std::nullopt;
        url.query_ = std::string(query);
        pos = end;
    }
    // The path stops at "?" or "#" and the query at "#", so whatever is left can only start with
    // "#".
    if (pos < text.size()) { // '#'
        const std::string_view fragment = text.substr(pos + 1);
        if (!valid(fragment, queryOrFragmentChar))
            return std::nullopt;
        url.fragment_ = std::string(fragment);
    }
    return url;
}

std::string Url::lastPathComponent() const {
    const std::string_view path = withoutTrailingSlashes(path_);
    const std::string_view segment = path.substr(path.rfind('/') + 1); // npos + 1 == 0
    if (auto decoded = percentDecode(segment))
        return *decoded;
    return std::string(segment);
}

std::string Url::pathExtension() const {
    const std::string name = lastPathComponent();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return "";
    return name.substr(dot + 1);
}

Url Url::withPath(std::string_view path) const {
    std::string text = text_.substr(0, pathBegin_);
    text += path;
    text += text_.substr(pathBegin_ + path_.size());
    // Built only from parts that already parsed and escaped segments, so this always parses.
    return *parse(text);
}

std::optional<Url> Url::resolving(std::string_view reference) const {
    // The reference is passed to libcurl as a C string, which would end silently at a zero byte.
    if (reference.find('\0') != std::string_view::npos)
        return std::nullopt;
    CURLU* handle = curl_url();
    if (handle == nullptr)
        return std::nullopt;
    std::optional<Url> result;
    const std::string ref(reference);
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE;
    char* text = nullptr;
    // The order matters: the first call sets this address as the base, and setting a URL again on
    // the same handle resolves the reference against it. The scheme flag admits schemes that
    // libcurl itself can't transfer.
    if (curl_url_set(handle, CURLUPART_URL, text_.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_set(handle, CURLUPART_URL, ref.c_str(), flags) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_URL, &text, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        // parse() copies the text, so the result stays valid after curl_free().
        result = parse(text);
    }
    curl_free(text);
    curl_url_cleanup(handle);
    return result;
}

Url Url::appendingPathComponent(std::string_view component) const {
    if (component.empty())
        return *this;
    std::string path = path_;
    if (path.empty() || path.back() != '/')
        path += '/';
    // A "/" inside the component is escaped as well, so "a/b" becomes the single segment "a%2Fb"
    // and not two.
    path += encodePathSegment(component);
    return withPath(path);
}

Url Url::deletingLastPathComponent() const {
    const std::string_view path = withoutTrailingSlashes(path_);
    if (path.empty())
        return *this;
    const std::size_t slash = path.rfind('/');
    // "/a/b/" is first trimmed to "/a/b" and then cut after its last slash, giving "/a/". A path
    // without a slash, such as that of "mailto:x", becomes empty.
    return withPath(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
}

std::string Url::encodePathSegment(std::string_view segment) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(segment.size());
    for (char c : segment) {
        if (isPathSegmentChar(c)) {
            out += c;
        } else {
            // char may be signed, so a byte such as 0xC3 could be negative and index outside the
            // table; as unsigned it gives "%C3".
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> Url::percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
            return std::nullopt;
        out += static_cast<char>(hex::digitValue(text[i + 1]) * 16 + hex::digitValue(text[i + 2]));
        i += 2;
    }
    // Checked once everything is decoded, because one character can span several escapes, as in
    // "%C3%A9".
    if (!validUtf8(out))
        return std::nullopt;
    return out;
}

} // namespace qm
