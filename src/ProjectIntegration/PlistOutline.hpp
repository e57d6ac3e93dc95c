#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// A half-open byte range [begin, end) of a text.
struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;

    std::string_view of(std::string_view text) const { return text.substr(begin, end - begin); }
    bool operator==(const TextRange&) const = default;
};

/// Where the top-level keys of an XML property list stand in its text. A light scanner, not a parser: it lets the
/// editors change one value and keep every other character of the user's file.
struct PlistOutline {
    struct Entry {
        std::string key; ///< trimmed, entities not decoded
        TextRange keyRange;
        TextRange value; ///< the whole value element
        bool operator==(const Entry&) const = default;
    };

    std::vector<Entry> entries;
    std::optional<TextRange> close;     ///< the top-level container's closing tag
    std::optional<TextRange> emptyRoot; ///< the top-level container written self-closing ("<dict/>")

    /// None when the text has no complete top-level dictionary or array (a binary list, a cut-off text, …).
    static std::optional<PlistOutline> parse(std::string_view text);
    /// The first entry with exactly this key.
    const Entry* entry(std::string_view key) const;
    /// Adds the lines (XML without line feeds) at the end of the top-level container, one tab deeper than its
    /// closing tag; the text unchanged when it has no outline.
    static std::string insertEntries(const std::vector<std::string>& lines, std::string_view text);

    bool operator==(const PlistOutline&) const = default;
};

/// The part of the line holding `position` that stands before it.
std::string_view lineUpTo(std::string_view text, std::size_t position);

/// Escapes "&", "<" and ">" for XML character data.
std::string xmlEscaped(std::string_view text);

} // namespace qm
