#include "ReleaseCore/Records/BuildNumber.hpp"

#include "Platform/Text/Regex.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <limits>

namespace qm::BuildNumber {

namespace {

const Regex& pattern() {
    static const Regex regex(Constants::buildNumberPattern);
    return regex;
}

std::string join(const std::vector<std::int64_t>& groups) {
    std::string text;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i > 0)
            text += '.';
        text += std::to_string(groups[i]);
    }
    return text;
}

// The leading run of characters with a numeric value (any script), as a signed 64-bit integer;
// none when the run is empty or is not plain ASCII decimal digits that fit.
std::optional<std::int64_t> leadingNumber(std::string_view text) {
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    std::string run;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(text.data(), offset, length, c);
        if (c < 0 || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_NONE)
            break;
        run.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
    if (run.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), value);
    if (error != std::errc() || end != run.data() + run.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::string> highest(const std::vector<std::string>& builds) {
    if (builds.empty())
        return std::nullopt;
    const std::string* kept = &builds.front();
    for (const auto& build : builds)
        if (SparkleVersionComparator::compare(*kept, build) == -1)
            kept = &build;
    return *kept;
}

bool isValid(std::string_view build) {
    return pattern().matchesWhole(build);
}

std::optional<std::vector<std::int64_t>> components(std::string_view build) {
    if (!isValid(build))
        return std::nullopt;
    std::vector<std::int64_t> groups;
    std::size_t start = 0;
    while (start <= build.size()) {
        const auto dot = build.find('.', start);
        const auto group = build.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        std::int64_t value = 0;
        std::from_chars(group.data(), group.data() + group.size(), value); // at most nine digits: always fits
        groups.push_back(value);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return groups;
}

int compareComponents(const std::vector<std::int64_t>& first, const std::vector<std::int64_t>& second) {
    const std::size_t count = std::max(first.size(), second.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t a = i < first.size() ? first[i] : 0;
        const std::int64_t b = i < second.size() ? second[i] : 0;
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

std::optional<std::string> next(const std::vector<std::string>& after) {
    const auto top = highest(after);
    if (!top)
        return "1";
    std::string suggestion;
    if (auto groups = components(*top)) {
        groups->back() += 1; // a group holds at most nine digits, so this cannot overflow
        suggestion = join(*groups);
    } else if (const auto number = leadingNumber(*top)) {
        // Unsigned, so the largest signed value still gets its successor instead of overflowing.
        suggestion = std::to_string(static_cast<std::uint64_t>(*number) + 1);
    } else {
        return "1";
    }
    // A suggestion the build check would refuse is no suggestion.
    if (!isValid(suggestion))
        return std::nullopt;
    return suggestion;
}

} // namespace qm::BuildNumber
