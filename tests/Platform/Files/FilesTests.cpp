/*
 * Checks the file helpers on a real file system: atomic writes, private modes, bounded reads,
 * copies and temporary folders. Tests usually make a call and then inspect the folder itself, so
 * that a leftover temporary file or a damaged target shows up. The FilesTest fixture clears the
 * process umask while a test runs, which makes the modes seen on disk exactly those the helpers
 * asked for.
 */
#include "Platform/Files/CopyBytes.hpp"
#include "Platform/Files/FileLock.hpp"
#include "Platform/Files/Files.hpp"
#include "fakes/FileSizeLimit.hpp"
#include "fakes/VisualOrder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

using namespace qm;

namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& p) {
    struct stat info {};
    ::stat(p.c_str(), &info);
    // Keeps the permission bits together with set-user-ID, set-group-ID and sticky, so an
    // unexpected special bit would fail a comparison as well.
    return info.st_mode & 07777;
}

// Counts direct entries only; a folder counts as one, whatever it holds.
std::size_t count(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class FilesTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    // Sets the mask to 0 and remembers the old one in a single step. The mask belongs to the whole
    // process, so the destructor has to put it back for later tests.
    mode_t previousMask = ::umask(0);
    ~FilesTest() override { ::umask(previousMask); }
};

TEST_F(FilesTest, AtomicWriteReplacesTheWholeFileAndLeavesNothingBeside) {
    fs::path target = folder.path() / "record.json";
    files::writeAtomically(target, "first");
    files::writeAtomically(target, "second, longer");
    EXPECT_EQ(files::read(target), "second, longer");
    EXPECT_EQ(modeOf(target), 0644u);
    EXPECT_EQ(count(folder.path()), 1u);
}

TEST_F(FilesTest, SecretsAndPrivateFoldersHaveTheirModesFromCreation) {
    // With no umask, anything not given at creation would show as wider modes.
    fs::path secret = folder.path() / "key";
    // The old file is deliberately readable by others: the rewrite must end at 0600 and not take
    // over the mode it finds.
    std::ofstream(secret) << "old";
    ::chmod(secret.c_str(), 0644);
    files::writeSecretAtomically(secret, "private");
    EXPECT_EQ(modeOf(secret), 0600u);
    EXPECT_EQ(files::read(secret), "private");

    fs::path nested = folder.path() / "a" / "b" / "private";
    files::createPrivateFolder(nested);
    EXPECT_EQ(modeOf(nested), 0700u);
    // Asking again for a folder that is already there succeeds; a plain file of that name, below,
    // is an error.
    EXPECT_NO_THROW(files::createPrivateFolder(nested));

    std::ofstream(folder.path() / "plain") << "x";
    EXPECT_THROW(files::createPrivateFolder(folder.path() / "plain"), FileError);
}

TEST_F(FilesTest, FailedWritesKeepTheTargetAndRemoveTheTemporaryFile) {
    EXPECT_THROW(files::writeAtomically(folder.path() / "missing" / "x", "data"), FileError);
    fs::create_directories(folder.path() / "is-a-folder" / "inside");
    // The target is a folder, so the write cannot replace it. The count of 1 below shows that the
    // temporary file went away and that "missing" was not created.
    EXPECT_THROW(files::writeAtomically(folder.path() / "is-a-folder", "data"), FileError);
    EXPECT_TRUE(fs::is_directory(folder.path() / "is-a-folder" / "inside"));
    EXPECT_EQ(count(folder.path()), 1u);

    EXPECT_THROW(files::read(folder.path() / "none"), FileError);
    EXPECT_FALSE(files::readIfPresent(folder.path() / "none"));
    // A folder is never read as an empty file.
    EXPECT_THROW(files::read(folder.path() / "is-a-folder"), FileError);
    EXPECT_FALSE(files::readIfPresent(folder.path() / "is-a-folder"));
}

// A failure names the file in a sentence: a folder named in Hebrew, or holding RIGHT-TO-LEFT OVERRIDE, turns
// neither the path nor the reason after it around.
TEST_F(FilesTest, AFailureNamesThePathInItsOrderWhateverItsFoldersHold) {
    // Returns the text of the failure. No folder called `name` is ever made, so both the lock and
    // the write fail on a missing parent.
    const auto failureWith = [&](const std::string& name, bool lock) {
        try {
            if (lock)
                FileLock::tryAcquire(folder.path() / name / "Quillmark.lock");
            else
                files::writeAtomically(folder.path() / name / "record.json", "data");
        } catch (const FileError& error) {
            return std::string(error.what());
        }
        return std::string("written");
    };
    // The failure for the plain name "NAME" serves as the pattern: with the real name put in, the
    // sentence must be displayed in the same order. Both the write and the lock build such a
    // sentence, so both are tried.
    for (const bool lock : {false, true})
        for (const std::string name : {"\u05E2\u05D1\u05E8\u05D9\u05EA 2", "Tal\u202Ely"})
            EXPECT_EQ(qm::testing::visualOrder(failureWith(name, lock)),
                      qm::testing::expectedOrder(failureWith("NAME", lock), "NAME", name))
                << name << (lock ? " (lock)" : "");
}

TEST_F(FilesTest, ABoundedReadTakesOnlyARegularFileUpToItsBound) {
    using Outcome = files::BoundedRead::Outcome;
    files::writeAtomically(folder.path() / "four", "four");
    files::writeAtomically(folder.path() / "five!", "five!");
    fs::create_symlink(folder.path() / "four", folder.path() / "link");
    // Opening a pipe that has no writer normally blocks, and /dev/zero never ends. A read that did
    // not check the file type without waiting would hang this test rather than fail it.
    ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder.path() / "device");
    fs::create_directory(folder.path() / "folder");
    struct Case {
        const char* name;
        Outcome outcome;
        std::string contents;
    };
    const std::vector<Case> cases{
        {"four", Outcome::read, "four"},          {"link", Outcome::read, "four"},
        {"pipe", Outcome::notARegularFile, ""},   {"device", Outcome::notARegularFile, ""},
        {"folder", Outcome::notARegularFile, ""}, {"missing", Outcome::unreadable, ""},
    };
    for (const auto& c : cases) {
        // The bound of 4 is exactly the length of "four", and the link to it is followed. Refused
        // files must come back with empty contents.
        const auto read = files::readRegularFile(folder.path() / c.name, 4);
        EXPECT_EQ(read.outcome, c.outcome) << c.name;
        EXPECT_EQ(read.contents, c.contents) << c.name;
    }
    // The system's error number is passed on, so a caller can tell a missing file from one it may
    // not open.
    EXPECT_EQ(files::readRegularFile(folder.path() / "missing", 4).error, ENOENT);
    // One byte over the bound is too large; at the bound it is read.
    EXPECT_EQ(files::readRegularFile(folder.path() / "five!", 4).outcome, Outcome::tooLarge);
    EXPECT_EQ(files::readRegularFile(folder.path() / "five!", 5).contents, "five!");
}

// A copy that fails says why in the system's own words (a disk that fills part-way, here a file size limit, is no
// input/output error) and leaves nothing where the copy was to go; one that goes through keeps the file's mode.
TEST_F(FilesTest, CopyingAFileKeepsItsModeAndAFailedCopyLeavesNothingAndSaysWhy) {
    const fs::path large = folder.path() / "Example.zip";
    // An unusual mode, so a copy made with some default mode cannot match by accident.
    files::writeAtomically(large, std::string(64 * 1024, 'z'), 0751);
    const fs::path taken = folder.path() / "taken";
    files::writeAtomically(taken, "mine");
    struct Case {
        const char* what;
        fs::path from;
        fs::path to;
        int reason;
        std::string left; ///< what is at `to` afterwards; empty for nothing
    };
    const std::vector<Case> cases{
        {"stops part-way", large, folder.path() / "cut", EFBIG, ""},
        {"onto a file", large, taken, EEXIST, "mine"},
        {"of a folder", folder.path(), folder.path() / "folder copy", EISDIR, ""},
        {"of nothing", folder.path() / "missing", folder.path() / "none", ENOENT, ""},
    };
    for (const auto& c : cases) {
        // The limit of 16 KiB lets the 64 KiB copy start and then fail a quarter of the way
        // through. The other three cases fail for reasons of their own, before size matters.
        const std::string said = fakes::saidUnderFileSizeLimit(16 * 1024, [&] {
            // An error code converts to true when it holds an error. Thrown with no text added, it
            // carries only the system's message, which is then compared with strerror.
            if (const auto error = files::copyFile(c.from, c.to))
                throw std::system_error(error);
        });
        EXPECT_EQ(said, std::strerror(c.reason)) << c.what;
        EXPECT_EQ(files::readIfPresent(c.to).value_or(""), c.left) << c.what;
    }

    // Outside the size limit the same file copies whole, so the earlier failure came from the
    // limit and not from the file.
    const fs::path copy = folder.path() / "copy.zip";
    ASSERT_FALSE(files::copyFile(large, copy));
    EXPECT_EQ(files::read(copy), files::read(large));
    EXPECT_EQ(modeOf(copy), 0751u);
}

TEST(TemporaryFolder, IsPrivateAndRemovedWithItsContents) {
    fs::path path;
    {
        TemporaryFolder temporary("Quillmark-test-");
        path = temporary.path();
        // Finding the prefix at position 0 means that the name starts with it; the rest of the
        // name is left open.
        EXPECT_EQ(path.filename().string().rfind("Quillmark-test-", 0), 0u);
        EXPECT_EQ(modeOf(path), 0700u);
        fs::create_directories(path / "deep" / "er");
        std::ofstream(path / "deep" / "file") << "x";
    }
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
