#include "ReleaseCore/Records/SparkleVersionComparator.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace qm::SparkleVersionComparator {

namespace {

// Declared so that a smaller kind ranks older: string < separator < number.
enum class Kind { string, separator, number };

struct Part {
    Kind kind;
    icu::UnicodeString text;
};

Kind classify(const icu::UnicodeString& character) {
    if (character.length() == 1) {
        const UChar c = character.charAt(0);
        if (c >= u'0' && c <= u'9')
            return Kind::number;
        if (c == u'.')
            return Kind::separator;
    }
    if (character == icu::UnicodeString(u"\r\n"))
        return Kind::separator;
    if (character.countChar32() == 1 && u_hasBinaryProperty(character.char32At(0), UCHAR_WHITE_SPACE))
        return Kind::separator;
    return Kind::string;
}

std::vector<Part> split(std::string_view version) {
    const auto text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(version.data(), static_cast<int32_t>(version.size())));
    // One iterator per thread: building one is costly, and histories compare many versions.
    thread_local std::unique_ptr<icu::BreakIterator> characters = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> iterator(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(iterator) : nullptr;
    }();
    std::vector<Part> parts;
    if (!characters)
        return parts;
    characters->setText(text);
    for (int32_t start = characters->first(), end = characters->next(); end != icu::BreakIterator::DONE;
         start = end, end = characters->next()) {
        const icu::UnicodeString character(text, start, end - start);
        const Kind kind = classify(character);
        if (kind != Kind::separator && !parts.empty() && parts.back().kind == kind)
            parts.back().text.append(character);
        else
            parts.push_back({kind, character});
    }
    return parts;
}

// ASCII digits only; a value beyond the signed 64-bit range counts as 0.
std::int64_t numberValue(const icu::UnicodeString& digits) {
    std::int64_t value = 0;
    for (int32_t i = 0; i < digits.length(); ++i) {
        const int digit = digits.charAt(i) - u'0';
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

int compareStrings(const icu::UnicodeString& a, const icu::UnicodeString& b) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return a.compareCodePointOrder(b) < 0 ? -1 : (a == b ? 0 : 1);
    const auto na = nfc->normalize(a, status);
    const auto nb = nfc->normalize(b, status);
    const auto order = na.compareCodePointOrder(nb);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int comparePart(const Part& a, const Part& b) {
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    switch (a.kind) {
    case Kind::separator:
        return 0;
    case Kind::string:
        return compareStrings(a.text, b.text);
    case Kind::number: {
        const auto x = numberValue(a.text);
        const auto y = numberValue(b.text);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    }
    return 0;
}

/// ASCII without a carriage return: every byte is a character of its own, already in normal form, so the
/// parts are runs of bytes and strings compare byte by byte. What builds and versions almost always are.
bool isPlainAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r')
            return false;
    return true;
}

Kind asciiKind(char c) {
    if (c >= '0' && c <= '9')
        return Kind::number;
    // The ASCII white space (tab, line feed, vertical tab, form feed, space) separates, as a dot does.
    if (c == '.' || c == ' ' || (c >= '\t' && c <= '\f'))
        return Kind::separator;
    return Kind::string;
}

struct AsciiPart {
    Kind kind;
    std::string_view text;
};

/// The part of `text` that starts at `at`, which it moves past it; none at the end.
std::optional<AsciiPart> nextAsciiPart(std::string_view text, std::size_t& at) {
    if (at >= text.size())
        return std::nullopt;
    const std::size_t begin = at;
    const Kind kind = asciiKind(text[at++]);
    if (kind != Kind::separator)
        while (at < text.size() && asciiKind(text[at]) == kind)
            ++at;
    return AsciiPart{kind, text.substr(begin, at - begin)};
}

std::int64_t asciiNumberValue(std::string_view digits) {
    std::int64_t value = 0;
    for (const char c : digits) {
        const int digit = c - '0';
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

int compareAscii(std::string_view first, std::string_view second) {
    std::size_t i = 0, j = 0;
    for (;;) {
        const auto a = nextAsciiPart(first, i);
        const auto b = nextAsciiPart(second, j);
        if (!a && !b)
            return 0;
        if (!b)
            return a->kind == Kind::string ? -1 : 1;
        if (!a)
            return b->kind == Kind::string ? 1 : -1;
        if (a->kind != b->kind)
            return a->kind < b->kind ? -1 : 1;
        if (a->kind == Kind::string) {
            const int order = a->text.compare(b->text);
            if (order != 0)
                return order < 0 ? -1 : 1;
        } else if (a->kind == Kind::number) {
            const auto x = asciiNumberValue(a->text);
            const auto y = asciiNumberValue(b->text);
            if (x != y)
                return x < y ? -1 : 1;
        }
    }
}

} // namespace

int compare(std::string_view first, std::string_view second) {
    if (isPlainAscii(first) && isPlainAscii(second))
        return compareAscii(first, second);
    const auto a = split(first);
    const auto b = split(second);
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (const int order = comparePart(a[i], b[i]); order != 0)
            return order;
    if (a.size() == b.size())
        return 0;
    // A further string part ("b1" in 1.0b1) makes a version older; a further number or separator, newer.
    if (a.size() > b.size())
        return a[n].kind == Kind::string ? -1 : 1;
    return b[n].kind == Kind::string ? 1 : -1;
}

} // namespace qm::SparkleVersionComparator
