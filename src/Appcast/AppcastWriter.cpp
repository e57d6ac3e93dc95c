/*
 * Turns release entries into the bytes of an RSS feed. write() gathers the entries from the
 * history, and feedText() sorts them, writes each through appendItem() and then adds the imported
 * items that no entry replaces. Text and attribute values pass through the escaping helpers, while
 * imported items go in as the XML they came with. The output string is passed down by reference
 * and only appended to, so the order of calls is the order of the document.
 */
#include "Appcast/AppcastWriter.hpp"

#include "Appcast/DatePattern.hpp"
#include "Appcast/FeedDate.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>

namespace qm {
namespace {

// Writes the line as it stands, so callers must escape values before they put them in. `indent`
// must not be negative, since it is cast to an unsigned size.
void addLine(std::string& out, int indent, std::string_view line) {
    out.append(static_cast<std::size_t>(indent), ' ');
    out += line;
    out += '\n';
}

const char* textEntity(char c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return nullptr;
    }
}

// Attribute values also need quotes kept and line breaks and tabs that normalization would fold into spaces.
const char* attributeEntity(char c) {
    switch (c) {
    case '"':
        return "&quot;";
    case '\n':
        return "&#10;";
    case '\t':
        return "&#9;";
    default:
        return textEntity(c);
    }
}

// Each character listed here needs a case in the matching entity function. One without a case
// would give a null pointer, which appendEscaped() would then append as a string.
constexpr std::string_view textSpecials = "&<>";
constexpr std::string_view attributeSpecials = "&<>\"\n\t";

/// Appends the text with each special character as its entity; the runs between them go in whole.
void appendEscaped(std::string& out, std::string_view text, std::string_view specials, const char* (*entity)(char)) {
    std::array<bool, 256> special{};
    for (const char c : specials) {
        // The cast keeps the index within 0 to 255. Where char is signed, the bytes of a non-ASCII
        // UTF-8 character are negative and would index outside the table.
        special[static_cast<unsigned char>(c)] = true;
    }
    // `at` marks the start of the run not yet copied. For "a<b" the loop stops at 1, appends "a"
    // and "&lt;" and sets `at` to 2, and the append after the loop adds "b".
    std::size_t at = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (special[static_cast<unsigned char>(text[i])]) {
            out.append(text, at, i - at);
            out += entity(text[i]);
            at = i + 1;
        }
    }
    out.append(text, at);
}

void appendText(std::string& out, std::string_view text) {
    appendEscaped(out, text, textSpecials, textEntity);
}

// Meant for values between double quotes, since the single quote isn't escaped.
void appendAttribute(std::string& out, std::string_view text) {
    appendEscaped(out, text, attributeSpecials, attributeEntity);
}

/// One indented line holding an element with escaped text content.
void addElement(std::string& out, std::string_view name, std::string_view text) {
    out.append(12, ' ');
    out += '<';
    out += name;
    out += '>';
    appendText(out, text);
    out += "</";
    out += name;
    out += ">\n";
}

void appendItem(std::string& out, const AppcastEntry& entry) {
    addLine(out, 8, "<item>");
    addElement(out, "title", entry.title());
    addElement(out, "pubDate", AppcastWriter::pubDateText(entry.pubDate));
    addElement(out, "sparkle:version", entry.build());
    addElement(out, "sparkle:shortVersionString", entry.shortVersion());
    addElement(out, "sparkle:minimumSystemVersion", entry.minimumSystemVersion());
    if (entry.channel) {
        addElement(out, "sparkle:channel", *entry.channel);
    }
    // Notes holding only whitespace leave the element out. Otherwise the untrimmed notes are
    // written, so leading spaces and line breaks that matter in Markdown survive.
    if (!text::trimmed(entry.notes).empty()) {
        out.append(12, ' ');
        out += entry.notesFormat == NotesFormat::markdown ? R"(<description sparkle:format="markdown">)"
                                                          : R"(<description sparkle:format="plain-text">)";
        appendText(out, entry.notes);
        out += "</description>\n";
    }
    out.append(12, ' ');
    out += "<enclosure url=\"";
    appendAttribute(out, entry.enclosureURL);
    out += "\" length=\"";
    out += std::to_string(entry.length);
    out += "\" type=\"";
    out += Constants::archiveContentType;
    out += "\" sparkle:edSignature=\"";
    appendAttribute(out, entry.edSignature);
    out += "\"/>\n";
    addLine(out, 8, "</item>");
}

} // namespace

Bytes AppcastWriter::write(const FeedHistory& history, const std::string& title,
                           const std::optional<AppcastEntry>& adding) {
    std::vector<AppcastEntry> entries;
    for (const Release& release : history.releasesInFeed()) {
        entries.emplace_back(release);
    }
    if (adding) {
        // The added entry takes the place of a release with exactly the same build text, so that
        // build isn't written twice. With 11 and 12 in the history and 12 being added, the old 12
        // goes and the new one is used.
        std::erase_if(entries, [&](const AppcastEntry& e) { return e.build() == adding->build(); });
        entries.push_back(*adding);
    }
    return feedText(title, std::move(entries), history.imported);
}

Bytes AppcastWriter::feedText(const std::string& title, std::vector<AppcastEntry> entries,
                              const std::optional<ImportedFeed>& imported) {
    std::map<std::string, std::string> namespaces;
    if (imported) {
        namespaces.insert(imported->namespaces.begin(), imported->namespaces.end());
    }
    // Set after the imported prefixes are copied, so it wins over a different URI the imported
    // feed gave this prefix. The element names in appendItem() depend on it.
    namespaces["sparkle"] = std::string(sparkleNamespace);
    std::string declarations;
    for (const auto& [prefix, uri] : namespaces) { // ascending code-point order
        declarations += " xmlns:" + prefix + "=\"" + escapeAttribute(uri) + "\"";
    }

    // Positions are sorted, so each entry is read in place instead of being moved at every step.
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Highest build first: if the comparator ranks 12 above 9 above 7, entries 7, 12, 9 give the
    // order 1, 2, 0. Entries that compare as equal keep the order they came in.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return SparkleVersionComparator::compare(entries[a].build(), entries[b].build()) > 0;
    });

    std::string out;
    // About what one item takes, so the text isn't copied again and again as it grows.
    out.reserve(1024 + entries.size() * 768);
    addLine(out, 0, R"(<?xml version="1.0" encoding="utf-8"?>)");
    addLine(out, 0, "<rss version=\"2.0\"" + declarations + ">");
    addLine(out, 4, "<channel>");
    addLine(out, 8, "<title>" + escapeText(title) + "</title>");
    std::set<std::string> writtenBuilds;
    for (const auto i : order) {
        appendItem(out, entries[i]);
        // The set is read only when there is an imported feed, so it isn't filled otherwise.
        if (imported) {
            writtenBuilds.insert(entries[i].build());
        }
    }
    // Imported items follow the sorted entries in their own order and aren't merged into the sort.
    // An item whose build was just written is left out, so the entry wins over the imported copy.
    if (imported) {
        for (const auto& item : imported->items) {
            if (!writtenBuilds.contains(item.build)) {
                // The raw XML is already markup, and escaping it would turn its tags into text.
                // Its prefixes resolve through the declarations copied to the root element above.
                addLine(out, 8, text::trimmed(item.rawXML));
            }
        }
    }
    addLine(out, 4, "</channel>");
    addLine(out, 0, "</rss>");
    const auto* begin = reinterpret_cast<const std::uint8_t*>(out.data());
    return Bytes(begin, begin + out.size());
}

// Yields the same indented lines that feedText() writes for this entry, without the root element
// that declares the prefix.
std::string AppcastWriter::itemText(const AppcastEntry& entry) {
    std::string out;
    appendItem(out, entry);
    return out;
}

std::string AppcastWriter::escapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendText(out, text);
    return out;
}

std::string AppcastWriter::escapeAttribute(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendAttribute(out, text);
    return out;
}

// Tries the shared fast form first and falls back to the pattern when that gives nothing.
std::string AppcastWriter::pubDateText(Timestamp date) {
    if (auto text = FeedDate::formatCommon(date)) {
        return *text;
    }
    // A formatter is costly to make and not safe to share, so each thread keeps its own.
    thread_local const DatePattern pattern("EEE, dd MMM yyyy HH:mm:ss Z");
    return pattern.format(date);
}

} // namespace qm
