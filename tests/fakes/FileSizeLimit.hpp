#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <exception>
#include <string>

// A disk that fills part-way through a write, without root or a mount: a forked child with a file size limit, past
// which a write fails as a full disk's does, with the system's own reason (EFBIG) instead of a signal.
namespace qm::fakes {

/// What `work` said, run in a child that may write no file past `limit` bytes: the what() of what it threw, or
/// "no error".
template <class Work> std::string saidUnderFileSizeLimit(std::size_t limit, Work&& work) {
    int report[2];
    if (::pipe(report) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "no child";
    if (child == 0) {
        ::close(report[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit bound{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &bound);
        std::string said = "no error";
        try {
            work();
        } catch (const std::exception& error) {
            said = error.what();
        }
        (void)::write(report[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    return said;
}

} // namespace qm::fakes
