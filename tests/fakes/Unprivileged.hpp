#pragma once

#include <pwd.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>

// Tests of what happens where the user may not write. Root writes anywhere, and the tests often run as root: there
// the work runs as "nobody" instead, so the file permissions hold for it as they would for the user.
namespace qm::fakes {

struct UnprivilegedUser {
    uid_t uid;
    gid_t gid;
};

/// The tests' own user, or nobody when they run as root.
inline UnprivilegedUser unprivilegedUser() {
    if (::geteuid() != 0)
        return {::geteuid(), ::getegid()};
    if (const passwd* nobody = ::getpwnam("nobody"))
        return {nobody->pw_uid, nobody->pw_gid};
    return {65534, 65534};
}

/// Gives a folder and everything in it (links themselves, never what they lead to) to the unprivileged user, so
/// work run through asUnprivilegedUser can write there as the user could.
inline void handToUnprivilegedUser(const std::filesystem::path& folder) {
    if (::geteuid() != 0)
        return;
    const auto user = unprivilegedUser();
    ::lchown(folder.c_str(), user.uid, user.gid);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        ::lchown(entry.path().c_str(), user.uid, user.gid);
}

/// Runs `work` as the unprivileged user and throws here what it throws. As root, `work` runs on a thread of its own
/// that alone changes user: the raw system calls change the calling thread's credentials only (their C library
/// wrappers would change every thread's), so the test goes on as root.
template <class Work> void asUnprivilegedUser(Work&& work) {
    if (::geteuid() != 0) {
        std::forward<Work>(work)();
        return;
    }
    const auto user = unprivilegedUser();
    std::exception_ptr thrown;
    std::thread worker([&] {
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, user.gid, user.gid, user.gid) != 0 ||
            ::syscall(SYS_setresuid, user.uid, user.uid, user.uid) != 0) {
            thrown = std::make_exception_ptr(std::runtime_error("Couldn't run as the unprivileged user."));
            return;
        }
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
    });
    worker.join();
    if (thrown)
        std::rethrow_exception(thrown);
}

} // namespace qm::fakes
