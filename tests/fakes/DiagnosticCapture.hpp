#pragma once

// For tests that read back what a DiagnosticLog wrote: a system log that keeps nothing, so only the log file
// holds the lines, and the records of that file.
#include "Diagnostics/DiagnosticFile.hpp"
#include "Diagnostics/DiagnosticRecord.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/SystemLog/SystemLog.hpp"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace qm::fakes {

class SilentSystemLog final : public SystemLog {
public:
    bool isEnabled(Type) const override { return false; }
    void write(Type, std::string_view, std::string_view) override {}
};

/// The records of the log file in `logsFolder` (the folder a DiagnosticFile was configured with), oldest first;
/// none before anything was written.
inline std::vector<DiagnosticRecord> diagnosticRecords(const std::filesystem::path& logsFolder) {
    std::vector<DiagnosticRecord> out;
    std::istringstream lines(files::readIfPresent(logsFolder / DiagnosticFile::fileName).value_or(""));
    for (std::string line; std::getline(lines, line);)
        out.push_back(json::decode<DiagnosticRecord>(json::parse(line)));
    return out;
}

} // namespace qm::fakes
