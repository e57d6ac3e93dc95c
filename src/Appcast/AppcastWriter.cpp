#include "Appcast/AppcastWriter.hpp"

#include "Appcast/DatePattern.hpp"
#include "Appcast/FeedDate.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace qm {
namespace {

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

std::string escaped(std::string_view text, const char* (*entity)(char)) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (const char* replacement = entity(c))
            out += replacement;
        else
            out += c;
    }
    return out;
}

} // namespace

Bytes AppcastWriter::write(const FeedHistory& history, const std::string& title,
                           const std::optional<AppcastEntry>& adding) {
    std::vector<AppcastEntry> entries;
    for (const Release& release : history.releasesInFeed()) {
        entries.emplace_back(release);
    }
    if (adding) {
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
        out += itemText(entries[i]);
        writtenBuilds.insert(entries[i].build());
    }
    if (imported) {
        for (const auto& item : imported->items) {
            if (!writtenBuilds.contains(item.build)) {
                addLine(out, 8, text::trimmed(item.rawXML));
            }
        }
    }
    addLine(out, 4, "</channel>");
    addLine(out, 0, "</rss>");
    return Bytes(out.begin(), out.end());
}

std::string AppcastWriter::itemText(const AppcastEntry& entry) {
    std::string out;
    addLine(out, 8, "<item>");
    addLine(out, 12, "<title>" + escapeText(entry.title()) + "</title>");
    addLine(out, 12, "<pubDate>" + pubDateText(entry.pubDate) + "</pubDate>");
    addLine(out, 12, "<sparkle:version>" + escapeText(entry.build()) + "</sparkle:version>");
    addLine(out, 12,
            "<sparkle:shortVersionString>" + escapeText(entry.shortVersion()) + "</sparkle:shortVersionString>");
    addLine(out, 12,
            "<sparkle:minimumSystemVersion>" + escapeText(entry.minimumSystemVersion()) +
                "</sparkle:minimumSystemVersion>");
    if (entry.channel) {
        addLine(out, 12, "<sparkle:channel>" + escapeText(*entry.channel) + "</sparkle:channel>");
    }
    if (!text::trimmed(entry.notes).empty()) {
        const char* format = entry.notesFormat == NotesFormat::markdown ? "markdown" : "plain-text";
        addLine(out, 12,
                std::string("<description sparkle:format=\"") + format + "\">" + escapeText(entry.notes) +
                    "</description>");
    }
    addLine(out, 12,
            "<enclosure url=\"" + escapeAttribute(entry.enclosureURL) + "\" length=\"" + std::to_string(entry.length) +
                "\" type=\"" + std::string(Constants::archiveContentType) + "\" sparkle:edSignature=\"" +
                escapeAttribute(entry.edSignature) + "\"/>");
    addLine(out, 8, "</item>");
    return out;
}

std::string AppcastWriter::escapeText(std::string_view text) {
    return escaped(text, textEntity);
}

std::string AppcastWriter::escapeAttribute(std::string_view text) {
    return escaped(text, attributeEntity);
}

std::string AppcastWriter::pubDateText(Timestamp date) {
    if (auto text = FeedDate::formatCommon(date)) {
        return *text;
    }
    // A formatter is costly to make and not safe to share, so each thread keeps its own.
    thread_local const DatePattern pattern("EEE, dd MMM yyyy HH:mm:ss Z");
    return pattern.format(date);
}

} // namespace qm
