#pragma once

#include "Platform/Core/Error.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace qm {

/// Where a bookmarked file or folder was found, and whether its bookmark should be made again.
struct ResolvedBookmark {
    std::filesystem::path path;
    /// The file is no longer the one at the bookmarked path (moved, or the path now holds another file).
    bool isStale = false;
    bool operator==(const ResolvedBookmark&) const = default;
};

/// Finds a file or folder again after it was moved or renamed: its path plus the device and inode it had.
///
/// Best effort only. Resolving tries the path first; when that no longer holds the same file it searches a
/// bounded neighbourhood of the old place (see BookmarkSearch) for the same device and inode. A file moved far
/// away, to another file system, or copied and deleted instead of moved is not found; a folder replaced by a
/// fresh copy (a new clone, say) resolves to the path, reported stale. Symbolic links are never followed while
/// searching, and the path itself is compared as written. The file system may give a deleted file's inode to a
/// new file, so a bookmark of a deleted file can, rarely, lead to an unrelated file near the old place: callers
/// check that what they found is what they expect (a project is re-inspected before use).
struct Bookmark {
    std::filesystem::path path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const Bookmark&) const = default;

    /// A bookmark of what is at `path` now (the link itself for a symbolic link); none when nothing is there or
    /// it can't be read. `path` is made absolute first.
    static std::optional<Bookmark> make(const std::filesystem::path& path);

    /// The opaque bytes kept in a record (small UTF-8 JSON).
    Bytes data() const;
    /// Reads bytes written by data(); none for anything else.
    static std::optional<Bookmark> fromData(const Bytes& data);

    /// Finds the file again: at its path when that still is the same file, else by a bounded search near the old
    /// place (stale), else at its path when something else now stands there (stale). None when neither works.
    std::optional<ResolvedBookmark> resolve() const;
};

} // namespace qm
