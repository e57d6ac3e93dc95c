/*
 * Holds a file lock from construction to destruction, so a scope can own the state folder.
 */
#include "support/StateLock.hpp"

#include "support/CodeSignatureManifest.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm::standins {

StateLock::StateLock(const std::filesystem::path& folder) {
    fd_ = ::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw StandinError("Couldn't lock " + folder.string() + ": " + std::strerror(errno));
    // A signal can end the wait with EINTR before the lock is granted; then wait again.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

StateLock::~StateLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

} // namespace qm::standins
