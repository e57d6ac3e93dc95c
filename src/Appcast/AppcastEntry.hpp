#pragma once

#include "Platform/Time/Timestamp.hpp"
#include "ReleaseCore/Records/Release.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace qm {

/// One item the feed writer emits. The build and the two versions are fixed at construction.
class AppcastEntry final {
public:
    AppcastEntry(std::string build, std::string shortVersion, std::string minimumSystemVersion, Timestamp pubDate,
                 std::string notes, NotesFormat notesFormat, std::optional<std::string> channel,
                 std::string enclosureURL, std::int64_t length, std::string edSignature);
    /// The item of a recorded release; notes without a format count as plain text.
    explicit AppcastEntry(const Release& release);

    const std::string& build() const { return build_; }
    const std::string& shortVersion() const { return shortVersion_; }
    const std::string& minimumSystemVersion() const { return minimumSystemVersion_; }
    /// "Version " followed by the short version.
    std::string title() const { return "Version " + shortVersion_; }

    Timestamp pubDate;
    std::string notes;
    NotesFormat notesFormat;
    /// The update channel; none for the default channel.
    std::optional<std::string> channel;
    std::string enclosureURL;
    std::int64_t length;
    std::string edSignature;

    friend bool operator==(const AppcastEntry&, const AppcastEntry&) = default;

private:
    std::string build_;
    std::string shortVersion_;
    std::string minimumSystemVersion_;
};

} // namespace qm
