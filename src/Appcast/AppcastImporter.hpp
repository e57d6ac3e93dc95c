#pragma once

#include "Appcast/AppcastImportError.hpp"
#include "Platform/Core/Error.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "ReleaseCore/Records/ImportedFeed.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// Reads appcast feeds written by anyone. Feeds are outside input: oversized feeds, document type and
/// entity declarations and non-RSS documents are refused; an item that can't be read is dropped.
/// Stateless; any thread may call it.
class AppcastImporter final {
public:
    /// The largest feed read, in bytes; exactly this many are accepted.
    static constexpr std::size_t maximumFeedSize = 8'388'608;

    struct Parsed {
        std::optional<std::string> channelTitle;
        /// Prefix to URI, from the root element's xmlns:<prefix> attributes.
        std::map<std::string, std::string> namespaces;
        std::vector<ImportedItem> items;

        friend bool operator==(const Parsed&, const Parsed&) = default;
    };

    /// Throws AppcastImportError.
    static Parsed parse(std::string_view bytes);
    static Parsed parse(const Bytes& bytes);

    /// A feed file the user chose: a regular file of at most maximumFeedSize bytes. A larger one is refused with
    /// the importer's own sentence without being read whole; a pipe, a device or a folder is never read. Blocking.
    /// Throws AppcastImportError or FileError.
    static Bytes readFeedFile(const std::filesystem::path& file);

    /// The record an import keeps (schema version 1). Throws AppcastImportError.
    static ImportedFeed importedFeed(const Bytes& bytes, std::optional<std::string> sourceURL, Timestamp importedAt);

    // Building blocks of parse(), public so they can be checked on their own.

    /// Cuts each <item …>…</item> out of the decoded feed text, outside comments and CDATA sections.
    static std::vector<std::string> splitItems(std::string_view text);
    /// The same as views into `text`.
    static std::vector<std::string_view> itemSpans(std::string_view text);
    /// Reads one cut item inside a wrapper element; the root's namespaces tell which prefixes stand for the
    /// update framework's. Nothing when unusable.
    static std::optional<ImportedItem> parseItem(const std::string& itemText,
                                                 const std::map<std::string, std::string>& namespaces);
    /// HTML release notes as plain lines.
    static std::string plainText(std::string_view html);
    /// The feed date forms met in practice; nothing when none reads the whole (trimmed) text.
    static std::optional<Timestamp> parseDate(std::string_view text);
};

} // namespace qm
