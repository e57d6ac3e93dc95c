/*
 * Works out the version to suggest for the next release. suggestion() tries its sources in turn,
 * using bump() for a purely numeric version and numericPrefix() for one with other text after the
 * number. bump() splits the version into integers, changes them by the kind of step and joins them
 * again, giving up rather than suggesting a wrong number.
 */
#include "ReleaseCore/Records/VersionSuggester.hpp"

#include "Platform/Text/Regex.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

namespace qm {

std::string_view title(VersionBump bump) {
    switch (bump) {
    case VersionBump::bugFix:
        return "Bug fix";
    case VersionBump::newFeatures:
        return "New features";
    case VersionBump::major:
        return "Major";
    }
    return {};
}

namespace VersionSuggester {

namespace {

// The pattern is built on the first call and shared by later ones.
const Regex& numericVersion() {
    static const Regex regex(R"(^[0-9]+(\.[0-9]+)*$)");
    return regex;
}

const Regex& numericStart() {
    static const Regex regex(R"(^[0-9]+(\.[0-9]+)*)");
    return regex;
}

// Every group of a numeric version as an integer; none when one is too large to read.
std::optional<std::vector<std::int64_t>> groups(std::string_view version) {
    // Walks from dot to dot: "1.10" gives 1, then 10. Leading zeros are lost on the way, so a
    // bug-fix bump turns "1.05" into "1.6".
    std::vector<std::int64_t> values;
    std::size_t start = 0;
    while (true) {
        const auto dot = version.find('.', start);
        const auto group = version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(group.data(), group.data() + group.size(), value);
        // from_chars reports overflow and an empty group as errors but stops quietly at a
        // character that is no digit, so the end is checked as well.
        if (error != std::errc() || end != group.data() + group.size())
            return std::nullopt;
        values.push_back(value);
        if (dot == std::string_view::npos)
            return values;
        start = dot + 1;
    }
}

bool raise(std::int64_t& value) {
    // Raising the largest value would overflow a signed integer, which is undefined behaviour, so
    // the caller is told to give up.
    if (value == std::numeric_limits<std::int64_t>::max())
        return false;
    ++value;
    return true;
}

std::string_view trimmedBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // Some character is known not to be blank here, so the search from the end finds one too.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

bool isNumeric(std::string_view version) {
    return numericVersion().matchesWhole(version);
}

std::optional<std::string> bump(std::string_view version, VersionBump kind) {
    if (!isNumeric(version))
        return std::nullopt;
    // A group that can't be read would silently drop out and shift the others: no suggestion instead.
    auto values = groups(version);
    if (!values)
        return std::nullopt;
    switch (kind) {
    case VersionBump::bugFix:
        // The last group is raised, however many there are: "2.1" gives "2.2" and "2" gives "3".
        if (!raise(values->back()))
            return std::nullopt;
        break;
    case VersionBump::newFeatures:
        // A single group has no second one to raise, so "2" becomes "2.1". Otherwise the number of
        // groups is kept and those after the second restart at zero: "2.1.3" gives "2.2.0".
        if (values->size() == 1) {
            *values = {values->front(), 1};
        } else {
            if (!raise((*values)[1]))
                return std::nullopt;
            for (std::size_t i = 2; i < values->size(); ++i)
                (*values)[i] = 0;
        }
        break;
    case VersionBump::major:
        // The groups after the first are zeroed, not dropped: "2.1.3" gives "3.0.0".
        if (!raise(values->front()))
            return std::nullopt;
        for (std::size_t i = 1; i < values->size(); ++i)
            (*values)[i] = 0;
        break;
    }
    std::string text;
    for (std::size_t i = 0; i < values->size(); ++i) {
        if (i > 0)
            text += '.';
        text += std::to_string((*values)[i]);
    }
    return text;
}

std::optional<std::string> numericPrefix(std::string_view version) {
    // The match starts at the first character, so "v2.1" has no prefix.
    const auto match = numericStart().matchPrefix(version);
    if (!match)
        return std::nullopt;
    return std::string(version.substr(match->begin, match->end - match->begin));
}

std::string suggestion(const std::optional<std::string>& lastReleased,
                       const std::optional<std::string>& projectVersion) {
    if (lastReleased) {
        if (auto next = bump(*lastReleased, VersionBump::bugFix))
            return *next;
        // The prefix is not raised: after "2.1b3" the suggestion is "2.1", the version that the
        // text was added to.
        if (auto prefix = numericPrefix(*lastReleased))
            return *prefix;
    }
    if (projectVersion) {
        // Blanks go first because the prefix must start with a digit; " 1.2" would otherwise fall
        // through to "1.0". The project's version is suggested as it stands, without a bump.
        if (auto prefix = numericPrefix(trimmedBlanks(*projectVersion)))
            return *prefix;
    }
    return "1.0";
}

} // namespace VersionSuggester
} // namespace qm
