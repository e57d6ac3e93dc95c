#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// A web address kept exactly as written.
///
/// What parses: an absolute URI — a scheme (a letter, then letters, digits, "+", "-" or "."), ":", then an
/// optional "//authority", a path, an optional "?query" and an optional "#fragment" — made only of the
/// characters a URI allows, with every "%" followed by two hexadecimal digits. Spaces, non-ASCII characters,
/// a port above 65535 and relative references do not parse; callers encode such text first.
/// Parts are returned as written (still percent-encoded), except where a function says otherwise.
class Url final {
public:
    static std::optional<Url> parse(std::string_view text);

    const std::string& text() const { return text_; }
    /// As written; compare it in lower case.
    const std::string& scheme() const { return scheme_; }
    /// As written; none without an authority ("mailto:x"), empty for "file:///x".
    const std::optional<std::string>& host() const { return host_; }
    const std::optional<int>& port() const { return port_; }
    const std::optional<std::string>& user() const { return user_; }
    const std::optional<std::string>& password() const { return password_; }
    const std::string& path() const { return path_; }
    /// Present even when empty: "https://h/x?" has an empty query.
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    /// The last non-empty path segment, percent-decoded ("" when the path has none). A segment whose
    /// escapes do not decode to UTF-8 is returned as written.
    std::string lastPathComponent() const;
    /// The part of lastPathComponent() after its last ".", "" when there is none or the name starts with it.
    std::string pathExtension() const;

    /// The absolute address of a reference (absolute, or relative such as "notes/1.html" or "../a") read
    /// against this one, by RFC 3986's rules through libcurl. Spaces and other characters an address may not
    /// hold are percent-encoded. None when the result is not an address that parses.
    std::optional<Url> resolving(std::string_view reference) const;

    /// Appends one path segment, percent-encoded (encodePathSegment); query and fragment stay.
    /// An empty component leaves the address unchanged.
    Url appendingPathComponent(std::string_view component) const;
    /// Drops the last non-empty path segment, keeping a trailing "/"; unchanged when the path has no segment.
    Url deletingLastPathComponent() const;

    /// Percent-encodes every byte outside the characters one path segment may hold unescaped
    /// (letters, digits and - . _ ~ ! $ & ' ( ) * + , ; = : @), with two upper-case hexadecimal digits.
    static std::string encodePathSegment(std::string_view segment);
    /// Decodes "%XX" escapes; none when an escape is malformed or the result is not UTF-8.
    static std::optional<std::string> percentDecode(std::string_view text);

    friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }
    friend auto operator<=>(const Url& a, const Url& b) { return a.text_ <=> b.text_; }

private:
    Url() = default;
    /// Text with a new path put in place of the current one.
    Url withPath(std::string_view path) const;

    std::string text_;
    std::string scheme_;
    std::optional<std::string> user_;
    std::optional<std::string> password_;
    std::optional<std::string> host_;
    std::optional<int> port_;
    std::string path_;
    std::size_t pathBegin_ = 0; ///< byte offset of the path in text_
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

} // namespace qm

template <> struct std::hash<qm::Url> {
    std::size_t operator()(const qm::Url& u) const noexcept { return std::hash<std::string>()(u.text()); }
};
