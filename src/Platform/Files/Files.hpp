#pragma once

#include "Platform/Core/Error.hpp"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

class FileError final : public Error {
public:
    using Error::Error;
};

namespace files {

/// Mode of an ordinary file (before the umask) and of a file that holds a secret.
inline constexpr mode_t ordinaryFileMode = 0644;
inline constexpr mode_t secretFileMode = 0600;
inline constexpr mode_t privateFolderMode = 0700;

/// Replaces `target` with `contents` in one step: a temporary file beside it is created with `mode`, written,
/// flushed to disk and renamed over the target, so readers see the whole old or the whole new file.
/// Throws FileError; on failure the target is untouched and the temporary file is removed.
void writeAtomically(const std::filesystem::path& target, std::string_view contents, mode_t mode = ordinaryFileMode);
/// The same for a file in a user's project: an existing target keeps its permission bits exactly; a new one gets
/// the ordinary mode. A target that is a symbolic link stays one: the file the link leads to is replaced, with its
/// temporary file beside it.
void writeAtomicallyKeepingMode(const std::filesystem::path& target, std::string_view contents);
/// The same with the secret mode (0600), set when the file is created.
void writeSecretAtomically(const std::filesystem::path& target, std::string_view contents);

/// writeAtomicallyKeepingMode in two steps: the new contents are made ready in a temporary file beside the file
/// (the file a link leads to) and put in place only by commit(). A change to several files makes all of them ready
/// first, so a folder that can't be written stops it before any file has changed. Never committed, the temporary
/// file goes when this ends.
class StagedWrite final {
public:
    /// Throws FileError, naming the file (and where its link leads), when the temporary file can't be made.
    StagedWrite(const std::filesystem::path& target, std::string_view contents);
    ~StagedWrite();
    StagedWrite(StagedWrite&& other) noexcept;
    StagedWrite(const StagedWrite&) = delete;
    StagedWrite& operator=(const StagedWrite&) = delete;
    StagedWrite& operator=(StagedWrite&&) = delete;

    /// Puts the new contents in place in one step; throws FileError (the file then as it was). Once only.
    void commit();

private:
    std::filesystem::path file_;
    std::string named_;
    std::filesystem::path temporary_;
};

/// Copies `source` to `target` unless something is at `target` already (then nothing is written and the answer is
/// false). The bytes go to ".<name>.partial" beside the target, replacing one that an interrupted copy left
/// there, are flushed to disk and then linked into place, so the target name never holds a partial copy and an
/// existing target is never replaced. Throws FileError; on failure the target is untouched.
bool copyIfAbsent(const std::filesystem::path& source, const std::filesystem::path& target);

/// Makes `folder` (and missing parents, with ordinary modes) and the folder itself with mode 0700 from creation.
/// An existing folder is left as it is. Throws FileError.
void createPrivateFolder(const std::filesystem::path& folder);

/// Writes all of `data` to an open file, going on after interrupted writes; false when a write fails.
bool writeAll(int fd, std::string_view data);

/// The whole file; throws FileError when it can't be read.
std::string read(const std::filesystem::path& file);
/// The whole file, or none when it can't be read (a folder is none, never empty contents).
std::optional<std::string> readIfPresent(const std::filesystem::path& file);

/// What readRegularFile found.
struct BoundedRead {
    enum class Outcome { read, unreadable, notARegularFile, tooLarge };
    Outcome outcome = Outcome::read;
    std::string contents; ///< the bytes, when read
    int error = 0;        ///< errno, when unreadable
};
/// At most `limit` bytes of a regular file, a link to one followed. Anything else (a pipe, a device, a folder) is
/// refused before it is opened and again once it is, and it is opened without blocking, so nothing that names it
/// can keep the reader waiting. A file with more than `limit` bytes is too large, whatever its size says.
BoundedRead readRegularFile(const std::filesystem::path& file, std::size_t limit);

} // namespace files

/// A private (0700) folder of its own in the temporary folder, removed with everything in it when this ends.
class TemporaryFolder final {
public:
    /// Throws FileError when the folder can't be made.
    explicit TemporaryFolder(std::string_view prefix = "Quillmark-");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace qm
