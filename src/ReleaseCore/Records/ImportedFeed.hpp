#pragma once

#include "Platform/Json/Json.hpp"
#include "Platform/Time/Timestamp.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// One item of an imported feed, with its own XML text. Never edited after the import.
struct ImportedItem {
    std::string rawXML;
    std::optional<std::string> title;
    std::string build; ///< the item's version, or its short version when it states only that
    std::optional<std::string> shortVersion;
    std::optional<Timestamp> pubDate;
    std::optional<std::string> notes;
    std::optional<std::string> enclosureURL;
    std::optional<std::int64_t> length;
    std::optional<std::string> edSignature;
    std::optional<std::string> minimumSystemVersion;

    /// build + "|" + enclosureURL (nothing when it has none).
    std::string id() const { return build + "|" + enclosureURL.value_or(""); }
    /// shortVersion, or build when it has none.
    std::string displayVersion() const { return shortVersion.value_or(build); }

    bool operator==(const ImportedItem&) const = default;
};

/// The result of importing an app's live feed once (imported-feed.json).
struct ImportedFeed {
    std::int64_t schemaVersion = 1;
    std::optional<std::string> sourceURL; ///< the live feed's address or the chosen file's path
    Timestamp importedAt{};
    std::optional<std::string> channelTitle;
    std::map<std::string, std::string> namespaces; ///< prefix to namespace address of the feed's root
    std::vector<ImportedItem> items;               ///< in feed order

    bool operator==(const ImportedFeed&) const = default;
};

namespace json {
template <> struct Codec<ImportedItem> {
    static Json encode(const ImportedItem& value);
    static ImportedItem decode(const Json& json);
};
template <> struct Codec<ImportedFeed> {
    static Json encode(const ImportedFeed& value);
    static ImportedFeed decode(const Json& json);
};
} // namespace json

} // namespace qm
