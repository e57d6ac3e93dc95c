/*
 * Checks the reader for old-style property lists, and the one that first finds out which form it
 * was given. Tables of small texts give either the expected tree or the exact error message with
 * its line and column. Further tests guard the limits: many repeated keys, nesting too deep to
 * accept, and NUL characters. The last test gives the same value as XML and as binary and expects
 * equal trees, then reads old-style text through the same entry point.
 */
#include "Platform/Plist/OldStylePlist.hpp"
#include "Platform/Plist/PlistReader.hpp"
#include "Platform/Plist/PlistSerialization.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

// Takes the entries in the order given and doesn't sort them, so a case can state the order of the
// file.
PlistNode dict(std::vector<PlistNodeEntry> entries) { return PlistNodeDict{std::move(entries)}; }

TEST(OldStylePlist, ReadsEveryFormXcodeWrites) {
    struct Case {
        const char* name;
        std::string text;
        PlistNode expected;
    };
    // In the octal case \101 is 65, "A", and \12 is a line feed, while \351 becomes U+00D8 and
    // \200 becomes U+00A0, not the Latin-1 characters of those numbers. \U takes fewer than four
    // digits too, so \U41 is "A". The expected "A" there is a literal of its own because C++ would
    // otherwise read it as a further digit of \x80.
    const std::vector<Case> cases{
        {"bare words keep their characters", "{a = com.apple.product-type.app; b = $SRCROOT/x:y_z;}",
         dict({{"a", "com.apple.product-type.app"}, {"b", "$SRCROOT/x:y_z"}})},
        {"numbers stay text", "{objectVersion = 77; mask = 2147483647;}",
         dict({{"objectVersion", "77"}, {"mask", "2147483647"}})},
        {"order of the file, not sorted", "{z = 1; a = 2; m = 3;}", dict({{"z", "1"}, {"a", "2"}, {"m", "3"}})},
        {"comments anywhere", "// !$*UTF8*$!\n{ /* c */ a /* x */ = /* y */ b /* z */; // end\n}",
         dict({{"a", "b"}})},
        {"byte-order mark", "\xEF\xBB\xBF{a = b;}", dict({{"a", "b"}})},
        {"trailing separators", "( a, b, )", PlistNodeArray{"a", "b"}},
        {"empty containers", "{a = (); b = {}; c = \"\";}",
         dict({{"a", PlistNodeArray{}}, {"b", PlistNodeDict{}}, {"c", ""}})},
        {"data", "<0aFF 10\n80>", Bytes{0x0a, 0xff, 0x10, 0x80}},
        {"simple escapes", R"("\\ \" \n \t \r \a \b \f \v \' \q")",
         std::string("\\ \" \n \t \r \a \b \f \v ' q")},
        {"octal escapes, high ones in the NeXTSTEP set", R"("\101\12\351\200\777")",
         std::string("A\n\xC3\x98\xC2\xA0\xEF\xBF\xBD")},
        {"\\U escapes and surrogate pairs", R"("\U00e9\UD83D\UDE00\U41")", std::string("\xC3\xA9\xF0\x9F\x98\x80" "A")},
        {"a lone surrogate becomes U+FFFD", R"("\UD83Dx")", std::string("\xEF\xBF\xBDx")},
        {"single quotes", "{a = 'x \"y\"';}", dict({{"a", "x \"y\""}})},
        {"raw line breaks inside strings", "\"a\nb\"", std::string("a\nb")},
        {"a key written twice keeps its place and its last value", "{a = 1; b = 2; a = 3;}",
         dict({{"a", "3"}, {"b", "2"}})},
        {"nested", "{o = {k = (x, {y = z;}, <00>);};}",
         dict({{"o", dict({{"k", PlistNodeArray{"x", dict({{"y", "z"}}), Bytes{0}}}})}})},
        {"CRLF line ends", "{\r\n\ta = b;\r\n}\r\n", dict({{"a", "b"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OldStylePlist::parse(c.text), c.expected);
    }
}

TEST(OldStylePlist, ManyDuplicateKeysStayFast) {
    std::string text = "{";
    // 20000 entries share 5000 keys, so each key is written four times. Searching all earlier keys
    // for every entry would take tens of millions of comparisons.
    for (int i = 0; i < 20000; ++i)
        text += "k" + std::to_string(i % 5000) + " = v" + std::to_string(i) + ";";
    text += "}";
    const PlistNode node = OldStylePlist::parse(text);
    ASSERT_EQ(node.dict()->size(), 5000u);
    // k0 is written at 0, 5000, 10000 and 15000; the last value wins, but the key keeps its first
    // place. That is why k4999 is still the last entry.
    EXPECT_EQ(*node.find("k0")->string(), "v15000");
    EXPECT_EQ(node.dict()->entries[4999].key, "k4999");
}

TEST(OldStylePlist, FaultsNameTheirLineAndColumn) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    // Lines and columns count from 1. An unterminated string, comment or container is reported
    // where it opens, while a bad escape is reported just after the part already read: in "\000"
    // with its quotes, the escape fills columns 2 to 5 and the fault is at 6. The texts with a NUL
    // give their length, 5 and 9, because a string built from a plain literal would end at the
    // NUL.
    const std::vector<Case> cases{
        {"empty", "  // nothing\n", "The property list is empty at line 2, column 1."},
        {"unterminated string", "{\n  a = \"abc;\n}", "Unterminated string at line 2, column 7."},
        {"unterminated comment", "{ a = b; /* open", "Unterminated comment at line 1, column 10."},
        {"unterminated dictionary", "{ a = b;", "Unterminated dictionary at line 1, column 1."},
        {"unterminated array", "(a, b", "Unterminated array at line 1, column 1."},
        {"unterminated data", "<0a0b", "Unterminated data at line 1, column 1."},
        {"missing semicolon", "{a = b}", "Expected ';' after a dictionary value at line 1, column 7."},
        {"missing equals", "{a b;}", "Expected '=' after a dictionary key at line 1, column 4."},
        {"missing comma", "(a b)", "Expected ',' or ')' in array at line 1, column 4."},
        {"missing value", "{a = ;}", "Unexpected character ';' at line 1, column 6."},
        {"junk after the value", "{a = b;} c", "Unexpected text after the property list at line 1, column 10."},
        {"odd data", "<abc>", "Odd number of hexadecimal digits in data at line 1, column 5."},
        {"bad data", "<0g>", "Unexpected character in data at line 1, column 3."},
        {"\\U past the end", "\"\\U", "\\U without hexadecimal digits at line 1, column 4."},
        {"\\U without digits", "\"\\Uxyz\"", "\\U without hexadecimal digits at line 1, column 4."},
        {"NUL in a string", std::string("\"a\0b\"", 5), "NUL character at line 1, column 3."},
        {"NUL between values", std::string("{a = b;\0}", 9), "NUL character at line 1, column 8."},
        {"escaped NUL", "\"\\000\"", "NUL character at line 1, column 6."},
        {"\\U0000", "\"\\U0000\"", "NUL character at line 1, column 8."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Caught by hand, not with EXPECT_THROW, so the message can be compared; a text that
        // parses without error is counted as a failure.
        try {
            OldStylePlist::parse(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const PlistError& e) {
            EXPECT_EQ(e.what(), "The property list couldn't be read: " + c.message);
        }
    }
}

TEST(OldStylePlist, DeepNestingIsRefusedNotACrash) {
    // Arrays in arrays, dictionaries in dictionaries, and the two in turn, so no kind of nesting
    // can get past the limit. At 100000 repeats, a reader that recursed without a limit could run
    // out of stack.
    for (const char* open : {"(", "{a=", "{a=("}) {
        std::string text;
        for (int i = 0; i < 100000; ++i)
            text += open;
        EXPECT_THROW(OldStylePlist::parse(text), PlistError) << open;
    }
    // Exactly maxDepth levels are still accepted, so the limit itself is a permitted depth.
    std::string fine;
    for (int i = 0; i < OldStylePlist::maxDepth; ++i)
        fine += "(";
    fine += std::string(OldStylePlist::maxDepth, ')');
    EXPECT_NO_THROW(OldStylePlist::parse(fine));
}

TEST(PlistReader, PicksTheFormFromTheFirstBytes) {
    // "b" stands before "a" here, and the expected tree comes from the same value, so the XML and
    // binary forms are held to one result.
    const PlistValue value = PlistDict{{"b", "x"}, {"a", PlistArray{std::int64_t{1}, true}}};
    const PlistNode expected = PlistNode::fromPlistValue(value);
    EXPECT_EQ(PlistReader::read(PlistSerialization::xml(value)), expected);
    const Bytes binary = PlistSerialization::binary(value);
    // The size is passed along because binary data may contain zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(PlistReader::read(std::string_view(reinterpret_cast<const char*>(binary.data()), binary.size())),
              expected);
    // Old-style data also starts with "<".
    EXPECT_EQ(PlistReader::read("<0001>"), PlistNode(Bytes{0, 1}));
    // Old-style text has no numbers or booleans, so 1 and YES come back as strings, unlike the
    // integer and the true of the value above.
    EXPECT_EQ(PlistReader::read("{b = x; a = (1, YES);}").toPlistValue(),
              (PlistValue(PlistDict{{"b", "x"}, {"a", PlistArray{"1", "YES"}}})));
    // The key has no value and the dictionary is never closed. Broken XML has to give the same
    // exception type as broken old-style text.
    EXPECT_THROW(PlistReader::read("<?xml version=\"1.0\"?><plist><dict><key>a</key></plist>"), PlistError);
}

} // namespace
} // namespace qm
