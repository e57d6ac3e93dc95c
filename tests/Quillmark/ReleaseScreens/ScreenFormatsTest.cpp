/*
 * Checks the text formatting the release screens share: dates, relative dates, percentages and
 * byte sizes. Locale, time zone and the current time are passed in, so the expected texts don't
 * depend on the machine.
 */
#include "Quillmark/ReleaseScreens/ScreenFormats.hpp"

#include "Quillmark/ReleaseScreens/ScreenFixtures.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace qm::screens {
namespace {

using namespace std::chrono_literals;

using testing::english;

// Shortens the tests' fixed UTC times.
Timestamp at(const char* iso) {
    return time::parseIso8601(iso);
}

TEST(ScreenFormatsTest, DatesInTheUsersStyles) {
    const Timestamp date = at("2025-01-05T15:04:09.000Z");
    EXPECT_EQ(abbreviatedDate(date, english), "Jan 5, 2025");
    // ICU writes a narrow no-break space before the day period, as the system does.
    EXPECT_EQ(longDateShortTime(date, english), "January 5, 2025 at 3:04\u202FPM");
    EXPECT_EQ(shortTime(date, english), "3:04\u202FPM");
    EXPECT_EQ(abbreviatedDateShortTime(date, english), "Jan 5, 2025, 3:04\u202FPM");
    // Tokyo is nine hours ahead: 15:04 UTC is already 00:04 on January 6 there.
    EXPECT_EQ(abbreviatedDate(date, DateContext{"en_US", "Asia/Tokyo"}), "Jan 6, 2025");
    EXPECT_EQ(abbreviatedDate(date, DateContext{"de_DE", "UTC"}), "05.01.2025");
}

TEST(ScreenFormatsTest, RelativeDatesNameTheLargestWholeUnit) {
    const Timestamp now = at("2025-03-20T12:00:00.000Z");
    // Units are cut off, not rounded: 90 seconds give 1 minute and 65 days give 2 months. A single
    // day, week or year gets a word such as "yesterday".
    const std::vector<std::pair<std::chrono::milliseconds, std::string>> cases{
        {0ms, "now"},
        {-30s, "30 seconds ago"},
        {-90s, "1 minute ago"},
        {-3h, "3 hours ago"},
        {-std::chrono::hours(24), "yesterday"},
        {-std::chrono::hours(24 * 3), "3 days ago"},
        {-std::chrono::hours(24 * 8), "last week"},
        {-std::chrono::hours(24 * 21), "3 weeks ago"},
        {-std::chrono::hours(24 * 65), "2 months ago"},
        {-std::chrono::hours(24 * 400), "last year"},
        {std::chrono::hours(24), "tomorrow"},
        {2h, "in 2 hours"},
    };
    for (const auto& [offset, text] : cases)
        EXPECT_EQ(relativeDate(now + offset, now, english), text) << offset.count();
}

TEST(ScreenFormatsTest, RoundingPercentagesAndSizes) {
    // Halves round up, so 12.5 becomes 13% and 99.5 becomes 100%.
    const std::vector<std::pair<double, std::string>> percents{{0.125, "13%"}, {0.005, "1%"}, {0.995, "100%"},
                                                               {0.5, "50%"},   {0, "0%"},     {1, "100%"}};
    for (const auto& [fraction, text] : percents)
        EXPECT_EQ(percentText(fraction), text) << fraction;
    EXPECT_EQ(roundHalfAwayFromZero(-0.5), -1);
    EXPECT_EQ(roundHalfAwayFromZero(59.4), 59);
    // Too large for 64 bits, so the result stops at the maximum instead of overflowing.
    EXPECT_EQ(roundHalfAwayFromZero(1e300), INT64_MAX);
    // Units are powers of 1000. Kilobytes show no decimals, megabytes one and gigabytes two.
    const std::vector<std::pair<std::int64_t, std::string>> sizes{
        {0, "Zero KB"}, {1, "1 byte"}, {12'345, "12 KB"}, {12'300'000, "12.3 MB"}, {2'345'678'901, "2.35 GB"}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(byteCount(bytes), text) << bytes;
}

} // namespace
} // namespace qm::screens
