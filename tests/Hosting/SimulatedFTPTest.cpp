/*
 * Runs the simulated FTP host against a temporary folder and checks both what it reports and what
 * it leaves on disk. The fixture builds hosts over one shared "servers" folder, so a test can
 * upload through the host and then look straight into the server's folder. Time comes from a
 * manual clock: a host with a delay blocks in upload() until the test advances that clock or the
 * upload is told to stop.
 */
#include "Hosting/SimulatedFTP.hpp"
#include "Hosting/FTPError.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"
#include "Platform/Files/Files.hpp"
#include "fakes/Thrown.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SimulatedFTPTest : public ::testing::Test {
protected:
    // Each call makes a new host over the same folder, so files uploaded through one are there for
    // the next with the same server name. With the default zero delay an upload needs nobody to
    // advance the clock.
    SimulatedFTP host(std::string server = "ftp.example.com", std::chrono::nanoseconds delay = 0ns) {
        return SimulatedFTP(folder.path() / "servers", std::move(server), delay, clock);
    }
    // The counter gives each local file its own name (local-1, local-2 and so on), so a second
    // upload in a test doesn't overwrite the source of the first.
    fs::path local(const std::string& contents) {
        const auto file = folder.path() / ("local-" + std::to_string(++files_));
        files::writeAtomically(file, contents);
        return file;
    }
    // Matches the default server name of host() only; another server name has another folder.
    fs::path serverFolder() const { return folder.path() / "servers" / "ftp.example.com"; }

    TemporaryFolder folder{"qm-simftp-"};
    ManualClock clock;
    int files_ = 0;
};

TEST_F(SimulatedFTPTest, ADeniedServerRefusesTheLoginAndHasNoFiles) {
    auto denied = host("denied.example.com");
    EXPECT_EQ(fakes::thrown<FTPError>([&] { denied.listFolder("", {}); }),
              FTPError::loginRefused("denied.example.com"));
    EXPECT_EQ(fakes::thrown<FTPError>([&] { denied.fileSize(FTPPath("", "a"), {}); }),
              FTPError::loginRefused("denied.example.com"));
    EXPECT_EQ(fakes::thrown<FTPError>([&] { denied.upload(local("x"), FTPPath("", "a"), 1, false, {}, {}); }),
              FTPError::loginRefused("denied.example.com"));
    // Unlike the other three operations, a download from the denied server reports a missing file
    // and not a refused login.
    EXPECT_EQ(fakes::thrown<FTPError>([&] { denied.download(FTPPath("", "a"), 10, {}); }),
              FTPError::failed(78, "The file does not exist"));
}

TEST_F(SimulatedFTPTest, ALockedFolderRefusesWritesBeforeAnyProgress) {
    auto ftp = host();
    std::vector<std::int64_t> reports;
    const auto record = [&](std::int64_t sent) { reports.push_back(sent); };
    // One folder of the path named "locked" is enough, even when it isn't the last one. The error
    // names the whole path with the file.
    EXPECT_EQ(fakes::thrown<FTPError>(
                  [&] { ftp.upload(local("x"), FTPPath("releases/locked/beta", "a.zip"), 1, false, record, {}); }),
              FTPError::writeRefused("releases/locked/beta/a.zip"));
    EXPECT_TRUE(reports.empty());
    // The refusal comes before any folder is created, so not even the parent is left behind.
    EXPECT_FALSE(fs::exists(serverFolder() / "releases"));

    // The whole folder name has to match: "lockedout" only starts with the word and takes the
    // upload.
    ftp.upload(local("x"), FTPPath("releases/lockedout", "a.zip"), 1, false, {}, {});
    EXPECT_EQ(files::read(serverFolder() / "releases/lockedout/a.zip"), "x");
    // Locking stops writes, not reads: the folder lists as empty, which differs from the nullopt
    // of a folder that doesn't exist.
    fs::create_directories(serverFolder() / "locked");
    EXPECT_EQ(ftp.listFolder("locked", {}), std::vector<std::string>{});
}

TEST_F(SimulatedFTPTest, UploadsReportFourStepsOnTheClock) {
    auto ftp = host("ftp.example.com", 250ms);
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, Clock::TimePoint>> reports;
    // The upload sleeps on the manual clock, so it needs its own thread while this one advances
    // the time.
    auto done = std::async(std::launch::async, [&] {
        ftp.upload(local(std::string(1000, 'x')), FTPPath("up", "a.zip"), 1000, false,
                   [&](std::int64_t sent) {
                       std::lock_guard lock(mutex);
                       reports.emplace_back(sent, clock.now());
                   },
                   {});
    });
    // Only advance() moves this clock, so the start time is the same whether or not the upload has
    // begun.
    const auto start = clock.now();
    for (int step = 0; step < 4; ++step) {
        // Advancing before the upload sleeps would move the clock without waking it, and that step
        // would then wait for time that never comes.
        ASSERT_TRUE(clock.waitForSleepers(1));
        clock.advance(250ms);
    }
    // get() waits for the upload and rethrows what it threw; after it the reports can be read
    // without the lock.
    done.get();
    ASSERT_EQ(reports.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // 1000 bytes in four steps give 250, 500, 750 and 1000, reported 250, 500, 750 and 1000 ms
        // after the start.
        EXPECT_EQ(reports[i].first, 250 * (i + 1));
        EXPECT_EQ(reports[i].second - start, 250ms * (i + 1));
    }

    std::vector<std::int64_t> small;
    host().upload(local("abc"), FTPPath("up", "b.zip"), 3, false, [&](std::int64_t sent) { small.push_back(sent); },
                  {});
    // Steps round down: a quarter of 3 bytes is 0, a half 1, three quarters 2, and the last step
    // is the full 3. There are four reports even for a file smaller than four bytes.
    EXPECT_EQ(small, (std::vector<std::int64_t>{0, 1, 2, 3}));
}

TEST_F(SimulatedFTPTest, AStoppedUploadStillFinishesAtOnce) {
    // Nobody advances the clock here, so the test would hang if a requested stop didn't cut the
    // hour-long waits short.
    auto ftp = host("ftp.example.com", 1h);
    std::stop_source stop;
    stop.request_stop();
    ftp.upload(local("done"), FTPPath("", "a"), 4, false, {}, stop.get_token());
    EXPECT_EQ(files::read(serverFolder() / "a"), "done");
}

TEST_F(SimulatedFTPTest, FoldersStayInsideTheServersFolder) {
    auto ftp = host();
    // ".." is dropped, not resolved, so "b" stays in the path: a/./b/../c becomes a/b/c and not
    // a/c. That way no number of ".." can climb out of the server's folder.
    EXPECT_EQ(ftp.localFolder("a/./b/../c"), serverFolder() / "a/b/c");
    EXPECT_EQ(ftp.localFolder("/a/./b/../c"), serverFolder() / "a/b/c");
    EXPECT_EQ(ftp.localFolder("../../.."), serverFolder());
}

TEST_F(SimulatedFTPTest, UploadListSizeAndDownloadAgree) {
    auto ftp = host();
    // nullopt means the folder doesn't exist; an existing folder without files gives an empty
    // list, as the end of this test shows.
    EXPECT_EQ(ftp.listFolder("up", {}), std::nullopt);
    ftp.upload(local("first"), FTPPath("up", "appcast.xml"), 5, true, {}, {});
    ftp.upload(local("second!"), FTPPath("up", "appcast.xml"), 7, true, {}, {});
    // A leftover temporary copy from an earlier failed upload is hidden and replaced.
    files::writeAtomically(serverFolder() / "up/.App.zip.quillmark-upload", "stale");
    ftp.upload(local("zip"), FTPPath("up", "App.zip"), 3, false, {}, {});

    // Sorted by byte value, so the capital "A" comes before the small "a" although App.zip was
    // uploaded later.
    EXPECT_EQ(ftp.listFolder("up", {}), (std::vector<std::string>{"App.zip", "appcast.xml"}));
    EXPECT_FALSE(fs::exists(serverFolder() / "up/.App.zip.quillmark-upload"));
    EXPECT_EQ(ftp.fileSize(FTPPath("up", "appcast.xml"), {}), FTPRemoteFile{7});
    EXPECT_EQ(ftp.fileSize(FTPPath("up", "missing"), {}), std::nullopt);
    // The limit is inclusive: "second!" has 7 bytes, so 7 gives its digest while 6 gives nullopt.
    EXPECT_EQ(ftp.download(FTPPath("up", "appcast.xml"), 7, {}), hex::encode(Sha256::digest(std::string("second!"))));
    EXPECT_EQ(ftp.download(FTPPath("up", "appcast.xml"), 6, {}), std::nullopt);
    // A missing file throws here, where fileSize() answers nullopt for it.
    EXPECT_EQ(fakes::thrown<FTPError>([&] { ftp.download(FTPPath("up", "missing"), 6, {}); }),
              FTPError::failed(78, "The file does not exist"));
    fs::create_directories(serverFolder() / "empty");
    EXPECT_EQ(ftp.listFolder("empty", {}), std::vector<std::string>{});
}

TEST_F(SimulatedFTPTest, AFailedCopyIsCode25) {
    auto ftp = host();
    // The source file was never written, so the copy itself fails; the caller must see an FTPError
    // with a code and not a bare filesystem exception.
    const auto error =
        fakes::thrown<FTPError>([&] { ftp.upload(folder.path() / "absent", FTPPath("up", "a"), 1, false, {}, {}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), FTPError::Kind::failed);
    EXPECT_EQ(error->code(), 25);
}

} // namespace
} // namespace qm
