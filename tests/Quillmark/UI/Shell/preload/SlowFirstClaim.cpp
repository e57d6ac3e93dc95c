// Preloaded into the programs run-together-test.sh starts: of all the processes given one QM_SLOW_CLAIM_MARKER,
// the first to lock a file named Quillmark.lock waits a second before it does, as on a machine so busy that the
// program started first is the last to claim its data folder.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool locksDataFolder(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    const char* name = std::strrchr(target, '/');
    return name && std::strcmp(name, "/Quillmark.lock") == 0;
}

} // namespace

extern "C" int flock(int fd, int operation) {
    using Flock = int (*)(int, int);
    static const auto real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    const char* marker = std::getenv("QM_SLOW_CLAIM_MARKER");
    if (marker && *marker && locksDataFolder(fd)) {
        const int first = ::open(marker, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (first >= 0) {
            ::close(first);
            ::usleep(1000 * 1000);
        }
    }
    return real(fd, operation);
}
