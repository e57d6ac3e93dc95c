#pragma once

#include "Platform/Time/Timestamp.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// A date pattern in the notation of Unicode Technical Standard #35, read and written in the
/// locale en_US_POSIX and the time zone UTC (ICU underneath). Not thread-safe: keep one per thread.
class DatePattern final {
public:
    /// Throws Error when ICU refuses the pattern.
    explicit DatePattern(std::string_view pattern);
    ~DatePattern();
    DatePattern(const DatePattern&) = delete;
    DatePattern& operator=(const DatePattern&) = delete;

    std::string format(Timestamp date) const;
    /// The date when the pattern reads the whole text, strictly (no lenient guessing); nothing otherwise.
    std::optional<Timestamp> parseWhole(std::string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qm
