#pragma once

#include "Platform/Core/Error.hpp"

#include <filesystem>
#include <optional>
#include <vector>

// File-system steps shared by the store's operations.
namespace qm::StoreFiles {

/// The folder's direct entries (hidden ones too) in the file system's order; empty when it can't be listed.
std::vector<std::filesystem::path> list(const std::filesystem::path& folder);
/// Something (a link included) exists at the path.
bool exists(const std::filesystem::path& path);
/// A regular file, not a link to one.
bool isRegularFile(const std::filesystem::path& path);
/// A folder, not a link to one.
bool isFolder(const std::filesystem::path& path);
/// Makes the folder and missing parents. Throws FileError.
void createFolders(const std::filesystem::path& folder);
/// Copies a regular file; an existing target is an error. Throws FileError.
void copyFile(const std::filesystem::path& from, const std::filesystem::path& to);
/// The bytes of a regular file (never through a link); none otherwise or when it can't be read.
std::optional<Bytes> readRegularFile(const std::filesystem::path& file);
/// Removes a path and everything in it; failures ignored.
void removeAll(const std::filesystem::path& path) noexcept;

} // namespace qm::StoreFiles
