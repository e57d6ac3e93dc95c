#pragma once

#include "Platform/Time/Timestamp.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qm::FeedDate {

// The feed's usual date form, "EEE, dd MMM yyyy HH:mm:ss Z" in en_US_POSIX ("Tue, 05 Mar 2024 09:00:00 +0000"),
// read and written by hand: an ICU formatter costs more than the rest of an item. Only texts whose every field
// is in range and whose weekday fits the date are taken here; anything else is left to the ICU patterns,
// which give the same answer for what is taken here. Years before 1583 are left to ICU, whose calendar is
// Julian before the Gregorian reform.

/// The date of a text in exactly that form; none for any other text.
std::optional<Timestamp> parseCommon(std::string_view text);
/// The text of a date in UTC in that form; none for years outside 1583 to 9999.
std::optional<std::string> formatCommon(Timestamp date);

} // namespace qm::FeedDate
