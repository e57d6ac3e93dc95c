#pragma once

#include <filesystem>
#include <functional>
#include <string>

struct archive;

namespace qm::standins {

/// Opens a fresh reader over the same archive each time it is called; throws StandinError when it can't.
using ArchiveOpener = std::function<archive*()>;

/// Extracts an archive into `destination` (made when missing), keeping folders, files with their modes and
/// symbolic links. Every entry is checked first and nothing is written when one is unsafe: an absolute path,
/// a ".." component, a link whose target is absolute or leads out of the archive's tree, or anything that is
/// not a file, folder or link. With `anyLinkTarget` links may point anywhere (a disk image's "Applications"
/// link to /Applications); writing still never goes through a link. Changes the current folder while it
/// works (the stand-ins are single-threaded programs). Throws StandinError.
void extractArchive(const ArchiveOpener& open, const std::filesystem::path& destination, bool anyLinkTarget = false);

} // namespace qm::standins
