/*
 * Converts a log record to the JSON object that makes up one log line, and back, using the same
 * five keys both ways.
 */
#include "Diagnostics/DiagnosticRecord.hpp"

namespace qm::json {

Json Codec<DiagnosticRecord>::encode(const DiagnosticRecord& record) {
    // Starting from an object makes empty metadata "{}" rather than null, which suits the map that
    // decode requires.
    Json metadata = Json::object();
    for (const auto& [key, value] : record.metadata)
        metadata[key] = value;
    return Writer()
        .set("category", record.category)
        .set("date", time::iso8601Seconds(record.date))
        .set("level", record.level)
        .set("message", record.message)
        .set("metadata", metadata)
        .take();
}

DiagnosticRecord Codec<DiagnosticRecord>::decode(const Json& json) {
    Reader reader(json);
    // The values are matched to the fields by position, so this order must follow the struct's
    // declaration.
    return DiagnosticRecord{
        reader.required<Timestamp>("date"),
        reader.required<DiagnosticLog::Level>("level"),
        reader.required<std::string>("category"),
        reader.required<std::string>("message"),
        reader.required<std::map<std::string, std::string>>("metadata"),
    };
}

} // namespace qm::json
