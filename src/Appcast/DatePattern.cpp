/*
 * Keeps one ICU SimpleDateFormat behind a private struct, so code that includes the header needs
 * no ICU headers. The constructor sets the formatter up once, and both writing and reading then go
 * through that same object, which is why an instance can't be shared between threads.
 */
#include "Appcast/DatePattern.hpp"

#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>

namespace qm {

struct DatePattern::Impl {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

DatePattern::DatePattern(std::string_view pattern) : impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
        icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) {
        throw Error("The date pattern " + std::string(pattern) + " can't be used: " + u_errorName(status));
    }
    // The formatter takes ownership of the raw time zone pointer, so nothing here deletes it.
    format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    format->setLenient(false);
    impl_->format = std::move(format);
}

DatePattern::~DatePattern() = default;

std::string DatePattern::format(Timestamp date) const {
    icu::UnicodeString text;
    impl_->format->format(static_cast<UDate>(date.time_since_epoch().count()), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<Timestamp> DatePattern::parseWhole(std::string_view text) const {
    const icu::UnicodeString subject =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::ParsePosition position(0);
    const UDate date = impl_->format->parse(subject, position);
    // ICU stops at the first character it can't use and reports success, so the end position must
    // be compared too: "yyyy" on "2024 x" stops before the end and gives nothing.
    if (position.getErrorIndex() >= 0 || position.getIndex() != subject.length() || !std::isfinite(date)) {
        return std::nullopt;
    }
    return Timestamp(std::chrono::milliseconds(static_cast<std::int64_t>(std::floor(date))));
}

} // namespace qm
