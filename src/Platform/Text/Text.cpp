/*
 * Answers questions about characters in UTF-8 text and cuts it at their borders. Work on grapheme
 * clusters, general categories or non-ASCII case goes through UTF-16 and back, with offsets in
 * UTF-16 units in between; the other functions stay on the bytes where they can. The grapheme
 * functions share one ICU iterator per thread, which each call sets on its own text, so a walk
 * must be finished before another starts on that thread.
 */
#include "Platform/Text/Text.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace qm::text {

namespace {

icu::UnicodeString toUnicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

/// A grapheme-cluster iterator set on `u`. Made once per thread: creating one loads ICU's rules.
icu::BreakIterator& graphemes(const icu::UnicodeString& u) {
    // The initializer runs at a thread's first call; if it throws, the next call tries again. The
    // root locale keeps the breaks independent of the user's settings.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !it)
            throw std::runtime_error("ICU character breaking is unavailable.");
        return it;
    }();
    // Puts the iterator at the start and refers to `u` without copying it, so `u` must stay alive
    // and unchanged during the walk.
    iterator->setText(u);
    return *iterator;
}

} // namespace

bool isValidUtf8(std::string_view s) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto length = static_cast<std::int64_t>(s.size());
    std::int64_t i = 0;
    while (i < length) {
        // Runs of ASCII, most of any text, are passed eight bytes at a time.
        while (length - i >= 8) {
            std::uint64_t word = 0;
            // memcpy reads the word at any alignment.
            std::memcpy(&word, bytes + i, sizeof word);
            // A set high bit in one of the eight bytes means something other than ASCII. The
            // decoder below then takes one code point, and the outer loop tries whole words again.
            if ((word & 0x8080808080808080u) != 0)
                break;
            i += 8;
        }
        if (i >= length)
            break;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT gives a negative value for a stray, overlong, surrogate or cut-off sequence.
        if (c < 0)
            return false;
    }
    return true;
}

std::size_t characterCount(std::string_view s) {
    const icu::UnicodeString u = toUnicode(s);
    icu::BreakIterator& it = graphemes(u);
    std::size_t count = 0;
    // The iterator starts at 0 and each next() returns the end of one cluster, so counting the
    // returns counts the clusters: "e" with U+0301 after it gives 1, empty text 0.
    for (std::int32_t b = it.next(); b != icu::BreakIterator::DONE; b = it.next())
        ++count;
    return count;
}

bool hasControlCharacter(std::string_view s) {
    const icu::UnicodeString u = toUnicode(s);
    // Steps by code point so that a surrogate pair is judged as one character.
    for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        const auto type = u_charType(u.char32At(i));
        // Format characters include the zero-width joiner U+200D, so an emoji sequence built with
        // it also returns true.
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR)
            return true;
    }
    return false;
}

std::string_view withoutFullStop(std::string_view message) {
    // "Done." becomes "Done", while "Wait..." ends in two stops and is kept.
    if (message.ends_with('.') && !message.ends_with(".."))
        message.remove_suffix(1);
    return message;
}

std::string trimmed(std::string_view s) {
    // Valid UTF-8 is trimmed where it is, code point by code point; the round trip through UTF-16 below
    // changes nothing else in it, and costs more than most of what calls this.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto length = static_cast<std::int64_t>(s.size());
    // The check is a precondition for the UNSAFE macros below, which don't test for bounds or
    // broken sequences.
    if (isValidUtf8(s)) {
        std::int64_t first = 0;
        while (first < length) {
            std::int64_t next = first;
            UChar32 c = 0;
            U8_NEXT_UNSAFE(bytes, next, c);
            if (!u_isUWhiteSpace(c))
                break;
            first = next;
        }
        std::int64_t last = length;
        // Stops at `first`, so text that is all white space gives an empty string.
        while (last > first) {
            std::int64_t previous = last;
            UChar32 c = 0;
            U8_PREV_UNSAFE(bytes, previous, c);
            if (!u_isUWhiteSpace(c))
                break;
            last = previous;
        }
        return std::string(s.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first)));
    }
    // Reached only with ill-formed input, whose bad bytes come back as U+FFFD.
    const icu::UnicodeString u = toUnicode(s);
    std::int32_t begin = 0;
    std::int32_t end = u.length();
    while (begin < end && u_isUWhiteSpace(u.char32At(begin)))
        begin = u.moveIndex32(begin, 1);
    while (end > begin) {
        const std::int32_t last = u.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(u.char32At(last)))
            break;
        end = last;
    }
    return toUtf8(icu::UnicodeString(u, begin, end - begin));
}

std::string lowercased(std::string_view s) {
    // In the root locale's full mapping ASCII maps only its capitals, one to one.
    if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    // Full mapping can change the length, so it can't be done in place: U+0130 becomes "i" and
    // U+0307, three bytes for two.
    icu::UnicodeString u = toUnicode(s);
    u.toLower(icu::Locale::getRoot());
    return toUtf8(u);
}

std::vector<std::string> characters(std::string_view s) {
    const icu::UnicodeString u = toUnicode(s);
    icu::BreakIterator& it = graphemes(u);
    std::vector<std::string> out;
    std::int32_t start = 0;
    for (std::int32_t b = it.next(); b != icu::BreakIterator::DONE; b = it.next()) {
        // Each piece runs from the previous boundary to this one: "a\r\nb" has boundaries 1, 3 and
        // 4 and gives "a", "\r\n", "b".
        out.push_back(toUtf8(icu::UnicodeString(u, start, b - start)));
        start = b;
    }
    return out;
}

std::string prefixCharacters(std::string_view s, std::size_t count) {
    const icu::UnicodeString u = toUnicode(s);
    icu::BreakIterator& it = graphemes(u);
    std::int32_t end = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const std::int32_t b = it.next();
        // DONE is -1, so it must not reach `end`; text shorter than `count` characters comes back
        // whole.
        if (b == icu::BreakIterator::DONE)
            break;
        end = b;
    }
    return toUtf8(icu::UnicodeString(u, 0, end));
}

std::vector<std::string_view> nonEmptyParts(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t end = s.find(separator, start);
        if (end == std::string_view::npos)
            end = s.size();
        // For "a//b/" the second search finds its separator right at `start`, so no part is added
        // there; the result is "a" and "b".
        if (end > start)
            parts.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::optional<std::int64_t> decimalInteger(std::string_view s) {
    const bool hasSign = !s.empty() && (s.front() == '+' || s.front() == '-');
    const std::string_view digits = hasSign ? s.substr(1) : s;
    // Checked before parsing because from_chars would stop quietly at the first other character.
    // It also turns down a second sign, as in "+-5".
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // from_chars takes a leading minus but no plus. `s` can't be empty here, since it has at least
    // one digit.
    if (s.front() == '+')
        s.remove_prefix(1);
    // Read with its minus sign so that the most negative value still fits.
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
    // Overflow ends here: "9223372036854775808" gives none, while the same digits with a minus
    // sign are read.
    if (error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

} // namespace qm::text
