#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace qm {

/// The bounded search behind Bookmark::resolve: looks for the file with a given device and inode near the
/// place it used to be. Starts at the nearest existing folder above the old path and climbs at most
/// `ancestorLevels` folders, scanning each down to `depth` levels (breadth-first, nearest first), skipping the
/// subtree already scanned, never following symbolic links or leaving the file's device, and stopping after
/// `maxEntries` directory entries in all. Folders it can't read are skipped.
struct BookmarkSearch {
    std::size_t ancestorLevels = 3;
    std::size_t depth = 3;
    std::size_t maxEntries = 20000;

    std::optional<std::filesystem::path> find(const std::filesystem::path& oldPath, std::uint64_t device,
                                              std::uint64_t inode) const;
};

} // namespace qm
