#pragma once

#include "Platform/Time/Timestamp.hpp"

#include <cstdint>
#include <string>

// How the release screens write dates, durations, sizes and shares, in the user's locale and time zone (ICU).
namespace qm::screens {

/// The locale and time zone dates are written in. Empty texts mean the process's own (ICU's defaults, from the
/// environment); tests name both.
struct DateContext {
    std::string locale;
    std::string timeZone;
};

/// The date in the abbreviated style without a time ("Jan 5, 2025" in English).
std::string abbreviatedDate(Timestamp date, const DateContext& context = {});
/// The long date style and the short time style ("January 5, 2025 at 3:04 PM" in English).
std::string longDateShortTime(Timestamp date, const DateContext& context = {});
/// The abbreviated date style and the short time style ("Jan 5, 2025, 3:04 PM" in English).
std::string abbreviatedDateShortTime(Timestamp date, const DateContext& context = {});
/// The short time style without a date ("3:04 PM" in English).
std::string shortTime(Timestamp date, const DateContext& context = {});
/// The date relative to now with named presentation and wide units ("yesterday", "3 weeks ago", "now").
std::string relativeDate(Timestamp date, Timestamp now, const DateContext& context = {});

/// Rounds halves away from zero (0.5 → 1, −0.5 → −1), within the range of 64-bit integers.
std::int64_t roundHalfAwayFromZero(double value);
/// A fraction as a whole percentage followed by "%" (0.125 → "13%").
std::string percentText(double fraction);
/// A file size in decimal units, as file browsers write it ("Zero KB", "12.3 MB").
std::string byteCount(std::int64_t bytes);

} // namespace qm::screens
