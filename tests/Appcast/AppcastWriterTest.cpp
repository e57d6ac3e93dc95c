/*
 * Pins down the exact text the writer produces. One table of histories is compared with
 * hand-written feeds and also passed to xmllint, which judges well-formedness independently of
 * this project's own reader. Smaller tests then cover escaping, dates, entries built from
 * releases, the order of items, and how imported items and namespaces are merged. These mostly
 * read the written feed back with the importer, so they rely on its parser as well.
 */
#include "Appcast/AppcastWriter.hpp"

#include "Appcast/AppcastImporter.hpp"
#include "Appcast/AppcastValidator.hpp"
#include "AppcastTestSupport.hpp"
#include "ReleaseCore/Records/Track.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qm {
namespace {

using test::asText;
using test::buildsOf;
using test::makeRelease;
using test::penmark12;
using test::readFixture;
using test::utc;

// Spelled out here instead of taken from the writer, so a changed constant there makes the tests
// fail.
const std::string kSparkle = "http://www.andymatuschak.org/xml-namespaces/sparkle";

// ---- Golden feeds, written by hand ----

struct GoldenCase {
    // Path of the expected feed below the test data directory. Its stem also names the file that
    // xmllint checks.
    const char* file;
    FeedHistory history;
    std::string title;
    // Passed to the writer beside the history; when empty, the history is written alone.
    std::optional<AppcastEntry> adding;
};

// Goes through the real importer, so the raw items and root namespaces are those it takes from the
// fixture, not values made up here.
ImportedFeed importedFixture() {
    const std::string feed = readFixture("feeds/foreign-namespaces.xml");
    return AppcastImporter::importedFeed(Bytes(feed.begin(), feed.end()), "https://old.example.com/appcast.xml",
                                         utc(2024, 3, 20, 8, 0, 0));
}

// Builds the cases afresh on each call. The random ids in the releases differ between calls, so
// the expected files can only match while ids stay out of the feed.
std::vector<GoldenCase> goldenCases() {
    std::vector<GoldenCase> cases;
    cases.push_back({"golden/no-release.xml", FeedHistory{}, "Penmark", std::nullopt});
    cases.push_back({"golden/one-release.xml", FeedHistory{{penmark12()}, std::nullopt}, "Penmark", std::nullopt});

    const Release beta = makeRelease({.build = "13",
                                      .version = "1.3b1",
                                      .notes = "",
                                      .completedAt = utc(2024, 4, 1, 12, 30, 0),
                                      .enclosureURL = "https://downloads.example.com/penmark/Penmark-1.3b1.zip",
                                      .length = 5300000,
                                      .edSignature = "pZ1sig13+/==",
                                      .channel = "beta"});
    // Stays in the history with a removed status. The history lists builds 12, 11 and 13, so its
    // order differs from the newest-first order of a feed.
    const Release removed = makeRelease({.build = "11",
                                         .version = "1.1",
                                         .notes = "Withdrawn.",
                                         .completedAt = utc(2024, 2, 1, 9, 0, 0),
                                         .enclosureURL = "https://downloads.example.com/penmark/Penmark-1.1.zip",
                                         .length = 5000000,
                                         .edSignature = "pZ1sig11",
                                         .feedStatus = FeedStatus::removed});
    cases.push_back(
        {"golden/channel.xml", FeedHistory{{penmark12(), removed, beta}, std::nullopt}, "Penmark", std::nullopt});

    Track nightly;
    nightly.id = Uuid::random();
    nightly.name = "Nightly";
    nightly.destination = TrackDestination::separateFeed("https://downloads.example.com/penmark/nightly");
    // ReleaseSpec has no field for a track, so the track is set after the release is made.
    auto nightlyRelease = [&](const std::string& build, Timestamp at, std::int64_t length) {
        Release release = makeRelease(
            {.build = build,
             .version = "3.0-nightly." + build,
             .notes = "Nightly build.",
             .completedAt = at,
             .enclosureURL = "https://downloads.example.com/penmark/nightly/Penmark-3.0-nightly." + build + ".zip",
             .length = length,
             .edSignature = "nightly" + build + "==",
             .minimumSystemVersion = "14.0"});
        release.setTrack(nightly);
        return release;
    };
    // Holds a release outside the nightly track and an imported feed as well, so the expected text
    // depends on what feed() lets through for that track. The last two days of 2024 belong to the
    // first ISO week of 2025; a date format using the week-based year would print the wrong year
    // here.
    const FeedHistory everything{{penmark12(), nightlyRelease("200", utc(2024, 12, 30, 23, 59, 59), 7340032)},
                                 importedFixture()};
    cases.push_back({"golden/separate-feed.xml", everything.feed(std::optional<Track>(nightly)), "Penmark Nightly",
                     AppcastEntry(nightlyRelease("201", utc(2024, 12, 31, 23, 59, 59), 0))});

    // Combines a length beyond 32 bits, an ampersand in the address, quotes in the signature and
    // markup in the notes, so text and attribute escaping both show in one item.
    const Release markdown =
        makeRelease({.build = "21",
                     .version = "2.1",
                     .notes = "\n## What's new\n\n- **Faster** export & import\n- Keeps <b>bold</b> as text\n",
                     .completedAt = utc(2024, 6, 15, 8, 5, 9),
                     .enclosureURL = "https://cdn.example.com/get?file=Penmark-2.1.zip&v=21",
                     .length = 9876543210,
                     .edSignature = "sig\"21\"",
                     .minimumSystemVersion = "13.5",
                     .notesFormat = NotesFormat::markdown});
    const Release plain = makeRelease({.build = "20",
                                       .version = "2.0",
                                       .notes = "Say \"hello\" to tabs\tand 'quotes'.",
                                       .completedAt = utc(2024, 6, 1, 10, 0, 0),
                                       .enclosureURL = "https://cdn.example.com/get?file=Penmark-2.0.zip&v=20",
                                       .length = 9876543,
                                       .edSignature = "sig20",
                                       .minimumSystemVersion = "13.5",
                                       .notesFormat = NotesFormat::plainText});
    // These notes are only white space, which is a different input from the empty string used for
    // build 13.
    const Release blank = makeRelease({.build = "19",
                                       .version = "1.9",
                                       .notes = " \n  \n",
                                       .completedAt = utc(2024, 5, 1, 10, 0, 0),
                                       .enclosureURL = "https://cdn.example.com/get?file=Penmark-1.9.zip&v=19",
                                       .length = 9876000,
                                       .edSignature = "sig19",
                                       .minimumSystemVersion = "13.5",
                                       .notesFormat = NotesFormat::markdown});
    // The history is listed from oldest to newest, builds 19, 20 and 21, and the ampersand in the
    // title needs escaping too.
    cases.push_back(
        {"golden/notes.xml", FeedHistory{{blank, plain, markdown}, std::nullopt}, "Penmark & Friends", std::nullopt});

    const Release sixteen = makeRelease({.build = "16",
                                         .version = "1.6",
                                         .notes = "Imports older documents.",
                                         .completedAt = utc(2024, 4, 1, 12, 30, 0),
                                         .enclosureURL = "https://downloads.example.com/penmark/Penmark-1.6.zip",
                                         .length = 5400000,
                                         .edSignature = "pZ1sig16+/=="});
    // The one case here that brings together an own release, an imported feed and an added entry.
    cases.push_back(
        {"golden/imported.xml", FeedHistory{{penmark12()}, importedFixture()}, "Penmark", AppcastEntry(sixteen)});
    return cases;
}

// A missing xmllint makes the shell return a non-zero status, so the test then fails rather than
// being skipped.
bool xmllintAccepts(const std::string& feed, const std::string& name) {
    const auto path = std::filesystem::path(QM_BINARY_DIR) / "appcast-xmllint" / (name + ".xml");
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before xmllint opens it.
    std::ofstream(path, std::ios::binary) << feed;
    // With --noout the document is parsed but not printed. The single quotes keep a path with
    // spaces together as one argument.
    const std::string command = "xmllint --noout '" + path.string() + "'";
    return std::system(command.c_str()) == 0;
}

TEST(AppcastWriterGolden, FeedsMatchTheHandWrittenFilesByteForByte) {
    for (const auto& c : goldenCases()) {
        SCOPED_TRACE(c.file);
        const std::string written = asText(AppcastWriter::write(c.history, c.title, c.adding));
        // EXPECT lets the loop go on after a mismatch, so one run shows every feed that differs.
        EXPECT_EQ(written, readFixture(c.file));
    }
}

TEST(AppcastWriterGolden, XmllintAcceptsEveryWrittenFeed) {
    auto cases = goldenCases();
    // Text that tempts an escaping mistake: markup, quotes, CDATA ends, non-ASCII, control-free white space.
    Release awkward = makeRelease({.build = "99",
                                   .version = "9.9 <beta> & \"more\"",
                                   .notes = "]]> <![CDATA[ &amp; \u00e9\u0301 \U0001F600\r\n\ttabbed",
                                   .completedAt = utc(1999, 12, 31, 23, 59, 59),
                                   .enclosureURL = "https://x.example.com/a b?c=\"d\"&e='f'\n\tg",
                                   .length = -5,
                                   .edSignature = "<&>\"'\n\t",
                                   .minimumSystemVersion = "<10.9>",
                                   .channel = "<&>"});
    // This name has no fixture behind it and only becomes the file name for xmllint, so the case
    // belongs in this test and not in goldenCases.
    cases.push_back({"awkward", FeedHistory{{awkward}, importedFixture()}, "<Title & \"quotes\">", std::nullopt});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string written = asText(AppcastWriter::write(c.history, c.title, c.adding));
        EXPECT_TRUE(xmllintAccepts(written, std::filesystem::path(c.file).stem().string()));
    }
}

// ---- Building blocks ----

TEST(AppcastWriterText, NamespaceIsTheFrameworksPublishedOne) {
    // The length is checked apart from the text, which guards against the same slip in both
    // spellings.
    EXPECT_EQ(AppcastWriter::sparkleNamespace.size(), 51u);
    EXPECT_EQ(AppcastWriter::sparkleNamespace, kSparkle);
}

TEST(AppcastWriterText, Escaping) {
    struct EscapeCase {
        std::string in;
        std::string text;
        std::string attribute;
    };
    // Both forms replace &, < and >. Attributes also need the double quote, line feed and tab
    // replaced, since an XML parser turns raw line breaks and tabs in an attribute into spaces:
    // "l1\nl2\tt" becomes "l1&#10;l2&#9;t". The rows with U+0301 make sure that & and < are still
    // found when a combining accent follows them. Text that looks escaped is escaped again, so
    // "&amp;" becomes "&amp;amp;" and reads back unchanged.
    const std::vector<EscapeCase> cases{
        {"a & b", "a &amp; b", "a &amp; b"},
        {"<b>", "&lt;b&gt;", "&lt;b&gt;"},
        {"\"q\" 'a'", "\"q\" 'a'", "&quot;q&quot; 'a'"},
        {"l1\nl2\tt\r", "l1\nl2\tt\r", "l1&#10;l2&#9;t\r"},
        {"&\u0301<\u0301", "&amp;\u0301&lt;\u0301", "&amp;\u0301&lt;\u0301"},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(AppcastWriter::escapeText(c.in), c.text);
        EXPECT_EQ(AppcastWriter::escapeAttribute(c.in), c.attribute);
    }
}

TEST(AppcastWriterText, PubDateIsEnglishUtcWithTwoDigitDay) {
    // The 750 milliseconds are cut off, not rounded up to the next second.
    EXPECT_EQ(AppcastWriter::pubDateText(utc(2024, 3, 5, 9, 0, 0) + std::chrono::milliseconds(750)),
              "Tue, 05 Mar 2024 09:00:00 +0000");
    EXPECT_EQ(AppcastWriter::pubDateText(utc(2000, 1, 1, 0, 0, 0)), "Sat, 01 Jan 2000 00:00:00 +0000");
    // The importer has to read the format the writer produces, or the validator would report the
    // date of a written item as missing.
    EXPECT_EQ(AppcastImporter::parseDate(AppcastWriter::pubDateText(utc(2031, 11, 23, 17, 4, 2))),
              utc(2031, 11, 23, 17, 4, 2));
}

TEST(AppcastWriterText, EntryFromAReleaseWithoutFormatIsPlainText) {
    Release release = penmark12();
    // Set to empty text rather than left unset, since the two lead to different output.
    release.channel = "";
    const AppcastEntry entry(release);
    EXPECT_EQ(entry.build(), "12");
    EXPECT_EQ(entry.shortVersion(), "1.2");
    EXPECT_EQ(entry.title(), "Version 1.2");
    EXPECT_EQ(entry.notesFormat, NotesFormat::plainText);
    EXPECT_EQ(entry.pubDate, release.completedAt);
    // A channel of empty text is still a channel.
    EXPECT_NE(AppcastWriter::itemText(entry).find("\n            <sparkle:channel></sparkle:channel>\n"),
              std::string::npos);
}

// ---- Order and duplicates ----

Release bare(const std::string& build, const std::string& notes = "n") {
    return makeRelease({.build = build,
                        .version = build,
                        .notes = notes,
                        .completedAt = utc(2024, 1, 1, 0, 0, 0),
                        .enclosureURL = "https://dl.example.com/app/" + build + ".zip",
                        .length = 1,
                        .edSignature = "s"});
}

TEST(AppcastWriterOrder, NewestBuildFirstAndStableAmongEqualBuilds) {
    // Comparing the builds as text would put "9" before "10"; the expected order shows that they
    // are compared as numbers.
    EXPECT_EQ(buildsOf(asText(AppcastWriter::write(FeedHistory{{bare("9"), bare("10")}, std::nullopt}, "A"))),
              (std::vector<std::string>{"10", "9"}));

    // "01", "1" and "001" rank the same: history order first, the added entry after them.
    const auto written = asText(AppcastWriter::feedText(
        "A", {AppcastEntry(bare("01", "first")), AppcastEntry(bare("1", "second")), AppcastEntry(bare("001", "added"))},
        std::nullopt));
    // Notes are checked instead of builds, because they record the position each entry had before
    // sorting.
    const auto items = AppcastImporter::parse(written).items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].notes, "first");
    EXPECT_EQ(items[1].notes, "second");
    EXPECT_EQ(items[2].notes, "added");
}

// If the old entry stayed beside the new one, build 12 would be listed twice and the validator
// would reject the feed.
TEST(AppcastWriterOrder, AddedEntryReplacesItsBuildInPlace) {
    const FeedHistory history{{bare("12", "old"), bare("11")}, std::nullopt};
    const auto written = asText(AppcastWriter::write(history, "A", AppcastEntry(bare("12", "new"))));
    const auto items = AppcastImporter::parse(written).items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].build, "12");
    EXPECT_EQ(items[0].notes, "new");
    EXPECT_EQ(items[1].build, "11");
}

TEST(AppcastWriterOrder, ImportedItemsFollowWhateverTheirBuilds) {
    ImportedFeed imported;
    // The record is filled by hand, so build has to agree with the version inside rawXML. The
    // outer white space includes U+3000 and U+0085, which trimming limited to ASCII would leave in
    // place.
    imported.items.push_back(
        ImportedItem{.rawXML = "\u3000\u0085\n  <item><sparkle:version>50</sparkle:version></item>\n\t ", .build = "50"});
    const auto written = asText(AppcastWriter::write(FeedHistory{{bare("12")}, imported}, "A"));
    // Build 50 stays behind 12 although it is higher: imported items are not sorted in among the
    // app's own releases.
    EXPECT_EQ(buildsOf(written), (std::vector<std::string>{"12", "50"}));
    EXPECT_NE(written.find("\n        <item><sparkle:version>50</sparkle:version></item>\n    </channel>\n"),
              std::string::npos);
}

TEST(AppcastWriterOrder, NamespacesOfTheImportedRootAreDeclaredAgain) {
    ImportedFeed imported;
    // Raw items are copied as they stand, so the prefixes they use must be declared on the new
    // root. The imported meaning of "sparkle" gives way to the writer's own, since the written
    // items depend on it. The declarations come out sorted by prefix, dc, sp, sparkle, and the
    // quote in the address is escaped.
    imported.namespaces = {{"sparkle", "urn:elsewhere"}, {"sp", kSparkle}, {"dc", "urn:a\"b"}};
    const auto written = asText(AppcastWriter::write(FeedHistory{{}, imported}, "A"));
    EXPECT_NE(written.find("<rss version=\"2.0\" xmlns:dc=\"urn:a&quot;b\" xmlns:sp=\"" + kSparkle +
                           "\" xmlns:sparkle=\"" + kSparkle + "\">\n"),
              std::string::npos);
}

// A live feed that already lists this app's releases is imported again; every later feed must still list
// each build once, so that the read-back validation passes.
TEST(AppcastWriterDuplicates, ReimportedBuildsAreWrittenOnce) {
    // Builds 12 and 13 are written and then imported again, so they exist both as releases and as
    // imported items. With 14 added, each of them must still appear once, taken from the releases,
    // while the imported build 5 has no counterpart and stays at the end.
    FeedHistory history{{bare("12"), bare("13")}, std::nullopt};
    const Bytes live = AppcastWriter::write(history, "A");
    history.imported =
        AppcastImporter::importedFeed(live, "https://dl.example.com/app/appcast.xml", utc(2024, 2, 1, 0, 0, 0));
    // An item that only the old feed had stays.
    history.imported->items.push_back(
        ImportedItem{.rawXML = "<item><sparkle:version>5</sparkle:version></item>", .build = "5"});
    // Copied after the last change to the history, so the later comparison shows whether write
    // altered its input.
    const FeedHistory before = history;

    const Bytes next = AppcastWriter::write(history, "A", AppcastEntry(bare("14")));
    EXPECT_EQ(buildsOf(asText(next)), (std::vector<std::string>{"14", "13", "12", "5"}));
    // All three builds of the app count as written here, so a leftover imported copy of 12 or 13
    // would be reported as appearing twice.
    EXPECT_NO_THROW(
        AppcastValidator::validate(next, {"12", "13", "14"}, *Url::parse("https://dl.example.com/app/"), "14"));
    EXPECT_EQ(history, before); // the stored imported feed is not changed

    // The new entry's build also shadows an imported item of the same build.
    history.imported->items.push_back(
        ImportedItem{.rawXML = "<item><sparkle:version>15</sparkle:version></item>", .build = "15"});
    // Build 14 is absent because it was only passed as an added entry and never stored in the
    // history.
    EXPECT_EQ(buildsOf(asText(AppcastWriter::write(history, "A", AppcastEntry(bare("15"))))),
              (std::vector<std::string>{"15", "13", "12", "5"}));
}

} // namespace
} // namespace qm
