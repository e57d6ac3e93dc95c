/*
 * Turns a non-blocking exclusive flock into an object that owns the locked descriptor. A lock held
 * elsewhere comes back as an empty optional, while other failures throw. Moving hands the
 * descriptor on and leaves -1, which the destructor and move assignment skip.
 */
#include "Platform/Files/FileLock.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Text/Isolation.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace qm {

std::optional<FileLock> FileLock::tryAcquire(const std::filesystem::path& file) {
    // Without O_TRUNC an existing file keeps its contents; O_NOFOLLOW makes the open fail when the
    // last path component is a symbolic link.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, files::secretFileMode);
    if (fd < 0) {
        const int error = errno;
        throw FileError("Couldn't open the lock file “" + text::isolatedPath(file.string()) +
                        "”: " + std::generic_category().message(error) + ".");
    }
    int result = 0;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return FileLock(fd);
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return std::nullopt;
    throw FileError("Couldn't lock “" + text::isolatedPath(file.string()) +
                    "”: " + std::generic_category().message(error) + ".");
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    // Self-assignment would otherwise close the descriptor still in use.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    // Closing the last descriptor of the open file gives the lock up.
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace qm
