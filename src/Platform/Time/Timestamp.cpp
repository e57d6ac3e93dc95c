/*
 * Converts between millisecond timestamps, Unix seconds and ISO 8601 text. Writing goes through
 * one formatter that splits a time into a calendar day and the time within that day. Reading goes
 * through a strict left-to-right parser whose small helpers share one position and move it only
 * when they succeed. The parser reports failure as an empty optional, which the public function
 * turns into a TimeError.
 */
#include "Platform/Time/Timestamp.hpp"

#include <cmath>
#include <cstdio>
#include <optional>

namespace qm::time {

using namespace std::chrono;

Timestamp toTimestamp(system_clock::time_point t) {
    // Rounds towards the past, also before 1970: 0.4 ms before the epoch becomes -1 ms, where a
    // plain cast would give 0.
    return floor<milliseconds>(t);
}

Timestamp fromUnixSeconds(double seconds) {
    constexpr double earliest = -62167219200.0; // 0000-01-01T00:00:00Z
    constexpr double latest = 253402300799.999; // 9999-12-31T23:59:59.999Z
    // Also keeps NaN and huge values away from llround, whose result would be undefined.
    if (!(seconds >= earliest && seconds <= latest))
        throw TimeError("The date " + std::to_string(seconds) + " seconds after 1970 is out of range.");
    // Rounded, not truncated: 1.001 * 1000 is 1000.999… in binary.
    return Timestamp(milliseconds(std::llround(seconds * 1000.0)));
}

double unixSeconds(Timestamp t) {
    return static_cast<double>(t.time_since_epoch().count()) / 1000.0;
}

namespace {

std::string format(Timestamp t, bool withMilliseconds) {
    // Rounding down keeps the time of day from going negative: 1 ms before the epoch falls on
    // 1969-12-31, with 23:59:59.999 left over.
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    char buffer[48];
    if (withMilliseconds) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                      static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                      static_cast<int>(hms.seconds().count()), static_cast<int>(hms.subseconds().count()));
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                      static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                      static_cast<int>(hms.seconds().count()));
    }
    return buffer;
}

/// Reads exactly `count` ASCII digits at `pos`, advancing it.
std::optional<int> digits(std::string_view s, std::size_t& pos, std::size_t count) {
    // Tested before any character is read, so text that ends early gives none instead of reading
    // past its end.
    if (pos + count > s.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // Moved only once every digit has been accepted; after a failure the position is unchanged.
    pos += count;
    return value;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c)
        return false;
    ++pos;
    return true;
}

std::optional<Timestamp> read(std::string_view s) {
    std::size_t pos = 0;
    const auto y = digits(s, pos, 4);
    if (!y || !expect(s, pos, '-'))
        return std::nullopt;
    const auto mo = digits(s, pos, 2);
    if (!mo || !expect(s, pos, '-'))
        return std::nullopt;
    const auto d = digits(s, pos, 2);
    if (!d || !expect(s, pos, 'T'))
        return std::nullopt;
    const auto h = digits(s, pos, 2);
    if (!h || !expect(s, pos, ':'))
        return std::nullopt;
    const auto mi = digits(s, pos, 2);
    if (!mi || !expect(s, pos, ':'))
        return std::nullopt;
    const auto sec = digits(s, pos, 2);
    if (!sec)
        return std::nullopt;

    // ok() knows month lengths and leap years, so 2023-02-29 is refused. Seconds stop at 59, which
    // also refuses a leap second written as 60.
    const year_month_day ymd{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
    if (!ymd.ok() || *h > 23 || *mi > 59 || *sec > 59)
        return std::nullopt;

    // The fraction is scaled to three digits: ".5" reads 5 and is padded to 500, while ".1239"
    // gives 123. A "." without digits is refused.
    int millis = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        std::size_t count = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // Digits past the millisecond are dropped: stored dates keep milliseconds only.
            if (count < 3)
                millis = millis * 10 + (s[pos] - '0');
            ++count;
            ++pos;
        }
        if (count == 0)
            return std::nullopt;
        for (std::size_t i = count; i < 3; ++i)
            millis *= 10;
    }

    int offsetMinutes = 0;
    // Nothing to do in this branch: expect() has already consumed the "Z" and the offset stays 0.
    if (expect(s, pos, 'Z')) {
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        const int sign = s[pos] == '-' ? -1 : 1;
        ++pos;
        const auto oh = digits(s, pos, 2);
        if (!oh)
            return std::nullopt;
        if (pos < s.size() && s[pos] == ':')
            ++pos;
        const auto om = digits(s, pos, 2);
        if (!om || *oh > 23 || *om > 59)
            return std::nullopt;
        // The sign covers hours and minutes together: "-05:30" gives -(5 * 60 + 30) = -330.
        offsetMinutes = sign * (*oh * 60 + *om);
    } else {
        return std::nullopt;
    }
    // Text left over after the zone makes the whole date invalid.
    if (pos != s.size())
        return std::nullopt;

    // The fields are local to the written zone, so the offset is subtracted to reach UTC: 12:30 at
    // "+02:00" is 12:30 less 120 minutes, 10:30 UTC.
    const auto local = sys_days(ymd) + hours(*h) + minutes(*mi) + seconds(*sec) + milliseconds(millis);
    return Timestamp(local - minutes(offsetMinutes));
}

} // namespace

std::string iso8601(Timestamp t) {
    return format(t, true);
}

std::string iso8601Seconds(Timestamp t) {
    return format(floor<seconds>(t), false);
}

Timestamp parseIso8601(std::string_view text) {
    if (auto t = read(text))
        return *t;
    throw TimeError("Not an ISO 8601 date: " + std::string(text));
}

} // namespace qm::time
