#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Reading a user's project files as text for the planners.
namespace qm::projectfile {

/// Something (a file, a folder, a link) stands at the path.
bool exists(const std::filesystem::path& path);
/// The file's text when it can be read and is valid UTF-8 without NUL bytes; none otherwise.
std::optional<std::string> readText(const std::filesystem::path& path);
/// Valid UTF-8 without NUL bytes (UTF-16 text always holds NULs or invalid bytes).
bool isUTF8Text(std::string_view text);

} // namespace qm::projectfile
