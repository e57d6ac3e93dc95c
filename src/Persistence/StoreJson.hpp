#pragma once

#include "Persistence/Migrations.hpp"
#include "Persistence/PersistenceError.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Json/Json.hpp"

#include <filesystem>
#include <string>

namespace qm::StoreJson {

/// Makes the file's parent folder (and missing parents) and writes the text atomically. Throws FileError.
void writeText(const std::filesystem::path& file, const std::string& text);
/// The stored form: pretty-printed, keys sorted, "/" bare, dates ISO 8601 with milliseconds in UTC.
std::string text(const json::Json& value);
[[noreturn]] void rethrowUnreadable(const std::filesystem::path& file);

/// Writes a record in the stored form, atomically, making missing folders. Throws FileError.
template <class T> void writeJSON(const T& value, const std::filesystem::path& file) {
    writeText(file, text(json::encode(value)));
}

/// Reads, checks and decodes one stored record. Throws FileError (can't read), PersistenceError::newerSchema
/// or PersistenceError::unreadable (damage, with the decoder's description).
template <class T> T readJSON(const std::filesystem::path& file) {
    // Parsed once: the schema check works on the parsed value that is then decoded.
    const auto bytes = files::read(file);
    json::Json value;
    try {
        value = json::parse(bytes);
    } catch (const std::exception&) {
        rethrowUnreadable(file);
    }
    Migrations::migrateValue(value, file.filename().string());
    try {
        return json::decode<T>(value);
    } catch (const std::exception&) {
        rethrowUnreadable(file);
    }
}

} // namespace qm::StoreJson
