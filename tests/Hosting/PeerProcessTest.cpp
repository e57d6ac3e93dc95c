// The peers tests start on loopback end with the test, however the test ends.
#include "fakes/PeerProcess.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm {
namespace {

TEST(PeerProcess, APeerEndsWithATestThatCrashes) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        // A test that starts a peer and dies without running a destructor.
        ::close(report[0]);
        fakes::PeerProcess peer({"/usr/bin/sleep", "600"});
        const pid_t pid = peer.pid();
        [[maybe_unused]] const auto told = ::write(report[1], &pid, sizeof pid);
        ::_exit(1);
    }
    ::close(report[1]);
    pid_t peer = -1;
    ASSERT_EQ(::read(report[0], &peer, sizeof peer), static_cast<ssize_t>(sizeof peer));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(test, &status, 0), test);

    // The peer is no child of ours: its end is told by a pidfd, which is readable once it has ended.
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, peer, 0));
    if (ended < 0) {
        EXPECT_EQ(errno, ESRCH) << "the peer's pidfd couldn't be opened";
        return;
    }
    pollfd fd{ended, POLLIN, 0};
    const int ready = ::poll(&fd, 1, 30000);
    ::close(ended);
    if (ready != 1)
        ::kill(peer, SIGKILL);
    EXPECT_EQ(ready, 1) << "the peer outlived the test that started it";
}

TEST(PeerProcess, AProgramThatCantStartIsToldWithItsReason) {
    try {
        fakes::PeerProcess peer({"/nonexistent/peer"});
        FAIL() << "a missing program started";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "couldn't start /nonexistent/peer: No such file or directory");
    }
}

} // namespace
} // namespace qm
