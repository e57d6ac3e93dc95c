#pragma once

#include "Platform/Time/Timestamp.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// Where staged files may live, and the folders of staged feed updates. Names and stored paths are outside input
/// (a project name, a track name, a release record from an imported history), so every folder built here stays
/// inside its base folder, and a stored folder is trusted only inside the places Quillmark stages into.
namespace StagingFolders {

/// The time in a feed update folder's name: "yyyy-MM-dd HH.mm.ss" in the current time zone.
std::string timestampText(Timestamp time);

/// "<track name> feed update <time>", or "Feed update <time>" for a feed without a name, as one folder name.
std::string feedUpdateFolderName(const std::optional<std::string>& feedName, Timestamp time);

/// base/<app folder>/<feed update folder>: two levels below `base`, whatever the names hold.
std::filesystem::path feedUpdateFolder(const std::filesystem::path& base, std::string_view projectName,
                                       const std::optional<std::string>& feedName, Timestamp time);

/// The stored staging folder when it lies inside the releases root or the project's own release folder override;
/// none for a folder stored anywhere else, or none stored.
std::optional<std::filesystem::path> trustedStagedFolder(const std::optional<std::string>& stagedFolder,
                                                         const std::filesystem::path& releasesRoot,
                                                         const std::optional<std::string>& releaseFolderOverride);

/// Whether the text names one file inside a folder: not empty, not "." or "..", without "/" or NUL.
bool isFileName(std::string_view name);

/// The staged feed's file when it is one file directly inside a trusted staging folder (as above); none otherwise.
std::optional<std::filesystem::path> trustedStagedFile(const std::string& stagedFolder, const std::string& file,
                                                       const std::filesystem::path& releasesRoot,
                                                       const std::optional<std::string>& releaseFolderOverride);

} // namespace StagingFolders
} // namespace qm
