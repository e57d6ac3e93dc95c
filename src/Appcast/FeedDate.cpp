/*
 * Converts between Timestamp and one fixed 31-character date form by character position, without a
 * formatter. Reading checks the separators first, then turns each field into a number, checks the
 * ranges and the calendar, and last applies the zone offset. Writing goes the other way, putting
 * digits into a template whose zone is always +0000. Both return nothing for what they don't take,
 * so the caller can turn to another reader or writer.
 */
#include "Appcast/FeedDate.hpp"

#include <array>
#include <chrono>

namespace qm::FeedDate {
namespace {

using namespace std::chrono;

// Sunday comes first because c_encoding() counts from Sunday as 0; the index is compared with it
// when reading and looked up by it when writing.
constexpr std::array<std::string_view, 7> weekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

/// The number written by `count` ASCII digits at `at`; -1 when any is no digit.
int digits(std::string_view text, std::size_t at, std::size_t count) {
    // There is no bounds check here: the caller must know that `at + count` lies within the text,
    // as parseCommon does once it has checked the size.
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

template <std::size_t N> int indexOf(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name)
            return static_cast<int>(i);
    return -1;
}

} // namespace

std::optional<Timestamp> parseCommon(std::string_view text) {
    // "Tue, 05 Mar 2024 09:00:00 +0000": 31 characters at fixed places.
    if (text.size() != 31 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
        text[19] != ':' || text[22] != ':' || text[25] != ' ' || (text[26] != '+' && text[26] != '-'))
        return std::nullopt;
    const int weekday = indexOf(weekdays, text.substr(0, 3));
    const int month = indexOf(months, text.substr(8, 3));
    const int day = digits(text, 5, 2), year = digits(text, 12, 4);
    const int hour = digits(text, 17, 2), minute = digits(text, 20, 2), second = digits(text, 23, 2);
    const int offsetHours = digits(text, 27, 2), offsetMinutes = digits(text, 29, 2);
    // A field with a non-digit arrives as -1 and falls to the lower bounds here. The day has no
    // upper bound yet, because that depends on the month: 30 Feb passes this test and is refused
    // by date.ok() below.
    if (weekday < 0 || month < 0 || day < 1 || year < 1583 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59)
        return std::nullopt;
    // The name index counts from 0 and the calendar from 1, so "Mar" at index 2 becomes month 3.
    const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month + 1)),
                              std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok())
        return std::nullopt;
    const sys_days days(date);
    if (std::chrono::weekday(days).c_encoding() != static_cast<unsigned>(weekday))
        return std::nullopt;
    const auto offset = hours(offsetHours) + minutes(offsetMinutes);
    const auto local = days + hours(hour) + minutes(minute) + seconds(second);
    // The offset says how far local time is ahead of UTC, so a plus is subtracted: 09:00:00 +0200
    // is 07:00:00 UTC.
    return Timestamp(
        duration_cast<milliseconds>((text[26] == '+' ? local - offset : local + offset).time_since_epoch()));
}

std::optional<std::string> formatCommon(Timestamp date) {
    // Rounding down, not toward zero, keeps the time of day from going negative before 1970: one
    // millisecond before the epoch gives 31 Dec 1969, 23:59:59.
    const auto days = floor<std::chrono::days>(date);
    const year_month_day ymd(days);
    const int year = static_cast<int>(ymd.year());
    if (year < 1583 || year > 9999)
        return std::nullopt;
    const hh_mm_ss time(floor<seconds>(date - days));
    // Written digit by digit: a formatted print costs more than the rest of an item's line.
    std::string text = std::string(weekdays[std::chrono::weekday(days).c_encoding()]) + ", 00 " +
                       std::string(months[static_cast<unsigned>(ymd.month()) - 1]) + " 0000 00:00:00 +0000";
    // Fills the field from its last digit to its first, so a short value keeps its leading zeros:
    // 5 in width 2 becomes "05".
    const auto put = [&text](std::size_t at, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    };
    put(5, static_cast<int>(static_cast<unsigned>(ymd.day())), 2);
    put(12, year, 4);
    put(17, static_cast<int>(time.hours().count()), 2);
    put(20, static_cast<int>(time.minutes().count()), 2);
    put(23, static_cast<int>(time.seconds().count()), 2);
    return text;
}

} // namespace qm::FeedDate
