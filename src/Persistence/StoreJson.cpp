/*
 * Writes the store's records as text and turns decoding failures into errors that name the file.
 */
#include "Persistence/StoreJson.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Text/Sentence.hpp"

#include <system_error>

namespace qm::StoreJson {

void writeText(const std::filesystem::path& file, const std::string& text) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        throw FileError(text::sentence("Couldn't create the folder {}: ", file.parent_path().string()) +
                        error.message());
    files::writeAtomically(file, text);
}

std::string text(const json::Json& value) {
    return json::pretty(value);
}

void rethrowUnreadable(const std::filesystem::path& file) {
    try {
        // Rethrows the exception being handled, so this may be called only from inside a catch
        // block; with none active, the program terminates. A PersistenceError passes unchanged,
        // which keeps newerSchema distinct from damage.
        throw;
    } catch (const PersistenceError&) {
        throw;
    } catch (const std::exception& e) {
        throw PersistenceError::unreadable(file.filename().string(), e.what());
    }
}

} // namespace qm::StoreJson
