/*
 * Checks that the validator accepts sound feeds and reports the right message for the others.
 * Hand-made feeds go through validationFailure, which turns a pass into an empty optional and a
 * rejection into its text, so that a table can compare whole messages. Items whose build is in the
 * given set are held to the rules for written items, while other items count as imported and may
 * lack fields. A last test sends real writer output through the validator and the importer and
 * compares each item with its release.
 */
#include "Appcast/AppcastValidator.hpp"

#include "Appcast/AppcastImporter.hpp"
#include "Appcast/AppcastWriter.hpp"
#include "AppcastTestSupport.hpp"
#include "Platform/Text/Text.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::asText;
using test::feedWith;
using test::makeRelease;
using test::utc;

// The trailing slash matters: /app/App.zip lies under this address, while /apple/App.zip only
// shares its first letters and must be refused.
const Url kPrefix = *Url::parse("https://dl.example.com/app/");

// Carries the fields a written item needs, so a test can spoil one thing at a time. The arguments
// are inserted without escaping and must already be valid XML; extra lands just before the
// enclosure.
std::string writtenItem(const std::string& build, const std::string& extra = "",
                        const std::string& url = "https://dl.example.com/app/App.zip") {
    return "<item><sparkle:version>" + build +
           "</sparkle:version>"
           "<sparkle:shortVersionString>1.0</sparkle:shortVersionString>"
           "<sparkle:minimumSystemVersion>13.0</sparkle:minimumSystemVersion>"
           "<pubDate>Tue, 05 Mar 2024 09:00:00 +0000</pubDate>" +
           extra + "<enclosure url=\"" + url + "\" length=\"10\" sparkle:edSignature=\"sig\"/></item>";
}

// Only the validator's own error type is caught. If a reader error came through unwrapped, it
// would escape from here and fail the test instead of being compared.
std::optional<std::string> validationFailure(const std::string& feed, const std::set<std::string>& builds,
                                             const std::string& expected) {
    try {
        AppcastValidator::validate(feed, builds, kPrefix, expected);
    } catch (const AppcastValidationError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

TEST(AppcastValidator, EachFailureWithItsText) {
    struct ValidationCase {
        const char* name;
        std::string feed;
        std::set<std::string> builds;
        std::string expected;
        // Empty means that the feed must pass; otherwise the whole message has to match.
        std::optional<std::string> failure;
    };
    // Complete except for pubDate, so the date alone is behind the message.
    const std::string missingPubDate =
        "<item><sparkle:version>42</sparkle:version><sparkle:shortVersionString>1.0</sparkle:shortVersionString>"
        "<sparkle:minimumSystemVersion>13.0</sparkle:minimumSystemVersion>"
        "<enclosure url=\"https://dl.example.com/app/A.zip\" length=\"1\" sparkle:edSignature=\"s\"/></item>";
    // The unreadable date comes from replacing the five characters "Tue, " with "Tue 05", which
    // gives "Tue 0505 Mar 2024". In the first duplicate case the second item also lacks fields,
    // yet the repeat is what gets reported. In the last case the second item would be a repeat of
    // build 42, but the first item already fails for its missing date. The newest item is the one
    // with the highest build, not the first in the document: 50 placed after 42 is still reported
    // as newest.
    const std::vector<ValidationCase> cases{
        {"a written feed that passes",
         feedWith(writtenItem("42") + writtenItem("41")),
         {"41", "42"},
         "42",
         std::nullopt},
        {"the same build twice, one of them imported",
         feedWith(writtenItem("41") + "<item><sparkle:version>41</sparkle:version></item>"),
         {"41"},
         "41",
         "Build 41 appears twice in the feed."},
        {"a written item without a date",
         feedWith(missingPubDate),
         {"42"},
         "42",
         "The feed item for build 42 is missing a field."},
        {"a written item whose date no pattern reads",
         feedWith(writtenItem("42").replace(writtenItem("42").find("Tue, 05"), 5, "Tue 05")),
         {"42"},
         "42",
         "The feed item for build 42 is missing a field."},
        {"an imported item without an enclosure passes",
         feedWith(writtenItem("42") + "<item><sparkle:version>7</sparkle:version></item>"),
         {"42"},
         "42",
         std::nullopt},
        {"empty texts count as present",
         feedWith("<item><sparkle:version>42</sparkle:version><sparkle:shortVersionString/>"
                  "<sparkle:minimumSystemVersion></sparkle:minimumSystemVersion>"
                  "<pubDate>Tue, 05 Mar 2024 09:00:00 +0000</pubDate>"
                  "<enclosure url=\"https://dl.example.com/app/A.zip\" length=\"1\" sparkle:edSignature=\"\"/></item>"),
         {"42"},
         "42",
         std::nullopt},
        {"a sibling folder that starts with the same letters",
         feedWith(writtenItem("42", "", "https://dl.example.com/apple/App.zip")),
         {"42"},
         "42",
         "Build 42 points at https://dl.example.com/apple/App.zip, outside the download address."},
        {"a host in other letter case",
         feedWith(writtenItem("42", "", "https://DL.example.com/app/App.zip")),
         {"42"},
         "42",
         "Build 42 points at https://DL.example.com/app/App.zip, outside the download address."},
        {"no items", feedWith(""), {"42"}, "42", "The newest item is build none, not 42."},
        {"an imported item above the new build",
         feedWith(writtenItem("42") + "<item><sparkle:version>50</sparkle:version></item>"),
         {"42"},
         "42",
         "The newest item is build 50, not 42."},
        {"an item the reader drops is invisible",
         feedWith(writtenItem("42") + "<item><title>No version</title></item>"),
         {"42"},
         "42",
         std::nullopt},
        {"the first failing item in document order decides",
         feedWith(missingPubDate + writtenItem("42")),
         {"42"},
         "42",
         "The feed item for build 42 is missing a field."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validationFailure(c.feed, c.builds, c.expected), c.failure);
    }
}

TEST(AppcastValidator, UnreadableFeedsCarryTheReadersText) {
    // Both elements are left open, so the text fails as XML before any item is looked at.
    const auto malformed = validationFailure("<rss><channel>", {"42"}, "42");
    ASSERT_TRUE(malformed);
    // Only the start is compared, because the rest is the XML parser's own wording.
    EXPECT_EQ(malformed->rfind("The feed Quillmark wrote can't be read back: The feed isn't valid XML: ", 0), 0u);

    // The padding sits in an XML comment, so the document stays well-formed and its size is the
    // only thing wrong with it.
    std::string feed = feedWith(writtenItem("42")) + "<!--";
    // Leaves room for the three closing characters and ends one byte above the limit. With a limit
    // of 1000 and 900 bytes so far, 1001 - 900 - 3 = 98 spaces are added, and 900 + 98 + 3 = 1001.
    feed += std::string(AppcastImporter::maximumFeedSize + 1 - feed.size() - 3, ' ');
    feed += "-->";
    ASSERT_EQ(feed.size(), AppcastImporter::maximumFeedSize + 1);
    EXPECT_EQ(validationFailure(feed, {"42"}, "42"),
              "The feed Quillmark wrote can't be read back: The feed is larger than Quillmark accepts.");
}

// history → write → validate → read gives back what was written.
TEST(AppcastValidator, RoundTripKeepsEveryItem) {
    std::vector<Release> releases;
    // The rows vary markup characters, outer line breaks, empty notes, non-ASCII text, and a
    // channel that is absent, named or empty.
    const std::vector<
        std::tuple<std::string, std::string, std::string, std::optional<NotesFormat>, std::optional<std::string>>>
        specs{
            {"101", "1.0.1", "Plain & simple <3", std::nullopt, std::nullopt},
            {"102", "1.0.2", "\n# Heading\n\n* item & more\n", NotesFormat::markdown, "beta"},
            {"103", "1.0.3", "", NotesFormat::plainText, std::nullopt},
            {"104", "1.0.4 \u00e9\u00e8", "Accents \u00e9 and \U0001F600", NotesFormat::plainText, ""},
        };
    int day = 1;
    for (const auto& [build, version, notes, format, channel] : specs) {
        // Initializers run in the order written, so day++ takes effect before length is computed.
        // Build 101 is dated 1 May and gets length 4294967298, which no longer fits in 32 bits.
        releases.push_back(makeRelease({.build = build,
                                        .version = version,
                                        .notes = notes,
                                        .completedAt = utc(2024, 5, static_cast<unsigned>(day++), 13, 14, 15),
                                        .enclosureURL = "https://dl.example.com/app/App-" + version + ".zip?x=1&y=2",
                                        .length = 4'294'967'296LL + day,
                                        .edSignature = "sig/" + build + "+==",
                                        .minimumSystemVersion = "12.0",
                                        .notesFormat = format,
                                        .channel = channel}));
    }
    // The newest release leaves the history and is passed as the entry being added, as when a
    // release is published.
    const Release adding = releases.back();
    releases.pop_back();
    const Bytes feed = AppcastWriter::write(FeedHistory{releases, std::nullopt}, "App", AppcastEntry(adding));
    // Build 104 is expected as newest, and the set names all four builds, so each item is held to
    // the rules for written items.
    ASSERT_NO_THROW(AppcastValidator::validate(feed, {"101", "102", "103", "104"}, kPrefix, "104"));

    // Put back so that the releases line up with the items of the feed again.
    releases.push_back(adding);
    const auto items = AppcastImporter::parse(feed).items;
    ASSERT_EQ(items.size(), releases.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The history runs from oldest to newest: with four releases, item 0 is compared with
        // index 3, build 104, and item 3 with index 0, build 101.
        const Release& release = releases[releases.size() - 1 - i]; // newest first
        SCOPED_TRACE(release.build);
        const std::string notes = text::trimmed(release.notes);
        // rawXML is copied from the item itself, so it takes no part in the comparison. Notes come
        // back trimmed, and the empty notes of build 103 come back as no notes at all.
        const ImportedItem expected{.rawXML = items[i].rawXML,
                                    .title = "Version " + release.version,
                                    .build = release.build,
                                    .shortVersion = release.version,
                                    .pubDate = release.completedAt,
                                    .notes = notes.empty() ? std::nullopt : std::optional<std::string>(notes),
                                    .enclosureURL = release.enclosureURL,
                                    .length = release.length,
                                    .edSignature = release.edSignature,
                                    .minimumSystemVersion = release.minimumSystemVersion};
        EXPECT_EQ(items[i], expected);
    }
}

} // namespace
} // namespace qm
