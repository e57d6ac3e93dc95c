#pragma once

#include <filesystem>
#include <system_error>

namespace qm::files {

/// Copies every byte from one open file to another, in the kernel where it can; false when a read or a write fails
/// (errno says why).
bool copyBytes(int from, int to);

/// What a copied file's modification date is: the time of the copy, or the date of the file it was copied from.
enum class CopiedDate { now, kept };

/// Copies the regular file `from` (a link to one followed) to `to`, which must not exist yet: its bytes through
/// copyBytes, its permission bits and, when asked, its dates. A copy that fails leaves nothing at `to` and answers
/// with the system's own reason, where the standard library's copy calls one that stops part-way, as on a disk that
/// fills, an input/output error. Every copy of a whole file goes through here.
std::error_code copyFile(const std::filesystem::path& from, const std::filesystem::path& to,
                         CopiedDate date = CopiedDate::now) noexcept;

} // namespace qm::files
