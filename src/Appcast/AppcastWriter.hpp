#pragma once

#include "Appcast/AppcastEntry.hpp"
#include "Platform/Core/Error.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "ReleaseCore/Records/FeedHistory.hpp"
#include "ReleaseCore/Records/ImportedFeed.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// Writes appcast.xml as text, line by line, in one fixed form. Stateless; never fails.
class AppcastWriter final {
public:
    /// The update framework's published appcast namespace, bound to the prefix "sparkle".
    static constexpr std::string_view sparkleNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";

    /// The feed of every release still in the feed, with `adding` replacing any entry of its build, followed by
    /// the imported feed's items.
    static Bytes write(const FeedHistory& history, const std::string& title,
                       const std::optional<AppcastEntry>& adding = std::nullopt);
    /// Entries newest build first (stable), then the imported items. An imported item whose build is also
    /// written as an entry is left out, so a re-imported feed never lists a build twice.
    static Bytes feedText(const std::string& title, std::vector<AppcastEntry> entries,
                          const std::optional<ImportedFeed>& imported);
    /// The lines of one item, each ending with a line feed.
    static std::string itemText(const AppcastEntry& entry);

    /// "&", "<" and ">" as entities.
    static std::string escapeText(std::string_view text);
    /// "&", "<", ">", '"', line feed and tab as entities.
    static std::string escapeAttribute(std::string_view text);
    /// The date as "EEE, dd MMM yyyy HH:mm:ss Z" in en_US_POSIX and UTC, e.g. "Tue, 05 Mar 2024 09:00:00 +0000".
    static std::string pubDateText(Timestamp date);
};

} // namespace qm
