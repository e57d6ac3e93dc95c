// The hand-written feed date form against ICU's formatter with the same pattern: same text out, same date in,
// and every text it doesn't take left to ICU.
#include "Appcast/FeedDate.hpp"
#include "Appcast/DatePattern.hpp"

#include <gtest/gtest.h>

#include <random>

namespace qm {
namespace {

TEST(FeedDate, WritesAndReadsExactlyAsTheIcuPattern) {
    const DatePattern icu("EEE, dd MMM yyyy HH:mm:ss Z");
    std::mt19937_64 random(20);
    // From 1583-01-01 (the first whole Gregorian year) to 9999-12-31, at whole seconds, with offsets east and west of UTC.
    std::uniform_int_distribution<std::int64_t> seconds(-12212553600, 253402300799);
    std::uniform_int_distribution<int> offsetMinutes(-23 * 60 - 59, 23 * 60 + 59);
    for (int i = 0; i < 5000; ++i) {
        const Timestamp date{std::chrono::seconds(seconds(random))};
        const auto text = FeedDate::formatCommon(date);
        ASSERT_TRUE(text) << date.time_since_epoch().count();
        ASSERT_EQ(*text, icu.format(date));
        ASSERT_EQ(FeedDate::parseCommon(*text), icu.parseWhole(*text)) << *text;

        const int offset = offsetMinutes(random);
        char zone[8];
        std::snprintf(zone, sizeof zone, "%c%02d%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                      std::abs(offset) % 60);
        const std::string shifted = text->substr(0, 26) + zone;
        const auto mine = FeedDate::parseCommon(shifted);
        ASSERT_TRUE(mine) << shifted;
        ASSERT_EQ(mine, icu.parseWhole(shifted)) << shifted;
    }
}

TEST(FeedDate, LeavesEveryOtherTextToIcu) {
    for (const char* text : {
             "Wed, 05 Mar 2024 09:00:00 +0000", // Tuesday in fact
             "Tue, 5 Mar 2024 09:00:00 +0000",
             "tue, 05 mar 2024 09:00:00 +0000",
             "Tue, 05 Mar 2024 24:00:00 +0000",
             "Tue, 05 Mar 2024 09:60:00 +0000",
             "Tue, 05 Mar 2024 09:00:60 +0000",
             "Fri, 30 Feb 2024 09:00:00 +0000",
             "Tue, 05 Mar 2024 09:00:00 GMT",
             "Tue, 05 Mar 2024 09:00:00 +00:00",
             "Tue, 05 Mar 1582 09:00:00 +0000",
             "Tue, 05 Mar 2024 09:00:00 +2400",
             "Tue, 05 Mar 2024 09:00:00 +0060",
             " Tue, 05 Mar 2024 09:00:00 +000",
             "Tue, 05 Mar 2024 09:00:00 +0000 ",
             "Tue, 0x Mar 2024 09:00:00 +0000",
             "",
         })
        EXPECT_EQ(FeedDate::parseCommon(text), std::nullopt) << text;
    EXPECT_EQ(FeedDate::formatCommon(Timestamp(std::chrono::seconds(253402300800))), std::nullopt); // year 10000
    EXPECT_EQ(FeedDate::formatCommon(Timestamp(std::chrono::seconds(-12212553601))), std::nullopt); // year 1582
}

} // namespace
} // namespace qm
