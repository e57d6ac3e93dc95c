/*
 * Turns a message with its metadata into a redacted record and hands it to two outputs, the system
 * log and the log file. The level methods all lead to log, which redacts first, so both outputs
 * share the same redacted message. Exceptions end inside log, which lets components call it from
 * places that must not throw.
 */
#include "Diagnostics/DiagnosticLog.hpp"

#include "Diagnostics/DiagnosticFile.hpp"
#include "Diagnostics/DiagnosticRecord.hpp"
#include "Diagnostics/Redactor.hpp"
#include "Platform/SystemLog/SystemLog.hpp"

#include <chrono>

namespace qm {
namespace {

SystemLog::Type systemLogType(DiagnosticLog::Level level) {
    switch (level) {
    case DiagnosticLog::Level::debug:
        return SystemLog::Type::debug;
    case DiagnosticLog::Level::info:
        return SystemLog::Type::info;
    case DiagnosticLog::Level::notice:
        return SystemLog::Type::notice;
    case DiagnosticLog::Level::error:
        return SystemLog::Type::error;
    }
    // Reached only by a value outside the four levels; without a default case, the compiler can
    // warn when a new level isn't mapped.
    return SystemLog::Type::notice;
}

} // namespace

DiagnosticLog::DiagnosticLog(std::string category)
    : DiagnosticLog(std::move(category), SystemLog::standard(), DiagnosticFile::shared()) {}

// Held as pointers rather than references, so a logger stays assignable as well as copyable;
// copies share the same two outputs.
DiagnosticLog::DiagnosticLog(std::string category, SystemLog& systemLog, DiagnosticFile& file)
    : category_(std::move(category)), systemLog_(&systemLog), file_(&file) {}

void DiagnosticLog::debug(std::string_view message, const Metadata& metadata) const noexcept {
    log(Level::debug, message, metadata);
}
void DiagnosticLog::info(std::string_view message, const Metadata& metadata) const noexcept {
    log(Level::info, message, metadata);
}
void DiagnosticLog::notice(std::string_view message, const Metadata& metadata) const noexcept {
    log(Level::notice, message, metadata);
}
void DiagnosticLog::error(std::string_view message, const Metadata& metadata) const noexcept {
    log(Level::error, message, metadata);
}

void DiagnosticLog::log(Level level, std::string_view message, const Metadata& metadata) const noexcept {
    try {
        DiagnosticRecord record;
        record.level = level;
        record.category = category_;
        record.message = Redactor::redact(message);
        for (const auto& [key, value] : metadata)
            record.metadata.emplace(key, Redactor::redact(value));

        // The system log gets the message only, never the metadata; it is written before and apart from the
        // file, so a failing file never loses it.
        try {
            auto type = systemLogType(level);
            if (systemLog_->isEnabled(type))
                systemLog_->write(type, category_, record.message);
        } catch (...) {
        }

        // Taken before append gets the file's lock, so lines from two threads can stand slightly
        // out of date order.
        record.date = time::toTimestamp(std::chrono::system_clock::now());
        file_->append(record);
    } catch (...) {
    }
}

} // namespace qm
