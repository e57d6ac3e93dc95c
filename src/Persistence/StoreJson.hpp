#pragma once

#include "Persistence/Migrations.hpp"
#include "Persistence/PersistenceError.hpp"
#include "Platform/Json/Json.hpp"

#include <filesystem>
#include <string>

namespace qm::StoreJson {

/// Makes the file's parent folder (and missing parents) and writes the text atomically. Throws FileError.
void writeText(const std::filesystem::path& file, const std::string& text);
/// The file's text after the schema check (Migrations::migrate). Throws FileError or PersistenceError.
std::string readMigrated(const std::filesystem::path& file);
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
    const auto checked = readMigrated(file);
    try {
        return json::decode<T>(json::parse(checked));
    } catch (const std::exception&) {
        rethrowUnreadable(file);
    }
}

} // namespace qm::StoreJson
