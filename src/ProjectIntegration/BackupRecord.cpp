/*
 * Turns a backup record into the text of its manifest and back. manifestText builds the JSON by
 * hand, so key order, spacing and escaped slashes stay fixed, and passes each string through
 * quoted. fromManifest goes the other way and throws JsonError at the first field of the wrong
 * shape. It checks shape only: whether the id and the file names may be used is decided by
 * BackupManager before it lists the record.
 */
#include "ProjectIntegration/BackupRecord.hpp"

#include "Platform/Json/Json.hpp"

namespace qm {
namespace {

/// A JSON string with every "/" escaped, as the manifest format has it.
std::string quoted(const std::string& text) {
    // Bytes that aren't valid UTF-8 come out as the replacement character. With the library's
    // default handler, a path or reason holding such bytes would make dump throw.
    const std::string dumped = json::Json(text).dump(-1, ' ', false, json::Json::error_handler_t::replace);
    std::string out;
    out.reserve(dumped.size());
    for (char c : dumped) {
        // The dump leaves "/" bare, so nothing is escaped twice: "/a/b" becomes "\/a\/b".
        if (c == '/')
            out += "\\/";
        else
            out += c;
    }
    return out;
}

} // namespace

std::string BackupRecord::manifestText() const {
    std::string out = "{\n";
    out += "  \"createdAt\" : " + quoted(time::iso8601Seconds(createdAt)) + ",\n";
    if (entries.empty()) {
        out += "  \"entries\" : [],\n";
    } else {
        out += "  \"entries\" : [\n";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& entry = entries[i];
            out += "    {\n";
            // A file the change created gets no key at all, which fromManifest reads back as an
            // absent copy name.
            if (entry.backupFilename)
                out += "      \"backupFilename\" : " + quoted(*entry.backupFilename) + ",\n";
            out += "      \"originalPath\" : " + quoted(entry.originalPath) + "\n";
            out += i + 1 < entries.size() ? "    },\n" : "    }\n";
        }
        out += "  ],\n";
    }
    out += "  \"id\" : " + quoted(id) + ",\n";
    out += "  \"reason\" : " + quoted(reason) + "\n";
    out += "}";
    return out;
}

BackupRecord BackupRecord::fromManifest(std::string_view text) {
    const json::Json root = json::parse(text);
    json::Reader reader(root);
    BackupRecord record;
    record.id = reader.required<std::string>("id");
    record.reason = reader.required<std::string>("reason");
    const auto createdAt = reader.required<std::string>("createdAt");
    // Written in whole seconds; anything else was not written by us.
    if (createdAt.find('.') != std::string::npos)
        throw JsonError("createdAt: not a date in whole seconds");
    try {
        record.createdAt = time::parseIso8601(createdAt);
    } catch (const TimeError& e) {
        throw JsonError(std::string("createdAt: ") + e.what());
    }
    const auto entries = reader.required<json::Json>("entries");
    if (!entries.is_array())
        json::typeMismatch("array", entries);
    for (const auto& item : entries) {
        json::Reader entryReader(item);
        record.entries.push_back(
            {entryReader.required<std::string>("originalPath"), entryReader.optional<std::string>("backupFilename")});
    }
    return record;
}

} // namespace qm
