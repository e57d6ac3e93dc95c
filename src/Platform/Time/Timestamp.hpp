#pragma once

#include "Platform/Core/Error.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace qm {

/// A point in time on the system clock, kept at millisecond precision so a record equals its stored copy.
using Timestamp = std::chrono::sys_time<std::chrono::milliseconds>;

class TimeError final : public Error {
public:
    using Error::Error;
};

namespace time {

/// Truncates any system-clock time to a Timestamp.
Timestamp toTimestamp(std::chrono::system_clock::time_point t);

/// Seconds since 1970 as a Timestamp (fractions kept to the millisecond).
/// Throws TimeError outside the years 0000 to 9999, the dates ISO 8601 text can hold.
Timestamp fromUnixSeconds(double seconds);
double unixSeconds(Timestamp t);

/// "YYYY-MM-DDThh:mm:ss.sssZ" in UTC, the form of stored records.
std::string iso8601(Timestamp t);
/// "YYYY-MM-DDThh:mm:ssZ" in UTC, the form of log lines.
std::string iso8601Seconds(Timestamp t);
/// Reads either form above, and a zone offset ("+02:00", "+0200") in place of "Z".
/// Throws TimeError "Not an ISO 8601 date: <text>".
Timestamp parseIso8601(std::string_view text);

} // namespace time
} // namespace qm
