#pragma once

#include "Platform/Core/Error.hpp"

#include <filesystem>

namespace qm {

class TrashError final : public Error {
public:
    using Error::Error;
};

namespace trash {

/// Moves a file or folder to the user's Trash (freedesktop Trash through GIO), where it can be restored.
/// A link is moved itself, never what it points to. Throws TrashError.
void moveToTrash(const std::filesystem::path& item);

} // namespace trash
} // namespace qm
