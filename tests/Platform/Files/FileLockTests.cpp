// The lock that decides which process may use a data folder: one holder at a time, given up when the holder ends
// however it ends, and never kept by a program the holder started.
#include "Platform/Files/FileLock.hpp"
#include "Platform/Files/Files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

using namespace qm;

namespace {

namespace fs = std::filesystem;

TEST(FileLockTest, OneHolderAtATime) {
    TemporaryFolder folder;
    const fs::path file = folder.path() / "Quillmark.lock";
    auto first = FileLock::tryAcquire(file);
    ASSERT_TRUE(first);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "made private";
    EXPECT_FALSE(FileLock::tryAcquire(file)) << "a second holder is refused while the first holds it";

    // Moved, the lock stays held; given up, the next one takes it.
    FileLock moved = std::move(*first);
    first.reset();
    EXPECT_FALSE(FileLock::tryAcquire(file));
    { const FileLock gone = std::move(moved); }
    EXPECT_TRUE(FileLock::tryAcquire(file));
}

TEST(FileLockTest, AProcessThatEndsGivesItUpAndAProgramItStartsNeverHoldsIt) {
    TemporaryFolder folder;
    const fs::path file = folder.path() / "Quillmark.lock";
    // A holder that is killed: nothing of its lock stays behind. It says through a pipe once it holds the lock.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        auto lock = FileLock::tryAcquire(file);
        const char said = lock ? 'y' : 'n';
        if (::write(ready[1], &said, 1) != 1)
            std::_Exit(1);
        ::pause();
        std::_Exit(0);
    }
    ::close(ready[1]);
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(said, 'y') << "the child took the lock";
    EXPECT_FALSE(FileLock::tryAcquire(file)) << "held by the child";
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(FileLock::tryAcquire(file)) << "a killed holder leaves no stale lock";

    // A program started by the holder, still running after the holder let go, doesn't hold it.
    auto lock = FileLock::tryAcquire(file);
    ASSERT_TRUE(lock);
    // A pipe closed on exec: its end of file says the program has started.
    int started[2];
    ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(started[1]);
    char none = 0;
    EXPECT_EQ(::read(started[0], &none, 1), 0);
    ::close(started[0]);
    lock.reset();
    EXPECT_TRUE(FileLock::tryAcquire(file)) << "the started program got no copy of the lock";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(FileLockTest, AFolderThatIsntThereIsAnErrorNotARefusal) {
    TemporaryFolder folder;
    EXPECT_THROW(FileLock::tryAcquire(folder.path() / "missing" / "Quillmark.lock"), FileError);
}

} // namespace
