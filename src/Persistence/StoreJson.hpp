#pragma once

#include "Persistence/Migrations.hpp"
#include "Persistence/PersistenceError.hpp"
#include "Persistence/StoreFiles.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Json/Json.hpp"

#include <cerrno>
#include <filesystem>
#include <optional>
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

/// Checks and decodes the text of one stored record, parsed once: the schema check works on the parsed value
/// that is then decoded. Throws PersistenceError::newerSchema or PersistenceError::unreadable (damage, with the
/// decoder's description).
template <class T> T decodeJSON(const std::filesystem::path& file, const std::string& bytes) {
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

/// Reads, checks and decodes one stored record. Throws FileError (can't read) and what decodeJSON throws.
template <class T> T readJSON(const std::filesystem::path& file) {
    return decodeJSON<T>(file, files::read(file));
}

/// The same for a record that may be missing: nothing when no file (not even a broken link) has its name.
/// One open and no other look at the file, which counts when a store of thousands of records is loaded.
template <class T> std::optional<T> readJSONIfPresent(const std::filesystem::path& file) {
    auto bytes = files::readIfPresent(file);
    if (!bytes) {
        if (errno == ENOENT && !StoreFiles::exists(file))
            return std::nullopt;
        bytes = files::read(file); // throws the error that stopped it
    }
    return decodeJSON<T>(file, *bytes);
}

} // namespace qm::StoreJson
