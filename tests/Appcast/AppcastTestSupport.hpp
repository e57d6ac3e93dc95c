/*
 * Supplies the appcast tests with input and with ways to look at output. Fixtures are read as raw
 * bytes, feed documents are wrapped around hand-written items, and releases are built from a spec
 * with defaults and fixed UTC dates. In the other direction, written bytes become text, and the
 * importer's parser reduces that text to a list of builds.
 */
#pragma once

// Records in the tests are spelled with designated initializers; unnamed fields are meant to stay empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "Platform/Time/Timestamp.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace qm::test {

inline std::string readFixture(const std::filesystem::path& relative) {
    const auto path = std::filesystem::path(QM_TEST_DATA_DIR) / relative;
    // Binary mode keeps line ends as they are on disk, which comparisons byte for byte need.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Without this, a missing file would read as empty text and show up later as a puzzling
        // mismatch.
        throw std::runtime_error("missing fixture " + path.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A UTC date and time to the second.
inline Timestamp utc(int year, unsigned month, unsigned day, int hour, int minute, int second) {
    using namespace std::chrono;
    return time_point_cast<milliseconds>(sys_days(std::chrono::year(year) / month / day) + hours(hour) +
                                         minutes(minute) + seconds(second));
}

/// An rss document with the sparkle namespace around the given channel content.
inline std::string feedWith(const std::string& channelContent) {
    // The content goes in without escaping, so callers pass finished XML; an empty string gives a
    // channel with no items.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
           "<channel>\n" +
           channelContent + "\n</channel>\n</rss>\n";
}

} // namespace qm::test

#include "Appcast/AppcastImporter.hpp"
#include "ReleaseCore/Records/Release.hpp"

#include <optional>
#include <vector>

namespace qm::test {

// Designated initializers must follow the order of declaration, so moving a field here breaks the
// calls that name it.
struct ReleaseSpec {
    std::string build;
    std::string version;
    std::string notes;
    Timestamp completedAt;
    std::string enclosureURL;
    std::int64_t length = 0;
    std::string edSignature;
    std::string minimumSystemVersion = "13.0";
    std::optional<NotesFormat> notesFormat = std::nullopt;
    std::optional<std::string> channel = std::nullopt;
    FeedStatus feedStatus = FeedStatus::inFeed;
};

// Both ids are random, so two calls with the same spec give releases with different ids. Expected
// texts must therefore not depend on them.
inline Release makeRelease(const ReleaseSpec& spec) {
    Release release;
    release.id = Uuid::random();
    release.projectID = Uuid::random();
    release.build = spec.build;
    release.version = spec.version;
    release.notes = spec.notes;
    release.notesFormat = spec.notesFormat;
    release.completedAt = spec.completedAt;
    release.enclosureURL = spec.enclosureURL;
    release.length = spec.length;
    release.edSignature = spec.edSignature;
    release.minimumSystemVersion = spec.minimumSystemVersion;
    release.channel = spec.channel;
    release.feedStatus = spec.feedStatus;
    return release;
}

/// The 1.2 release that several feeds share.
inline Release penmark12() {
    return makeRelease({.build = "12",
                        .version = "1.2",
                        .notes = "Fixes a crash when saving.",
                        .completedAt = utc(2024, 3, 5, 9, 0, 0),
                        .enclosureURL = "https://downloads.example.com/penmark/Penmark-1.2.zip",
                        .length = 5242880,
                        .edSignature = "pZ1sig12+/=="});
}

inline std::string asText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Builds come in document order and repeats are kept, so a build written twice shows up in a
// comparison.
inline std::vector<std::string> buildsOf(const std::string& feed) {
    std::vector<std::string> builds;
    for (const auto& item : AppcastImporter::parse(feed).items) {
        builds.push_back(item.build);
    }
    return builds;
}

} // namespace qm::test
