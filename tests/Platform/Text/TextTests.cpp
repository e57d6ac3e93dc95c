/*
 * Pins down the text helpers, from count wording and UTF-8 checks to trimming, splitting and
 * reading integers. Counting, prefixes and splitting work on user-perceived characters, not on
 * bytes or code points, which is why the samples family and eAcute return in many tests. Bytes
 * that aren't UTF-8 don't make counting or trimming fail: they read as U+FFFD, and isValidUtf8 is
 * what tells such text apart.
 */
#include "Platform/Text/Counted.hpp"
#include "Platform/Text/Text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qm {
namespace {

// Four emoji and three joiners: seven code points and 25 bytes that count as one character.
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"; // ZWJ sequence
// Two code points, "e" and the accent, in three bytes; the tests expect them back as they are, not
// composed into a single "é".
const std::string eAcute = "e\u0301";                                                    // combining mark

TEST(Text, CountsReadAsWordsThatAgree) {
    // Only exactly 1 takes the singular; 0 and -1 take the plural, and 1000 is written without a
    // separator.
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {0, "0 files go"}, {1, "1 file goes"}, {2, "2 files go"}, {-1, "-1 files go"}, {1000, "1000 files go"}};
    for (const auto& [count, sentence] : cases)
        EXPECT_EQ(text::counted(count, "file", "files") + " " + text::agreeing(count, "goes", "go"), sentence);
}

TEST(Text, TellsWellFormedUtf8) {
    // NUL is a valid one-byte character in UTF-8. Its case needs the explicit length, or the
    // string would end after "a".
    const std::vector<std::pair<std::string, bool>> cases{
        {"", true},
        {"plain ASCII", true},
        {"gr\u00fc\u00dfe \U0001F600", true},
        {"\xff", false},             // never a UTF-8 byte
        {"ab\xc3", false},           // cut off
        {"\xc0\xaf", false},         // overlong "/"
        {"\xed\xa0\x80", false},     // a surrogate
        {"\xf4\x90\x80\x80", false}, // above U+10FFFF
        {std::string("a\0b", 3), true},
    };
    // The loop variable text doesn't hide the namespace: a name before :: is looked up only among
    // namespaces, types and templates.
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(text::isValidUtf8(text), valid) << ::testing::PrintToString(text);
}

TEST(Text, CountsUserPerceivedCharacters) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    // Regional indicators pair up from the left, so four of them make two flags. The literal with
    // the bad byte is split because "\xffb" would read as one longer hex escape.
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {eAcute, 1},
        {family, 1},
        {family + eAcute + "x", 3},
        {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 2}, // two flags
        {"\U0001F44D\U0001F3FD", 1},                     // skin tone modifier
        {"\r\n", 1},
        {"\u1100\u1161\u11A8", 1}, // conjoining jamo form one syllable
        {"a\xff"
         "b",
         3}, // a bad byte counts as one replacement character
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::characterCount(c.text), c.count) << c.text;
}

TEST(Text, FindsControlAndFormatCharacters) {
    struct Case {
        std::string text;
        bool control;
    };
    // A combining accent is a mark, neither Cc nor Cf, so eAcute passes, while the emoji family is
    // caught for its joiners alone.
    const Case cases[] = {
        {"plain ünïcode ✓", false},
        {eAcute, false},
        {"tab\there", true},       // Cc
        {"del\x7f", true},         // Cc
        {"nel\u0085", true},       // Cc
        {"zero\u200Bwidth", true}, // Cf
        {"soft\u00ADhyphen", true},
        {"\u202Eevil", true}, // bidi override, Cf
        {family, true},       // joined with U+200D, which is Cf
        {"\U0001F44D", false},
        {"\u2028", false}, // line separator is Zl, not a control
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text::hasControlCharacter(c.text), c.control);
    }
    EXPECT_TRUE(text::hasControlCharacter(std::string("a\0b", 3)));
}

TEST(Text, TrimsWhiteSpaceAndNewlines) {
    // Trimming goes beyond ASCII: the no-break space, the ideographic space, the line separator
    // and U+0085 go as well. The two spaces between "a" and "b" stay.
    EXPECT_EQ(text::trimmed(" \t\r\n a  b \u00A0\u3000\u2028\u0085"), "a  b");
    EXPECT_EQ(text::trimmed(" \n\t "), "");
    EXPECT_EQ(text::trimmed("\u200Bx\u200B"), "\u200Bx\u200B"); // zero width space is not white space
    EXPECT_EQ(text::trimmed(family + " "), family);
    // Bytes that aren't UTF-8 read as U+FFFD, inside the text as at its ends.
    EXPECT_EQ(text::trimmed(" a\xFF b \xC3"), "a\uFFFD b \uFFFD");
}

TEST(Text, LowercasesFully) {
    // Lowercasing can't go letter by letter with a fixed table: U+0130 grows into two code points,
    // and the same capital sigma becomes "σ" at the start of a word and "ς" at its end.
    EXPECT_EQ(text::lowercased("ÀB Ünï"), "àb ünï");
    EXPECT_EQ(text::lowercased("\u0130"), "i\u0307"); // dotted capital I keeps its dot, whatever the locale
    EXPECT_EQ(text::lowercased("ΣΑΣ"), "σας");        // final sigma
    EXPECT_EQ(text::lowercased("\u1E9E"), "ß");
    EXPECT_EQ(text::lowercased("I"), "i");
}

TEST(Text, PrefixKeepsWholeCharacters) {
    // Two characters are three code points here: "e", its accent and "a". Cutting by code points
    // would lose the "a".
    EXPECT_EQ(text::prefixCharacters(eAcute + "abc", 2), eAcute + "a");
    EXPECT_EQ(text::prefixCharacters(family + "x", 1), family);
    EXPECT_EQ(text::prefixCharacters("abc", 0), "");
    // Asking for more characters than there are returns the whole text.
    EXPECT_EQ(text::prefixCharacters("abc", 10), "abc");
    EXPECT_EQ(text::prefixCharacters("", 3), "");
}

TEST(Text, SplitsIntoCharacters) {
    // "\r\n" stays one element, and the parts joined together give the input again.
    EXPECT_EQ(text::characters(eAcute + "a\r\nb" + family),
              (std::vector<std::string>{eAcute, "a", "\r\n", "b", family}));
    EXPECT_TRUE(text::characters("").empty());
}

TEST(Text, CutsNonEmptyParts) {
    struct Case {
        std::string text;
        std::vector<std::string_view> lines;
    };
    // "\none\n\ntwo" cuts into "", "one", "" and "two", and the two empty parts are dropped. A
    // text of separators alone therefore gives an empty list.
    const Case cases[] = {
        {"", {}},
        {"\n\n", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"\none\n\ntwo", {"one", "two"}},
        {" \n\r\n", {" ", "\r"}}, // only empty lines go; nothing is trimmed
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::nonEmptyParts(c.text, '\n'), c.lines) << c.text;
    EXPECT_EQ(text::nonEmptyParts("/a//b/", '/'), (std::vector<std::string_view>{"a", "b"}));
}

TEST(Text, AMessageInsideASentenceLosesOnlyItsOwnFullStop) {
    // "Waiting..." also ends in a dot but stays whole, so an ellipsis isn't cut down to two dots.
    // A text that is only a full stop becomes empty.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"A server with the specified hostname could not be found.",
         "A server with the specified hostname could not be found"},
        {"Couldn't resolve host name", "Couldn't resolve host name"},
        {"Waiting...", "Waiting..."},
        {".", ""},
        {"", ""},
    };
    for (const auto& [message, clause] : cases)
        EXPECT_EQ(text::withoutFullStop(message), clause) << message;
}

TEST(Text, ReadsDecimalIntegersWithOneOptionalSign) {
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> value;
    };
    // INT64_MIN has a magnitude one above INT64_MAX, so its digits can't be read as a positive
    // int64 and negated afterwards. One step beyond either limit gives no value rather than the
    // nearest one.
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"-+1", std::nullopt},
        {"--1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"0x1F", std::nullopt},
        {"\u0661", std::nullopt}, // a non-ASCII digit
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::decimalInteger(c.text), c.value) << c.text;
}

} // namespace
} // namespace qm
