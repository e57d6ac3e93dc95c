#pragma once

#include "ReleaseCore/Records/ArchiveFormat.hpp"
#include "ReleaseCore/Records/Track.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// Names of what a release produces on disk, and of files named after an app. Pure; touches no file.
namespace ReleaseNaming {

/// The file-safe form of a name: spaces become "-", other non-ASCII and ASCII punctuation except "._-"
/// dropped, hyphen runs folded, "-" and "." trimmed from the ends, at most 64 characters. May be empty.
std::string sanitize(std::string_view name);
/// The text percent-encoded as one URL path segment ("/" encoded too).
std::string urlComponent(std::string_view text);
/// sanitize(name), or "App" when that is empty.
std::string archiveName(std::string_view name);
/// "<archive name>-<sanitized version or 0>.<zip|dmg>".
std::string versionedFilename(std::string_view name, std::string_view version, ArchiveFormat format);
/// A track's part of its "latest" archive name: its sanitized lower-cased name, or "track" when that is empty.
std::string trackSlug(std::string_view trackName);
/// "<archive name>-[<track slug>-]latest.<zip|dmg>".
std::string latestFilename(std::string_view name, ArchiveFormat format, const std::optional<Track>& track);
/// "<name> <version> (<build>)" with "/", ":" and NUL replaced by "-" and direction controls left out; also the
/// Xcode archive's name.
std::string releaseFolderName(std::string_view name, std::string_view version, std::string_view build);
/// One folder name made from a name: "/", ":" and NUL replaced by "-", direction controls left out, or "App" when
/// that would be empty, "." or "..". It always names exactly one folder inside its parent.
std::string folderComponent(std::string_view name);
/// One file name made from a name and its ending (" Update Key Backup.txt"): in the name, "/", the characters
/// other file systems refuse (\ : * ? " < > |) and control characters become "-", direction controls go (one would
/// turn the ending around: "…txt.pukcaB"), and leading blanks and dots go, so it is never a folder path or a hidden
/// file; "App" when nothing is left. The name is cut, whole characters at
/// a time, so that the whole fits in a file name (255 bytes). The ending is kept as it is.
std::string fileName(std::string_view name, std::string_view ending);
/// root/<app folder>/<release folder name>/ — the folder of a release's three staged files. The app folder is
/// folderComponent(name).
std::filesystem::path releaseFolder(const std::filesystem::path& root, std::string_view name, std::string_view version,
                                    std::string_view build);

} // namespace ReleaseNaming
} // namespace qm
