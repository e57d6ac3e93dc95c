/*
 * Pins how the importer reads a foreign appcast: which feeds it refuses and with which kind of
 * error, how raw text is cut into items, and how fields, notes, dates and encodings are read. Many
 * tests are tables run in a loop with a SCOPED_TRACE, so a failure names its row. parseFailure
 * turns a refusal into a value to compare, and expectItems wraps one item in a minimal feed and
 * compares the whole record. The last tests send fixture feeds and other encodings through the
 * same entry points.
 */
#include "Appcast/AppcastImporter.hpp"

#include "AppcastTestSupport.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

using test::feedWith;
using test::readFixture;
using test::utc;

// Other exception types aren't caught, so they fail the test by themselves. When the feed is
// accepted, ADD_FAILURE marks the test as failed before a malformed error is returned, so a row
// that expects malformed can't pass by accident.
AppcastImportError parseFailure(const std::string& bytes) {
    try {
        AppcastImporter::parse(bytes);
    } catch (const AppcastImportError& error) {
        return error;
    }
    ADD_FAILURE() << "parse accepted the feed";
    return AppcastImportError::malformed("accepted");
}

// ---- Whole-feed refusals ----

struct RefusalCase {
    const char* name;
    std::string bytes;
    // Only the kind is compared, because the reason inside a malformed error comes from the parser
    // and may be worded differently.
    AppcastImportError::Kind kind;
};

TEST(AppcastImporterRefusals, RefusesWholeFeedsWithTheirReason) {
    // The doctype rows show that the keyword search works on the raw text in any letter case and
    // ignores XML structure: a declaration inside a comment or CDATA is enough to refuse the feed.
    // The bytes C4 B1 are the UTF-8 form of the dotless i, which must count as an i here. The
    // notAFeed rows are readable XML whose root isn't exactly "rss", so a capital letter or a
    // prefix is already too much.
    const std::vector<RefusalCase> cases{
        {"empty input has no root", "", AppcastImportError::Kind::malformed},
        {"unclosed element", "<rss><channel></rss>", AppcastImportError::Kind::malformed},
        {"undefined entity", "<rss><channel><title>&nbsp;</title></channel></rss>",
         AppcastImportError::Kind::malformed},
        {"lower-case doctype", "<!doctype rss><rss/>", AppcastImportError::Kind::doctype},
        {"entity only inside a comment", "<rss><!-- <!ENTITY x 'y'> --></rss>", AppcastImportError::Kind::doctype},
        {"entity inside an item's CDATA",
         feedWith("<item><description><![CDATA[<!Entity x 'y'>]]></description></item>"),
         AppcastImportError::Kind::doctype},
        {"keyword spelled with a dotless i", "<!ENT\xC4\xB1TY x 'y'><rss/>", AppcastImportError::Kind::doctype},
        {"atom root", "<feed xmlns=\"http://www.w3.org/2005/Atom\"/>", AppcastImportError::Kind::notAFeed},
        {"capitalised RSS root", "<RSS version=\"2.0\"><channel/></RSS>", AppcastImportError::Kind::notAFeed},
        {"prefixed rss root", "<x:rss xmlns:x=\"urn:x\"/>", AppcastImportError::Kind::notAFeed},
        {"html page", "<html><body><p>Not found</p></body></html>", AppcastImportError::Kind::notAFeed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseFailure(c.bytes).kind(), c.kind);
    }
}

TEST(AppcastImporterRefusals, ErrorTextsAreTheUsersSentences) {
    EXPECT_STREQ(AppcastImportError::tooLarge().what(), "The feed is larger than Quillmark accepts.");
    EXPECT_STREQ(AppcastImportError::notText().what(), "The feed isn't readable text.");
    EXPECT_STREQ(AppcastImportError::doctype().what(),
                 "The feed declares a DOCTYPE or entities, which Quillmark never reads.");
    EXPECT_STREQ(AppcastImportError::notAFeed().what(), "That file isn't an RSS appcast.");
    // The parser's wording isn't fixed, so the expected sentence is built from reason(). The check
    // below it makes sure that this reason isn't empty, which the comparison alone wouldn't
    // notice.
    const auto malformed = parseFailure("<rss>");
    EXPECT_EQ(std::string(malformed.what()), "The feed isn't valid XML: " + malformed.reason());
    EXPECT_FALSE(malformed.reason().empty());
}

TEST(AppcastImporterRefusals, SizeLimitIsExactlyEightMebibytes) {
    const std::string head = feedWith("<title>Big</title>");
    std::string exact = head + "<!--";
    // The head and "<!--" are already in the string and 3 bytes are kept free for "-->", so the
    // total lands on the limit: 8 * 1024 * 1024 = 8,388,608. A comment after the root is allowed
    // in XML, so the padding leaves the feed valid.
    exact += std::string(AppcastImporter::maximumFeedSize - exact.size() - 3, 'x');
    exact += "-->";
    ASSERT_EQ(exact.size(), 8'388'608u);
    EXPECT_EQ(AppcastImporter::parse(exact).channelTitle, "Big");

    // A newline after the root is harmless in XML, so the extra byte's size is the one thing left
    // to refuse.
    const std::string oneOver = exact + "\n";
    EXPECT_EQ(parseFailure(oneOver), AppcastImportError::tooLarge());
}

TEST(AppcastImporterRefusals, HostileFilesAreRefusedBeforeAnythingIsExpanded) {
    struct HostileCase {
        const char* file;
        AppcastImportError::Kind kind;
    };
    // The UTF-16 files hide their declarations from the text scan; the parser's own check refuses them.
    const std::vector<HostileCase> cases{
        {"hostile/billion-laughs.xml", AppcastImportError::Kind::doctype},
        {"hostile/billion-laughs-utf16.xml", AppcastImportError::Kind::doctype},
        {"hostile/external-entity.xml", AppcastImportError::Kind::doctype},
        {"hostile/external-entity-utf16.xml", AppcastImportError::Kind::doctype},
        {"hostile/not-xml.bin", AppcastImportError::Kind::malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(parseFailure(readFixture(c.file)).kind(), c.kind);
    }
}

// Repeating every root declaration around every item made this feed (under 2 MB) take hours; it must read
// like any other.
TEST(AppcastImporterRefusals, ManyRootDeclarationsTimesManyItemsStaysCheap) {
    constexpr int count = 20'000;
    // Every other prefix is bound to the update framework's namespace; items use those.
    std::string feed = "<rss";
    for (int i = 0; i < count; ++i) {
        // Even numbers bind the framework's namespace and odd ones a URI of their own, so 10,000
        // prefixes share one meaning and the importer can't stop at the first match.
        const std::string uri =
            i % 2 == 0 ? "http://www.andymatuschak.org/xml-namespaces/sparkle" : "urn:" + std::to_string(i);
        feed += " xmlns:n" + std::to_string(i) + "=\"" + uri + "\"";
    }
    feed += "><channel>";
    for (int i = 0; i < count; ++i) {
        // Rounds down to the even prefix: item 7 uses n6, item 8 uses n8. Each version element
        // therefore counts, and no item is dropped for lack of a build.
        const std::string prefix = "n" + std::to_string(i - i % 2);
        feed += "<item><" + prefix + ":version>" + std::to_string(i) + "</" + prefix + ":version></item>";
    }
    feed += "</channel></rss>";
    // Guards the test itself: a larger feed would be refused for its size and would never reach
    // the costly part.
    ASSERT_LE(feed.size(), AppcastImporter::maximumFeedSize);

    const auto parsed = AppcastImporter::parse(feed);
    // Prefixes are recorded one by one, even where they share a URI.
    EXPECT_EQ(parsed.namespaces.size(), static_cast<std::size_t>(count));
    ASSERT_EQ(parsed.items.size(), static_cast<std::size_t>(count));
    // The last item is number 19,999, written with prefix n19998, so a late prefix is resolved
    // too.
    EXPECT_EQ(parsed.items.back().build, std::to_string(count - 1));
}

// ---- Root facts ----

TEST(AppcastImporterRoot, ChannelTitleAndNamespaces) {
    struct RootCase {
        const char* name;
        std::string feed;
        // None and an empty string differ here: none means that no channel title was found, empty
        // means that a title element was there but gave no plain text.
        std::optional<std::string> title;
        std::map<std::string, std::string> namespaces;
    };
    const std::string sparkle = "http://www.andymatuschak.org/xml-namespaces/sparkle";
    // The first row also shows that trimming removes the ideographic space U+3000 and that "&amp;"
    // in a namespace URI is decoded. In the last row the title stands directly under rss, so it
    // isn't taken for a channel title.
    const std::vector<RootCase> cases{
        {"trimmed title, default namespace not recorded",
         "<rss xmlns=\"urn:default\" xmlns:sparkle=\"" + sparkle +
             "\" xmlns:dc=\"urn:a&amp;b\"><channel><title>\n  Penmark \u3000</title></channel></rss>",
         "Penmark",
         {{"dc", "urn:a&b"}, {"sparkle", sparkle}}},
        {"title given only as CDATA reads empty",
         "<rss><channel><title><![CDATA[Hidden]]></title></channel></rss>",
         "",
         {}},
        {"item and image titles are not the channel's; the first channel title counts",
         "<rss><channel><image><title>Logo</title></image><item><title>Item</title></item>"
         "<title>First</title><title>Second</title></channel></rss>",
         "First",
         {}},
        {"no channel", "<rss><title>Loose</title></rss>", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = AppcastImporter::parse(c.feed);
        EXPECT_EQ(parsed.channelTitle, c.title);
        EXPECT_EQ(parsed.namespaces, c.namespaces);
    }
}

// ---- Item splitting ----

TEST(AppcastImporterSplit, CutsItemsOutsideCommentsAndCdata) {
    struct SplitCase {
        std::string text;
        std::vector<std::string> items;
    };
    // The splitter works on text and needs no well-formed input. Names match in exact letter case
    // and must end after "item", so ITEM, itemFoo and items start nothing. The first end tag
    // outside a comment or CDATA closes the item: "<item>a<item>b</item>c</item>" gives
    // "<item>a<item>b</item>", and the rest holds no further start. An item without an end is left
    // out, and an unclosed comment hides what follows it.
    const std::vector<SplitCase> cases{
        {"", {}},
        {"<items><item>a</item></items>", {"<item>a</item>"}},
        {"<ITEM>x</ITEM><itemFoo>y</itemFoo>", {}},
        {"<!-- <item>c</item> --><item>d</item>", {"<item>d</item>"}},
        {"<![CDATA[<item>c</item>]]><item>d</item>", {"<item>d</item>"}},
        {"<item>a<!-- </item> -->b</item>", {"<item>a<!-- </item> -->b</item>"}},
        {"<item>a<![CDATA[</item>]]>b</item>", {"<item>a<![CDATA[</item>]]>b</item>"}},
        {"<item/><item />", {"<item/>", "<item />"}},
        {"<item>a</item><item>unclosed", {"<item>a</item>"}},
        {"<item>a<item>b</item>c</item>", {"<item>a<item>b</item>"}},
        {"<item\tid='1'>a</item>", {"<item\tid='1'>a</item>"}},
        {"<item", {}},
        {"<item>a</item", {}},
        {"<!-- never closed <item>a</item>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AppcastImporter::splitItems(c.text), c.items);
    }
}

// ---- One item ----

struct ItemCase {
    const char* name;
    std::string xml;
    // None means that the importer must leave the item out while still accepting the feed.
    std::optional<ImportedItem> expected; ///< rawXML is filled from xml
};

// Gives each row a feed of its own, so one item can't influence another. The attributes go on the
// root, because that is where prefixes are bound.
void expectItems(const std::string& rootAttributes, const std::vector<ItemCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = AppcastImporter::parse("<rss" + rootAttributes + "><channel>" + c.xml + "</channel></rss>");
        if (!c.expected) {
            EXPECT_TRUE(parsed.items.empty());
            continue;
        }
        ImportedItem expected = *c.expected;
        // The row's XML is the whole item, so this also checks that the importer keeps the item's
        // text byte for byte.
        expected.rawXML = c.xml;
        // An ASSERT, because the next line reads element 0 and must not run on an empty list.
        ASSERT_EQ(parsed.items.size(), 1u);
        EXPECT_EQ(parsed.items[0], expected);
    }
}

// Some rows hide a rule in their numbers. An item with a short version alone uses it as its build
// too. The last enclosure replaces the earlier one as a whole: length 6 remains, while the url "a"
// and signature "s1" are gone. In inline XHTML each start tag begins the text anew, so "Before
// <b>bold</b> after" keeps "bold after". The date 10:00 +0100 is 09:00 UTC. The nested row is cut
// at the inner end tag, which leaves an outer item that isn't closed.
TEST(AppcastImporterItems, ReadsFieldsAsWrittenInTheWild) {
    const std::string root = " xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"";
    // Members missing from an initializer keep their defaults, and the whole record is compared. A
    // row therefore also checks that nothing else was filled, such as a plain version element or a
    // title deeper down.
    expectItems(
        root,
        {
            {"only a short version", "<item><sparkle:shortVersionString>2.1</sparkle:shortVersionString></item>",
             ImportedItem{.build = "2.1", .shortVersion = "2.1"}},
            {"version element beats an earlier enclosure attribute; a plain version element counts for nothing",
             "<item><enclosure url=\"u\" sparkle:version=\"6\"/><sparkle:version>7</sparkle:version>"
             "<version>8</version></item>",
             ImportedItem{.build = "7", .enclosureURL = "u"}},
            {"no version at all", "<item><title>Orphan</title></item>", std::nullopt},
            {"empty item element", "<item/>", std::nullopt},
            {"the last enclosure wins, even without a url",
             "<item><sparkle:version>1</sparkle:version>"
             "<enclosure url=\"a\" length=\"5\" sparkle:edSignature=\"s1\"/><enclosure length=\"6\"/></item>",
             ImportedItem{.build = "1", .length = 6}},
            {"a prefixed title is not the title",
             "<item><sparkle:title>No</sparkle:title><title> Yes </title><sparkle:version>1</sparkle:version></item>",
             ImportedItem{.title = "Yes", .build = "1"}},
            {"a foreign prefix matches nothing",
             "<item><foo:shortVersionString>9</foo:shortVersionString><sparkle:version>1</sparkle:version></item>",
             ImportedItem{.build = "1"}},
            {"unprefixed names that count without a prefix",
             "<item><shortVersionString>1.0</shortVersionString><minimumSystemVersion>11.0</minimumSystemVersion>"
             "<sparkle:version>1</sparkle:version></item>",
             ImportedItem{.build = "1", .shortVersion = "1.0", .minimumSystemVersion = "11.0"}},
            {"nothing deeper than the item's children is read",
             "<item><sparkle:version>1</sparkle:version><extra><title>Deep</title></extra></item>",
             ImportedItem{.build = "1"}},
            {"HTML notes in CDATA become plain lines",
             "<item><sparkle:version>1</sparkle:version>"
             "<description><![CDATA[<p>One</p><p>Two &amp; three</p>]]></description></item>",
             ImportedItem{.build = "1", .notes = "One\nTwo & three"}},
            {"Markdown notes in any letter case stay as written",
             "<item><sparkle:version>1</sparkle:version><description sparkle:format=\"MarkDown\">"
             "<![CDATA[<p>One</p><p>Two &amp; three</p>]]></description></item>",
             ImportedItem{.build = "1", .notes = "<p>One</p><p>Two &amp; three</p>"}},
            {"plain-text notes keep what looks like markup",
             "<item><sparkle:version>1</sparkle:version>"
             "<description sparkle:format=\"plain-text\">a &lt;b&gt; &amp;lt;</description></item>",
             ImportedItem{.build = "1", .notes = "a <b> &lt;"}},
            {"inline XHTML notes keep the text since the last start tag",
             "<item><sparkle:version>1</sparkle:version>"
             "<description>Before <b>bold</b> after</description></item>",
             ImportedItem{.build = "1", .notes = "bold after"}},
            {"an unreadable date leaves the item in place",
             "<item><sparkle:version>1</sparkle:version><pubDate>5 March 2024</pubDate></item>",
             ImportedItem{.build = "1"}},
            {"a date in the short-time form",
             "<item><sparkle:version>1</sparkle:version><pubDate>Tue, 5 Mar 2024 10:00 +0100</pubDate></item>",
             ImportedItem{.build = "1", .pubDate = utc(2024, 3, 5, 9, 0, 0)}},
            {"an item cut short by a nested item is not well-formed alone and is dropped",
             "<item><sparkle:version>1</sparkle:version><item><sparkle:version>2</sparkle:version></item></item>",
             std::nullopt},
        });
}

TEST(AppcastImporterItems, LengthIsASignedDecimalWithin64Bits) {
    // The two limits of a signed 64-bit number are read exactly, and one above the upper limit
    // gives none instead of wrapping or being cut down to it. Text after the digits also gives
    // none, even a single space, so "1e3" isn't read as 1.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{
        {"+12", 12},
        {"-1", -1},
        {"0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"12 ", std::nullopt},
        {"1e3", std::nullopt},
        {"+", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto parsed = AppcastImporter::parse(
            feedWith("<item><sparkle:version>1</sparkle:version><enclosure length=\"" + text + "\"/></item>"));
        // A length that can't be read costs the item its length but not its place in the list.
        ASSERT_EQ(parsed.items.size(), 1u);
        EXPECT_EQ(parsed.items[0].length, expected);
    }
}

TEST(AppcastImporterItems, AnyPrefixTheRootBindsToTheNamespaceCounts) {
    const std::string root = " xmlns:sp=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"";
    // The first row uses sp on elements and on attributes, since both are matched by the prefixes
    // that the root binds. The second shows that the literal prefix sparkle works beside them,
    // unlike foo in the test above, which is bound to nothing.
    expectItems(root, {
                          {"sp prefix for every name",
                           "<item><sp:version>5</sp:version><sp:shortVersionString>1.5</sp:shortVersionString>"
                           "<sp:minimumSystemVersion>12.0</sp:minimumSystemVersion>"
                           "<description sp:format=\"markdown\">*x*</description>"
                           "<enclosure url=\"u\" length=\"3\" sp:edSignature=\"sig\"/></item>",
                           ImportedItem{.build = "5",
                                        .shortVersion = "1.5",
                                        .notes = "*x*",
                                        .enclosureURL = "u",
                                        .length = 3,
                                        .edSignature = "sig",
                                        .minimumSystemVersion = "12.0"}},
                          {"sparkle counts although the root never declares it",
                           "<item><sparkle:version>6</sparkle:version></item>", ImportedItem{.build = "6"}},
                      });
}

TEST(AppcastImporterItems, ItemsAreFoundWhereverTheyStandButNotInCommentsOrCdata) {
    // Builds 1 and 4 must remain. The first item stands outside the channel and still counts, 2
    // lies in a comment and 3 in CDATA. The fourth holds an end tag inside a comment, which must
    // not cut it short.
    const auto parsed = AppcastImporter::parse(
        "<rss><item><sparkle:version>1</sparkle:version></item>"
        "<channel><!-- <item><sparkle:version>2</sparkle:version></item> -->"
        "<description><![CDATA[<item><sparkle:version>3</sparkle:version></item>]]></description>"
        "<item><sparkle:version>4</sparkle:version><!-- </item> --></item></channel></rss>");
    std::vector<std::string> builds;
    for (const auto& item : parsed.items) {
        builds.push_back(item.build);
    }
    EXPECT_EQ(builds, (std::vector<std::string>{"1", "4"}));
}

// ---- Notes and dates ----

TEST(AppcastImporterText, HtmlNotesBecomePlainLines) {
    // Tags go before entities are decoded, so "&lt;b&gt;" survives as "<b>" instead of being
    // removed as a tag. Decoding is a single pass: "&amp;lt;" becomes "&lt;" and stops there. Tags
    // match in any letter case, entities don't, so "&AMP;" stays. In the row with U+2028 that
    // character breaks a line like a newline does, each line is trimmed, and empty lines vanish.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"<p>One</p><p>Two &amp; three</p>", "One\nTwo & three"},
        {"Line<BR>Break<br/>Two<br />Three", "Line\nBreak\nTwo\nThree"},
        {"<h1>A</h1><h2>B</h2><H3>C</H3>", "A\nB\nC"},
        {"<ul><LI>a</LI><li>b</li></ul>", "\u2022 a\n\u2022 b"},
        {"&amp;lt;", "&lt;"},
        {"&&lt;amp; &AMP; &amp;amp;", "&<amp; &AMP; &amp;"}, // decoded once, letter case kept
        {"<br<br>>x<li<LI>>", "x"},                          // a tag left around a replaced one goes as a whole
        {"x &lt;b&gt; y", "x <b> y"},
        {"a&nbsp;&nbsp;b &quot;q&quot; &#39;s&#39;", "a  b \"q\" 's'"},
        {"  \t indented \u3000\n\n\r\nnext\u2028last  ", "indented\nnext\nlast"},
        {"", ""},
    };
    for (const auto& [html, expected] : cases) {
        SCOPED_TRACE(html);
        EXPECT_EQ(AppcastImporter::plainText(html), expected);
    }
}

TEST(AppcastImporterText, DatesInEveryAcceptedForm) {
    // The accepted rows name the same instant in different zones: 01:00 PST is 8 hours behind UTC
    // and 10:00 +0100 one hour ahead, so both give 09:00. A zone that was dropped or applied with
    // the wrong sign would show at once.
    const Timestamp nine = utc(2024, 3, 5, 9, 0, 0);
    // The whole text has to fit a form apart from surrounding white space: "and more" after a
    // complete date gives none, not the date before it.
    const std::vector<std::pair<std::string, std::optional<Timestamp>>> cases{
        {"Tue, 05 Mar 2024 09:00:00 +0000", nine},
        {"  Tue, 5 Mar 2024 09:00:00 +0000\n", nine},
        {"05 Mar 2024 09:00:00 +0000", nine},
        {"Tue, 05 Mar 2024 09:00:00 GMT", nine},
        {"Tue, 05 Mar 2024 01:00:00 PST", nine},
        {"Tue, 5 Mar 2024 10:00 +0100", nine},
        {"2024-03-05T10:00:00+0100", nine},
        {"5 March 2024", std::nullopt},
        {"Tue, 05 Mar 2024 09:00:00 +0000 and more", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(AppcastImporter::parseDate(text), expected);
    }
}

// ---- Feeds shaped like real ones ----

TEST(AppcastImporterRealWorld, ClassicFeedWithEnclosureVersionsAndHtmlNotes) {
    const std::string feed = readFixture("feeds/classic.xml");
    const auto parsed = AppcastImporter::parse(feed);
    EXPECT_EQ(parsed.channelTitle, "Inkwell Changelog");
    EXPECT_EQ(parsed.namespaces,
              (std::map<std::string, std::string>{{"dc", "http://purl.org/dc/elements/1.1/"},
                                                  {"sparkle", "http://www.andymatuschak.org/xml-namespaces/sparkle"}}));
    // Taking rawXML from splitItems ties the two functions together: parse must keep the same text
    // that the splitter cuts.
    const auto items = AppcastImporter::splitItems(feed);
    // The splitter finds four items but the list below has three, so the fourth must be dropped by
    // parse. The size is asserted first because the list indexes into items.
    ASSERT_EQ(items.size(), 4u);
    // Order counts as well, since the vectors are compared whole. The beta has no notes and the
    // oldest item no signature, and those members must stay at their defaults.
    const std::vector<ImportedItem> expected{
        {.rawXML = items[0],
         .title = "Inkwell 3.1 beta 2",
         .build = "311",
         .shortVersion = "3.1b2",
         .pubDate = utc(2024, 7, 4, 0, 45, 0),
         .enclosureURL = "https://inkwell.example.org/downloads/Inkwell-3.1b2.zip",
         .length = 12345678,
         .edSignature = "beta311sig=="},
        {.rawXML = items[1],
         .title = "Inkwell 3.0",
         .build = "300",
         .shortVersion = "3.0",
         .pubDate = utc(2024, 6, 10, 9, 0, 0),
         .notes = "New\n\u2022 Tabs & split views\n\u2022 Faster search\nThanks for using Inkwell!",
         .enclosureURL = "https://inkwell.example.org/downloads/Inkwell-3.0.zip",
         .length = 12000000,
         .edSignature = "rel300sig==",
         .minimumSystemVersion = "12.0"},
        {.rawXML = items[2],
         .title = "Inkwell 2.9",
         .build = "290",
         .shortVersion = "2.9",
         .pubDate = utc(2024, 5, 1, 8, 0, 0),
         .notes = "Fixed printing.",
         .enclosureURL = "https://inkwell.example.org/downloads/Inkwell-2.9.dmg",
         .length = 11000000},
    };
    EXPECT_EQ(parsed.items, expected);
}

TEST(AppcastImporterRealWorld, Latin1FeedIsReadAndItsItemsComeBackAsUtf8) {
    // The title is compared in UTF-8 although the fixture's bytes are Latin-1, so a reader that
    // passed the bytes through unchanged would fail.
    const auto parsed = AppcastImporter::parse(readFixture("feeds/latin1.xml"));
    EXPECT_EQ(parsed.channelTitle, "Caf\u00e9 \u00c9crit");
    ASSERT_EQ(parsed.items.size(), 1u);
    const auto& item = parsed.items[0];
    EXPECT_EQ(item.title, "Caf\u00e9 \u00c9crit 1.1");
    EXPECT_EQ(item.notes, "R\u00e9sum\u00e9 : \u00ab accents \u00bb corrig\u00e9s.");
    EXPECT_EQ(item.build, "110");
    // The title must begin right after "<item>" and its newline, at offset 7. That shows the kept
    // text was converted to UTF-8 with its layout intact.
    EXPECT_EQ(item.rawXML.find("<title>Caf\u00e9 \u00c9crit 1.1</title>"), std::string("<item>\n").size());
}

TEST(AppcastImporterRealWorld, FeedsDeclaringOtherNamesForTheirEncodingAreRead) {
    // Puts the title in as raw bytes without converting them, so the caller must write it in the
    // encoding that it names.
    const auto feed = [](const std::string& encoding, const std::string& title) {
        return "<?xml version=\"1.0\" encoding='" + encoding +
               "'?>\n<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
               "<channel><title>" +
               title + "</title><item><title>" + title +
               "</title><sparkle:version>5</sparkle:version></item></channel></rss>\n";
    };
    struct Case {
        std::string encoding, title, expected;
    };
    // Byte E9 is é in the Latin encodings here, so it can't tell them apart. The euro sign can: it
    // is A4 in ISO 8859-15 and 80 in Windows-1252, where Latin-1 has other characters.
    const Case cases[] = {
        {"ASCII", "Example 1.0", "Example 1.0"},
        {"ascii", "Example 1.0", "Example 1.0"},
        {"US-ASCII", "Example 1.0", "Example 1.0"},
        {"latin1", "Caf\xE9", "Caf\u00e9"},
        {"ISO_8859-1", "Caf\xE9", "Caf\u00e9"},
        {"iso-8859-15", "\xA4 Caf\xE9", "\u20ac Caf\u00e9"},
        {"windows-1252", "\x80 Caf\xE9", "\u20ac Caf\u00e9"},
        {"utf8", "Caf\u00e9", "Caf\u00e9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        const auto parsed = AppcastImporter::parse(feed(c.encoding, c.title));
        EXPECT_EQ(parsed.channelTitle, c.expected);
        ASSERT_EQ(parsed.items.size(), 1u);
        // Checked beside the channel title because an item is also read from its own cut text,
        // where the encoding declaration no longer stands.
        EXPECT_EQ(parsed.items[0].title, c.expected);
        EXPECT_EQ(parsed.items[0].build, "5");
    }
    // A name no converter knows, and a byte the declared encoding doesn't have, still refuse the feed.
    EXPECT_EQ(parseFailure(feed("no-such-encoding", "Example")).kind(), AppcastImportError::Kind::malformed);
    // ASCII ends at 7F, so E9 must refuse the feed instead of being guessed as Latin-1.
    EXPECT_EQ(parseFailure(feed("ASCII", "Caf\xE9")).kind(), AppcastImportError::Kind::malformed);
}

TEST(AppcastImporterRealWorld, ImportedFeedRecordCarriesSourceAndTime) {
    const std::string feed = readFixture("feeds/foreign-namespaces.xml");
    const Bytes bytes(feed.begin(), feed.end());
    // The time is handed in and not taken from a clock, so the record can be compared exactly.
    const Timestamp at = utc(2025, 1, 2, 3, 4, 5);
    const ImportedFeed imported = AppcastImporter::importedFeed(bytes, "/Users/ann/appcast.xml", at);
    EXPECT_EQ(imported.schemaVersion, 1);
    // The source is kept as given, and a plain file path is accepted although the member is named
    // sourceURL.
    EXPECT_EQ(imported.sourceURL, "/Users/ann/appcast.xml");
    EXPECT_EQ(imported.importedAt, at);
    EXPECT_EQ(imported.channelTitle, "Penmark Updates");
    EXPECT_EQ(imported.namespaces.size(), 3u);
    ASSERT_EQ(imported.items.size(), 3u);
    EXPECT_EQ(imported.items[0].build, "15");
    EXPECT_EQ(imported.items[0].edSignature, "old15==");
    EXPECT_EQ(imported.items[2].build, "9");
    // The ampersand is compared in its decoded form, as a reader of the title would see it.
    EXPECT_EQ(imported.items[2].title, "Penmark 0.9 & earlier");
}

} // namespace
} // namespace qm
