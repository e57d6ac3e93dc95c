#pragma once

#include "Platform/Core/Error.hpp"

#include <cstdint>
#include <string>

namespace qm {

/// A stored record the store refuses to read.
class PersistenceError final : public Error {
public:
    enum class Kind { newerSchema, unreadable };

    /// "<file> was written by a newer Quillmark (schema <version>). Update Quillmark to read it."
    static PersistenceError newerSchema(std::string file, std::int64_t version);
    /// "<file> couldn't be read: <reason>"
    static PersistenceError unreadable(std::string file, std::string reason);

    Kind kind() const { return kind_; }
    /// The file's last path component, such as "project.json".
    const std::string& file() const { return file_; }
    /// The schema version found (newerSchema).
    std::int64_t version() const { return version_; }
    /// The decoder's description of the damage (unreadable).
    const std::string& reason() const { return reason_; }

    friend bool operator==(const PersistenceError& a, const PersistenceError& b) {
        return a.kind_ == b.kind_ && a.file_ == b.file_ && a.version_ == b.version_ && a.reason_ == b.reason_;
    }

private:
    PersistenceError(Kind kind, std::string message, std::string file, std::int64_t version, std::string reason);

    Kind kind_;
    std::string file_;
    std::int64_t version_ = 0;
    std::string reason_;
};

} // namespace qm
