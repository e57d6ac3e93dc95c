#pragma once

#include "Platform/Json/Json.hpp"

#include <filesystem>
#include <optional>

namespace qm::json {

/// A file meant to hold one JSON object, as read.
struct ObjectFile {
    /// None when the file is absent or holds no JSON object.
    std::optional<Json> object;
    /// The file is there but holds malformed JSON or another JSON type, so a writer can keep it aside.
    bool unreadable = false;

    friend bool operator==(const ObjectFile&, const ObjectFile&) = default;
};

ObjectFile readObjectFile(const std::filesystem::path& file);

} // namespace qm::json
