/*
 * Builds the two errors for a stored record that can't be used: one written under a newer schema,
 * and one that is damaged or can't be read. Both keep the file name and their specific cause
 * beside the finished sentence, so callers can branch on the kind without parsing text.
 */
#include "Persistence/PersistenceError.hpp"

#include "Platform/Text/Sentence.hpp"

#include <utility>

namespace qm {

PersistenceError::PersistenceError(Kind kind, std::string message, std::string file, std::int64_t version,
                                   std::string reason)
    : Error(std::move(message)), kind_(kind), file_(std::move(file)), version_(version), reason_(std::move(reason)) {}

PersistenceError PersistenceError::newerSchema(std::string file, std::int64_t version) {
    std::string message =
        text::sentence("{} was written by a newer Quillmark (schema {}). Update Quillmark to read it.", file, version);
    return PersistenceError(Kind::newerSchema, std::move(message), std::move(file), version, {});
}

PersistenceError PersistenceError::unreadable(std::string file, std::string reason) {
    // Composed first because file and reason are moved from in the return; the version is 0 since
    // no schema number applies here.
    std::string message = text::sentence("{} couldn't be read: ", file) + reason;
    return PersistenceError(Kind::unreadable, std::move(message), std::move(file), 0, std::move(reason));
}

} // namespace qm
