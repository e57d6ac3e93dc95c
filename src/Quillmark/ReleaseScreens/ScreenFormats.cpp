/*
 * Writes timestamps, shares and file sizes as text for the release screens. The absolute date
 * styles share one path: format() asks formatter() for a cached ICU object and falls back to ISO
 * 8601 when there is none. Relative dates pick their unit here, leave the wording to ICU and fall
 * back to the abbreviated date. The only state kept is the formatter cache, which each thread has
 * to itself.
 */
#include "Quillmark/ReleaseScreens/ScreenFormats.hpp"

#include "Platform/Text/ByteCountFormatter.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <tuple>

namespace qm::screens {

namespace {

icu::Locale localeOf(const DateContext& context) {
    return context.locale.empty() ? icu::Locale::getDefault() : icu::Locale(context.locale.c_str());
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

enum class Style { abbreviatedDate, abbreviatedDateShortTime, longDateShortTime, shortTime };

/// A formatter per style, locale and time zone, made once per thread: making one loads ICU's data.
icu::DateFormat* formatter(Style style, const DateContext& context) {
    using Key = std::tuple<Style, std::string, std::string>;
    thread_local std::map<Key, std::unique_ptr<icu::DateFormat>> made;
    // The slot is a reference into the map, so filling it below fills the cache. An empty locale
    // or time zone is part of the key as it stands, so such a formatter keeps the default it was
    // made with even if the process's default changes later. A failed creation leaves the slot
    // null and is tried again on the next call.
    auto& slot = made[Key{style, context.locale, context.timeZone}];
    if (!slot) {
        const icu::Locale locale = localeOf(context);
        switch (style) {
        case Style::abbreviatedDate:
            slot.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
            break;
        case Style::abbreviatedDateShortTime:
            slot.reset(
                icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
            break;
        case Style::longDateShortTime:
            slot.reset(
                icu::DateFormat::createDateTimeInstance(icu::DateFormat::kLong, icu::DateFormat::kShort, locale));
            break;
        case Style::shortTime:
            slot.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
            break;
        }
        // adoptTimeZone() takes ownership of the new zone, so it must not be deleted here. With no
        // zone named, the formatter keeps ICU's default.
        if (slot && !context.timeZone.empty())
            slot->adoptTimeZone(icu::TimeZone::createTimeZone(context.timeZone.c_str()));
    }
    return slot.get();
}

std::string format(Style style, Timestamp date, const DateContext& context) {
    icu::DateFormat* f = formatter(style, context);
    if (f == nullptr)
        return time::iso8601Seconds(date);
    icu::UnicodeString out;
    // UDate is milliseconds since 1970 as a double, so this cast is right only while Timestamp
    // counts milliseconds.
    f->format(static_cast<UDate>(date.time_since_epoch().count()), out);
    return utf8(out);
}

} // namespace

std::string abbreviatedDate(Timestamp date, const DateContext& context) {
    return format(Style::abbreviatedDate, date, context);
}

std::string abbreviatedDateShortTime(Timestamp date, const DateContext& context) {
    return format(Style::abbreviatedDateShortTime, date, context);
}

std::string longDateShortTime(Timestamp date, const DateContext& context) {
    return format(Style::longDateShortTime, date, context);
}

std::string shortTime(Timestamp date, const DateContext& context) {
    return format(Style::shortTime, date, context);
}

std::string relativeDate(Timestamp date, Timestamp now, const DateContext& context) {
    // The largest unit of which at least one whole has passed, counted towards zero.
    const double seconds = std::chrono::duration<double>(date - now).count();
    const double magnitude = std::abs(seconds);
    struct Unit {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    // Must run from largest to smallest, since the first unit that fits wins. Ten days ago is
    // -864000 seconds: too short for a month, but over a week's 604800, so trunc(-1.43) gives -1
    // week. A month is a twelfth of the 365.2425-day year.
    constexpr Unit units[] = {
        {365.2425 * 86400, UDAT_REL_UNIT_YEAR},
        {30.436875 * 86400, UDAT_REL_UNIT_MONTH},
        {7 * 86400, UDAT_REL_UNIT_WEEK},
        {86400, UDAT_REL_UNIT_DAY},
        {3600, UDAT_REL_UNIT_HOUR},
        {60, UDAT_REL_UNIT_MINUTE},
    };
    // Used when less than a minute separates the two times and no unit below fits.
    double count = std::trunc(seconds);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const Unit& candidate : units) {
        if (magnitude >= candidate.seconds) {
            count = std::trunc(seconds / candidate.seconds);
            unit = candidate.unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(localeOf(context), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE,
                                             status);
    icu::UnicodeString out;
    // trunc(-0.4) is negative zero, which equals 0, so the comparison swaps it for a plain 0.0 and
    // no minus sign reaches ICU.
    formatter.format(count == 0 ? 0.0 : count, unit, out, status);
    // ICU calls do nothing once the status holds a failure, so this one check covers the
    // constructor as well.
    if (U_FAILURE(status))
        return abbreviatedDate(date, context);
    return utf8(out);
}

std::int64_t roundHalfAwayFromZero(double value) {
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    // The limit sits just under 2^63, about 9.223e18. Converting a double outside the integer's
    // range is undefined behaviour, so values from here on give the largest integer instead.
    if (rounded >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

std::string percentText(double fraction) {
    // The fraction is not clamped, and rounding can reach the top early: 0.996 gives 99.6 and then
    // "100%".
    return std::to_string(roundHalfAwayFromZero(fraction * 100)) + "%";
}

std::string byteCount(std::int64_t bytes) {
    return ByteCountFormatter::fileStyle(bytes);
}

} // namespace qm::screens
