#pragma once

#include <filesystem>
#include <optional>

namespace qm {

/// An exclusive lock on a file, held while this lives. It is the kernel's `flock`, so it ends with the process
/// however the process ends (a crash or a kill leaves no stale lock behind), and the descriptor is closed in the
/// programs the process starts, so a tool still running after a crash can't keep it.
class FileLock final {
public:
    /// Takes the lock on `file` (created with mode 0600 when missing) without waiting: none while another holder
    /// has it. Throws FileError when the file can't be opened or locked for any other reason.
    static std::optional<FileLock> tryAcquire(const std::filesystem::path& file);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    /// Gives the lock up.
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}

    int fd_ = -1;
};

} // namespace qm
