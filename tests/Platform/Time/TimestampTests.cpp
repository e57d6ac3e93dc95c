/*
 * Checks the conversions between Timestamp, ISO 8601 text and Unix seconds. A Timestamp counts in
 * milliseconds, so writing, reading and converting all have to agree on how finer or missing
 * fractions are handled. Text that can't be read and seconds outside the years 0000 to 9999 end in
 * TimeError.
 */
#include "Platform/Time/Timestamp.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace qm {
namespace {

using namespace std::chrono;

// 2024-02-29T13:45:07.089Z
const Timestamp leapDay = Timestamp(sys_days(2024y / February / 29) + 13h + 45min + 7s + 89ms);

TEST(Timestamp, WritesRecordAndLogForms) {
    EXPECT_EQ(time::iso8601(leapDay), "2024-02-29T13:45:07.089Z");
    EXPECT_EQ(time::iso8601Seconds(leapDay), "2024-02-29T13:45:07Z");
    EXPECT_EQ(time::iso8601(Timestamp{}), "1970-01-01T00:00:00.000Z");
    // Before 1970 the seconds must still be floored, not truncated toward zero.
    EXPECT_EQ(time::iso8601Seconds(Timestamp(-1ms)), "1969-12-31T23:59:59Z");
    // One millisecond before the epoch is second -1 plus 999 ms, so the fraction is written as
    // .999, not as a negative number.
    EXPECT_EQ(time::iso8601(Timestamp(-1ms)), "1969-12-31T23:59:59.999Z");
}

TEST(Timestamp, ReadsEveryAcceptedForm) {
    struct Case {
        const char* text;
        Timestamp expected;
    };
    // The same moment without its 89 ms, for the forms that carry no fraction.
    const Timestamp whole = floor<seconds>(leapDay);
    // An offset is subtracted to reach UTC: 08:15:07-05:30 is 13:45:07, and 00:15:07+10:30 on 1
    // March falls back to 13:45:07 on 29 February. The fraction ".08" means 80 ms, not 8.
    const Case cases[] = {
        {"2024-02-29T13:45:07.089Z", leapDay},     {"2024-02-29T13:45:07Z", whole},
        {"2024-02-29T13:45:07.0891234Z", leapDay}, // digits past the millisecond dropped
        {"2024-02-29T13:45:07.08Z", whole + 80ms}, {"2024-02-29T15:45:07.089+02:00", leapDay},
        {"2024-02-29T15:45:07.089+0200", leapDay}, {"2024-02-29T08:15:07-05:30", whole},
        {"2024-03-01T00:15:07+10:30", whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(time::parseIso8601(c.text), c.expected);
    }
}

TEST(Timestamp, RecordFormRoundTrips) {
    // toTimestamp cuts the current time to milliseconds first, so the three decimals of the text
    // can hold it exactly.
    for (auto t : {leapDay, Timestamp{}, Timestamp(-1ms), time::toTimestamp(system_clock::now())})
        EXPECT_EQ(time::parseIso8601(time::iso8601(t)), t);
}

TEST(Timestamp, RefusesUnreadableText) {
    const char* cases[] = {
        "",
        "2024-02-29",
        "2024-02-29 13:45:07Z",
        "2024-02-29T13:45:07",  // no zone
        "2023-02-29T13:45:07Z", // not a leap year
        "2024-13-01T00:00:00Z",
        "2024-01-01T24:00:00Z",
        "2024-01-01T00:60:00Z",
        "2024-01-01T00:00:60Z",
        "2024-01-01T00:00:00.Z", // dot without digits
        "2024-01-01T00:00:00Zjunk",
        "2024-01-01T00:00:00+2",
        "2024-01-01T00:00:00+25:00",
        " 2024-01-01T00:00:00Z",
        "+024-01-01T00:00:00Z",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        try {
            time::parseIso8601(text);
            // Unlike FAIL, this doesn't leave the function, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const TimeError& e) {
            EXPECT_EQ(e.message(), std::string("Not an ISO 8601 date: ") + text);
        }
    }
}

TEST(Timestamp, UnixSecondsKeepMilliseconds) {
    // 1.001 has no exact double, and times 1000 it may land just under 1001, so the conversion has
    // to round. toTimestamp below cuts instead: 1999 µs become 1 ms.
    EXPECT_EQ(time::fromUnixSeconds(1.001), Timestamp(1001ms));
    EXPECT_EQ(time::fromUnixSeconds(-0.5), Timestamp(-500ms));
    EXPECT_DOUBLE_EQ(time::unixSeconds(Timestamp(1500ms)), 1.5);
    EXPECT_EQ(time::toTimestamp(system_clock::time_point(1999us)), Timestamp(1ms));
    EXPECT_EQ(time::iso8601(time::fromUnixSeconds(253402300799.999)), "9999-12-31T23:59:59.999Z");
    EXPECT_EQ(time::iso8601(time::fromUnixSeconds(-62167219200.0)), "0000-01-01T00:00:00.000Z");
    // 253402300800 is the first second of the year 10000, one millisecond after the last value
    // accepted above.
    for (double bad : {1e300, -1e300, std::nan(""), HUGE_VAL, 253402300800.0})
        EXPECT_THROW(time::fromUnixSeconds(bad), TimeError) << bad;
}

} // namespace
} // namespace qm
