/*
 * Turns old-style property-list text into a PlistNode tree with a hand-written recursive-descent
 * parser. OldStylePlist::parse builds one Parser over the text; document() reads a single root
 * value, and value() picks the reader by the first character, with arrays and dictionaries calling
 * back into it one level deeper. The readers share one cursor, p_, which moves forward through the
 * text, so each step relies on the one before having stopped right after its token. The first
 * fault throws PlistError, so no partial tree is returned.
 */
#include "Platform/Plist/OldStylePlist.hpp"

#include "Platform/Crypto/Hex.hpp"
#include "Platform/Plist/PlistSerialization.hpp"

#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace qm {
namespace {

// Octal escapes above 127 name characters of the NeXTSTEP encoding, as the old text form defined it.
constexpr std::array<char16_t, 128> nextStepHigh{
    0x00A0, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC,
    0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x00DD, 0x00DE, 0x00B5, 0x00D7, 0x00F7, 0x00A9, 0x00A1, 0x00A2, 0x00A3, 0x2044, 0x00A5, 0x0192,
    0x00A7, 0x00A4, 0x2019, 0x201C, 0x00AB, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x00AE, 0x2013, 0x2020, 0x2021,
    0x00B7, 0x00A6, 0x00B6, 0x2022, 0x201A, 0x201E, 0x201D, 0x00BB, 0x2026, 0x2030, 0x00AC, 0x00BF, 0x00B9,
    0x02CB, 0x00B4, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x00A8, 0x00B2, 0x02DA, 0x00B8, 0x00B3, 0x02DD,
    0x02DB, 0x02C7, 0x2014, 0x00B1, 0x00BC, 0x00BD, 0x00BE, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5,
    0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00C6, 0x00ED, 0x00AA, 0x00EE, 0x00EF, 0x00F0, 0x00F1,
    0x0141, 0x00D8, 0x0152, 0x00BA, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00E6, 0x00F9, 0x00FA, 0x00FB,
    0x0131, 0x00FC, 0x00FD, 0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x00FF, 0xFFFD, 0xFFFD,
};

// Built at compile time and indexed by byte value. Bytes from 0x80 up stay false, so non-ASCII
// text has to be quoted. Since '/' is in the set, a bare word such as a//b is read whole; a
// comment is recognised only where skipSpace() runs, between tokens.
constexpr std::array<bool, 256> bareCharacters = [] {
    std::array<bool, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[c] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = true;
    for (char c : std::string_view("_$/:.-"))
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// Picks the shortest UTF-8 form by range. U+00E9 takes the two-byte branch: 0xE9 >> 6 is 3, giving
// 0xC3, and the low six bits 0x29 give 0xA9. Surrogates aren't checked here, so callers must have
// paired or replaced them first.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Holds pointers into the caller's text, which must outlive the parser. The value readers expect
// p_ on the first character of their token and leave it just past the last one. They read *p_
// without a check, so a caller must make sure that p_ < end_ before it calls them.
class Parser {
public:
    explicit Parser(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {
        // The byte-order mark is three bytes in UTF-8 and is no bare character, so it would be
        // refused as a value if it weren't skipped.
        if (text.starts_with("\xEF\xBB\xBF"))
            p_ += 3;
    }

    PlistNode document() {
        // Space and comments may surround the root. Text holding nothing else counts as empty, and
        // this test also keeps value() from reading at end_.
        skipSpace();
        if (p_ == end_)
            fail("The property list is empty");
        PlistNode root = value(0);
        skipSpace();
        if (p_ != end_)
            fail("Unexpected text after the property list");
        return root;
    }

private:
    const char* begin_;
    const char* p_;
    const char* end_;

    [[noreturn]] void fail(std::string_view what) const { failAt(p_, what); }

    // Finds the position by rescanning from the start, so the parser pays for line counting just
    // when it fails. Lines end at '\n', and columns count bytes from 1: a fault on the third byte
    // after a newline is column 3.
    [[noreturn]] void failAt(const char* at, std::string_view what) const {
        std::size_t line = 1;
        const char* lineStart = begin_;
        for (const char* q = begin_; q < at; ++q)
            if (*q == '\n') {
                ++line;
                lineStart = q + 1;
            }
        const auto column = static_cast<std::size_t>(at - lineStart) + 1;
        throw PlistError("The property list couldn't be read: " + std::string(what) + " at line " +
                         std::to_string(line) + ", column " + std::to_string(column) + ".");
    }

    // Steps over white space and both comment forms in one loop, as they may alternate. A lone '/'
    // ends the loop, because it can begin a bare word such as a path.
    void skipSpace() {
        while (p_ < end_) {
            const char c = *p_;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++p_;
            } else if (c == '/' && p_ + 1 < end_ && p_[1] == '*') {
                const char* start = p_;
                p_ += 2;
                for (;;) {
                    if (p_ + 1 >= end_)
                        failAt(start, "Unterminated comment");
                    if (p_[0] == '*' && p_[1] == '/')
                        break;
                    ++p_;
                }
                p_ += 2;
            } else if (c == '/' && p_ + 1 < end_ && p_[1] == '/') {
                while (p_ < end_ && *p_ != '\n' && *p_ != '\r')
                    ++p_;
            } else {
                return;
            }
        }
    }

    // Dispatches on the first character, which must exist. The root has depth 0 and each container
    // adds one, so a value at depth 512 is still read and one at 513 is refused before the
    // recursion goes further.
    PlistNode value(int depth) {
        if (depth > OldStylePlist::maxDepth)
            fail("Too deeply nested");
        switch (*p_) {
        case '{':
            return dictionary(depth);
        case '(':
            return array(depth);
        case '<':
            return data();
        case '"':
        case '\'':
            return quoted();
        default:
            return bare();
        }
    }

    std::string bare() {
        const char* start = p_;
        while (p_ < end_ && bareCharacters[static_cast<unsigned char>(*p_)])
            ++p_;
        // An empty word means that the character can't start a value, as with the second comma in
        // (a,,b). Callers have checked that p_ isn't at the end, so reading *p_ here is valid.
        if (p_ == start) {
            if (*p_ == '\0')
                fail("NUL character");
            fail("Unexpected character '" + std::string(1, *p_) + "'");
        }
        return std::string(start, p_);
    }

    // Keys are strings only; a '{', '(' or '<' here reaches bare() and fails there as an
    // unexpected character.
    std::string key() {
        if (*p_ == '"' || *p_ == '\'')
            return quoted();
        return bare();
    }

    // Reads a string in either quote style; the other quote character is ordinary text inside it.
    // A first scan looks for the closing quote, and just a backslash or a NUL leads into the
    // slower loop that builds the text piece by piece. Raw bytes are copied as they are, without a
    // check of their UTF-8.
    std::string quoted() {
        const char quote = *p_;
        const char* start = p_;
        ++p_;
        // The common case has no escape: one copy of the text between the quotes.
        const char* q = p_;
        while (q < end_ && *q != quote && *q != '\\' && *q != '\0')
            ++q;
        if (q == end_)
            failAt(start, "Unterminated string");
        if (*q == quote) {
            std::string out(p_, q);
            p_ = q + 1;
            return out;
        }
        // Keeps the part already scanned and goes on from the backslash or NUL that stopped the
        // scan.
        std::string out(p_, q);
        p_ = q;
        // Holds the first half of a UTF-16 pair until the next escape shows whether its second
        // half follows. Zero can mean "none" because a high surrogate is at least 0xD800.
        char32_t pendingHigh = 0;
        // Replaces a high surrogate that found no partner with U+FFFD. It must run before anything
        // else is added to out, or the replacement would land after the text that follows it.
        auto flushHigh = [&] {
            if (pendingHigh != 0) {
                appendUtf8(out, 0xFFFD);
                pendingHigh = 0;
            }
        };
        for (;;) {
            if (p_ >= end_)
                failAt(start, "Unterminated string");
            const char c = *p_;
            if (c == quote) {
                flushHigh();
                ++p_;
                return out;
            }
            if (c == '\0')
                fail("NUL character");
            if (c != '\\') {
                flushHigh();
                out += c;
                ++p_;
                continue;
            }
            // The backslash and the character after it are consumed together, so an escaped quote
            // never reaches the test that ends the string.
            ++p_;
            if (p_ >= end_)
                failAt(start, "Unterminated string");
            const char e = *p_++;
            if (e == 'U') {
                char32_t unit = 0;
                int digits = 0;
                // Takes one to four digits and stops at the first character that isn't
                // hexadecimal: \U41 followed by a space gives "A", while \U41b is read as the
                // single unit 0x41B.
                while (digits < 4 && p_ < end_ && hex::digitValue(*p_) >= 0) {
                    unit = (unit << 4) | static_cast<char32_t>(hex::digitValue(*p_));
                    ++p_;
                    ++digits;
                }
                if (digits == 0)
                    fail("\\U without hexadecimal digits");
                if (unit == 0)
                    fail("NUL character");
                // Joins the two halves of a pair. For \Ud83d\Ude00 the sum is 0x10000 + (0x3D <<
                // 10) + 0x200 = 0x1F600, appended as one four-byte character.
                if (isLowSurrogate(unit) && pendingHigh != 0) {
                    appendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
                    pendingHigh = 0;
                } else {
                    // Nothing pairs with the waiting half now, so it is written as U+FFFD first. A
                    // new high surrogate then waits in its place, and a low one without a partner
                    // is replaced at once.
                    flushHigh();
                    if (isHighSurrogate(unit))
                        pendingHigh = unit;
                    else if (isLowSurrogate(unit))
                        appendUtf8(out, 0xFFFD);
                    else
                        appendUtf8(out, unit);
                }
                continue;
            }
            flushHigh();
            // Reads up to three octal digits. \101 is 65, the letter A; \341 is 225, which is
            // entry 97 of the table, U+00C6. The limit of three leaves a fourth digit as plain
            // text.
            if (e >= '0' && e <= '7') {
                unsigned code = static_cast<unsigned>(e - '0');
                for (int i = 0; i < 2 && p_ < end_ && *p_ >= '0' && *p_ <= '7'; ++i)
                    code = code * 8 + static_cast<unsigned>(*p_++ - '0');
                if (code == 0)
                    fail("NUL character");
                if (code > 0xFF)
                    appendUtf8(out, 0xFFFD); // no such byte: three octal digits reach 511
                else
                    appendUtf8(out, code < 0x80 ? char32_t{code} : char32_t{nextStepHigh[code - 0x80]});
                continue;
            }
            switch (e) {
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            case '\0': fail("NUL character");
            default: out += e; break; // \\, \", \' and any other character stand for themselves
            }
        }
    }

    // Collects bytes from pairs of hexadecimal digits. Space and comments are skipped before each
    // digit, even inside a pair, so <0 f a1> gives the two bytes 0x0F and 0xA1, and <> gives empty
    // data.
    Bytes data() {
        const char* start = p_;
        ++p_;
        Bytes out;
        // The first digit of an unfinished pair, or -1 between pairs. It can't use 0 for "none",
        // since 0 is a valid digit.
        int high = -1;
        for (;;) {
            skipSpace();
            if (p_ >= end_)
                failAt(start, "Unterminated data");
            if (*p_ == '>') {
                if (high >= 0)
                    fail("Odd number of hexadecimal digits in data");
                ++p_;
                return out;
            }
            const int v = hex::digitValue(*p_);
            if (v < 0)
                fail("Unexpected character in data");
            ++p_;
            if (high < 0) {
                high = v;
            } else {
                out.push_back(static_cast<std::uint8_t>((high << 4) | v));
                high = -1;
            }
        }
    }

    // Reads values separated by commas. The closing parenthesis is tested at the top of the loop,
    // which is what lets both () and a trailing comma, as in (a, b,), through.
    PlistNodeArray array(int depth) {
        const char* start = p_;
        ++p_;
        PlistNodeArray out;
        for (;;) {
            skipSpace();
            if (p_ >= end_)
                failAt(start, "Unterminated array");
            if (*p_ == ')') {
                ++p_;
                return out;
            }
            out.push_back(value(depth + 1));
            skipSpace();
            if (p_ >= end_)
                failAt(start, "Unterminated array");
            // A comma is consumed, but a closing parenthesis is left for the top of the loop, so
            // the array has a single way out.
            if (*p_ == ',') {
                ++p_;
            } else if (*p_ != ')') {
                fail("Expected ',' or ')' in array");
            }
        }
    }

    // Reads entries of the form key = value; until the closing brace. Unlike the comma in an
    // array, the semicolon is required after the last entry too.
    PlistNodeDict dictionary(int depth) {
        const char* start = p_;
        ++p_;
        PlistNodeDict out;
        for (;;) {
            skipSpace();
            if (p_ >= end_)
                failAt(start, "Unterminated dictionary");
            if (*p_ == '}') {
                ++p_;
                // Duplicates are settled once, when all entries are known, so appending an entry
                // needs no search.
                removeDuplicateKeys(out);
                return out;
            }
            std::string k = key();
            skipSpace();
            if (p_ >= end_ || *p_ != '=')
                fail("Expected '=' after a dictionary key");
            ++p_;
            // Space may follow the equals sign, and the end must be ruled out again before value()
            // looks at its first character.
            skipSpace();
            if (p_ >= end_)
                failAt(start, "Unterminated dictionary");
            PlistNode v = value(depth + 1);
            skipSpace();
            if (p_ >= end_ || *p_ != ';')
                fail("Expected ';' after a dictionary value");
            ++p_;
            out.entries.push_back({std::move(k), std::move(v)});
        }
    }

    // A key written twice keeps its first place and takes the later value.
    static void removeDuplicateKeys(PlistNodeDict& dict) {
        // Looks for a duplicate first and leaves the list untouched when there is none. Up to 16
        // entries are compared pairwise, at most 120 comparisons and no allocation; longer lists
        // use a hash set.
        auto& entries = dict.entries;
        bool duplicates = false;
        if (entries.size() <= 16) {
            for (std::size_t i = 1; i < entries.size() && !duplicates; ++i)
                for (std::size_t j = 0; j < i; ++j)
                    if (entries[i].key == entries[j].key) {
                        duplicates = true;
                        break;
                    }
        } else {
            // The set holds views into the keys in entries, so the entries mustn't move while it
            // is in use. It goes out of scope before the rebuild below moves them.
            std::unordered_set<std::string_view> seen;
            seen.reserve(entries.size());
            for (const auto& entry : entries)
                if (!seen.insert(entry.key).second) {
                    duplicates = true;
                    break;
                }
        }
        if (!duplicates)
            return;
        std::vector<PlistNodeEntry> unique;
        std::unordered_map<std::string, std::size_t> places;
        for (auto& entry : entries) {
            // Maps each key to its index in unique, taken before the entry is appended. For a = 1;
            // b = 2; a = 3; the second a finds index 0 and replaces that value, leaving a = 3, b =
            // 2. The map holds its own copy of the key, as the entry is moved from next.
            auto [it, inserted] = places.try_emplace(entry.key, unique.size());
            if (inserted)
                unique.push_back(std::move(entry));
            else
                unique[it->second].value = std::move(entry.value);
        }
        entries = std::move(unique);
    }
};

} // namespace

// The parser lives just for this call, and the nodes it returns own their strings and bytes, so
// the text may be released afterwards.
PlistNode OldStylePlist::parse(std::string_view text) { return Parser(text).document(); }

} // namespace qm
