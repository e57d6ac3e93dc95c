#pragma once

#include "Diagnostics/DiagnosticLog.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Time/Timestamp.hpp"

#include <array>
#include <map>
#include <string>

namespace qm {

/// One line of the log file.
struct DiagnosticRecord {
    Timestamp date;
    DiagnosticLog::Level level = DiagnosticLog::Level::info;
    std::string category;
    std::string message;                         ///< already redacted
    std::map<std::string, std::string> metadata; ///< values already redacted; may be empty

    friend bool operator==(const DiagnosticRecord&, const DiagnosticRecord&) = default;
};

namespace json {

template <> struct EnumTraits<DiagnosticLog::Level> {
    static constexpr std::array<std::pair<DiagnosticLog::Level, std::string_view>, 4> cases{{
        {DiagnosticLog::Level::debug, "debug"},
        {DiagnosticLog::Level::info, "info"},
        {DiagnosticLog::Level::notice, "notice"},
        {DiagnosticLog::Level::error, "error"},
    }};
};

/// All five keys are required; the date is written with whole seconds, read with or without fractions.
template <> struct Codec<DiagnosticRecord> {
    static Json encode(const DiagnosticRecord& record);
    static DiagnosticRecord decode(const Json& json);
};

} // namespace json
} // namespace qm
