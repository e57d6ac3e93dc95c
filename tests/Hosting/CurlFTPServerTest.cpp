// The FTP client with the real /usr/bin/curl against a scriptable pyftpdlib server on loopback: the failures a
// real server gives, the replace and restore runs, and what a running curl shows of the login.
#include "Diagnostics/DiagnosticFile.hpp"
#include "Hosting/CurlFTPClient.hpp"
#include "Hosting/FtpPeers.hpp"
#include "Hosting/ProcessCurlRunner.hpp"
#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"
#include "Platform/SystemLog/SystemLog.hpp"
#include "fakes/DiagnosticCapture.hpp"
#include "fakes/Thrown.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedFtpOptions;
using testing::ScriptedFtpServer;
using testing::TestCertificate;
using Security = FTPUploadSettings::Security;

/// The real curl runner, remembering every exit status.
class RecordingRunner final : public CurlRunning {
public:
    explicit RecordingRunner(DiagnosticLog log) : inner_("/usr/bin/curl", std::move(log)) {}
    CurlResult run(const std::vector<std::string>& arguments, const std::string& config,
                   const CurlOutputHandler& onOutput, const CurlErrorHandler& onError, std::stop_token stop) override {
        // curl runs outside the lock, so statuses() never waits for a transfer. A status is added
        // only after its run has ended, which keeps the list in the order in which the runs
        // finished.
        const auto result = inner_.run(arguments, config, onOutput, onError, std::move(stop));
        std::lock_guard lock(mutex_);
        statuses_.push_back(result.status);
        return result;
    }
    // Returns a copy made under the lock, so the caller holds no reference into the guarded list.
    std::vector<std::int32_t> statuses() {
        std::lock_guard lock(mutex_);
        return statuses_;
    }

private:
    ProcessCurlRunner inner_;
    std::mutex mutex_;
    std::vector<std::int32_t> statuses_;
};

class CurlFTPServerTest : public ::testing::Test {
protected:
    void SetUp() override { logFile.configure(folder.path()); }

    CurlFTPClient clientFor(const ScriptedFtpServer& server, Security security = Security::none,
                            std::optional<std::string> password = std::nullopt,
                            std::optional<fs::path> ca = std::nullopt) {
        runner = std::make_shared<RecordingRunner>(DiagnosticLog("ftp", systemLog, logFile));
        return CurlFTPClient("127.0.0.1", server.port(), security,
                             std::make_shared<StaticFTPLogin>(
                                 FTPLogin{server.options().user, password.value_or(server.options().password)}),
                             runner, std::move(ca));
    }
    fs::path local(const std::string& name, const std::string& contents) {
        const auto file = folder.path() / name;
        files::writeAtomically(file, contents);
        return file;
    }

    // Declared first and so destroyed last, after the log file and the runner that work with files
    // inside it.
    TemporaryFolder folder{"qm-curl-ftp-"};
    fakes::SilentSystemLog systemLog;
    DiagnosticFile logFile;
    std::shared_ptr<RecordingRunner> runner;
};

// What curl's exit status is in each failure a real server gives, and what the client makes of it.
TEST_F(CurlFTPServerTest, ExitStatusesOfRealFailures) {
    const auto certificate = TestCertificate::makeIn(folder.path());
    // The two options stage different refusals: an upload into "readonly" fails when the file is
    // written (25), while one onto an existing name gets as far as the rename (21).
    ScriptedFtpServer plain({.refuseRenameOntoExisting = true, .readOnly = {"readonly"}});
    ScriptedFtpServer secure({.tls = certificate});
    // Made for the very address typed, by an authority this computer doesn't trust; and made for another name by
    // one it does.
    const auto privateAuthority = TestCertificate::signedByAuthorityIn(folder.path() / "private", "IP:127.0.0.1");
    ScriptedFtpServer privatelySigned({.tls = privateAuthority});
    const auto otherName = TestCertificate::signedByAuthorityIn(folder.path() / "other", "DNS:ftp.example.com");
    ScriptedFtpServer namedOtherwise({.tls = otherName});
    fs::create_directories(plain.root() / "readonly");
    fs::create_directories(plain.root() / "up");
    files::writeAtomically(plain.root() / "up/App.zip", "live archive");
    files::writeAtomically(plain.root() / "up/big.bin", std::string(100, 'b'));
    const auto file = local("App.zip", "new archive");

    struct Case {
        std::string what;
        std::function<void()> operation;
        // One status for each curl run the operation makes, in order. A missing file needs two:
        // the size request ends with 78, and a listing that works (0) then settles that the file
        // isn't there.
        std::vector<std::int32_t> statuses;
        // Empty when the operation has to return without throwing. The "nobody listening" row is
        // the exception and is checked separately in the loop.
        std::optional<FTPError> error;
    };
    std::optional<std::string> noResult;
    // Every operation calls clientFor itself and so starts with an empty runner; a client made
    // outside the table would mix the statuses of several rows. Results that are no error are
    // checked inside the operations, such as the download of big.bin, whose 100 bytes exceed the
    // limit of 99 and give an empty result.
    const std::vector<Case> table{
        {"wrong password",
         [&] { clientFor(plain, Security::none, "wrong").listFolder("", {}); },
         {67},
         FTPError::loginRefused("127.0.0.1")},
        {"FTPS required, plain server",
         [&] { clientFor(plain, Security::tls).listFolder("", {}); },
         {64},
         FTPError::tlsUnavailable("127.0.0.1")},
        {"self-signed certificate, no CA",
         [&] { clientFor(secure, Security::tls).listFolder("", {}); },
         {60},
         FTPError::certificateUntrusted("127.0.0.1", "SSL certificate problem: self-signed certificate")},
        {"certificate for the address, signed by an untrusted authority",
         [&] { clientFor(privatelySigned, Security::tls).listFolder("", {}); },
         {60},
         FTPError::certificateUntrusted("127.0.0.1", "SSL certificate problem: unable to get local issuer certificate")},
        {"trusted authority, certificate for another name",
         [&] { clientFor(namedOtherwise, Security::tls, std::nullopt, otherName.authority()).listFolder("", {}); },
         {60},
         FTPError::tlsFailed("127.0.0.1", "SSL: no alternative certificate subject name matches target host name "
                                          "'127.0.0.1'")},
        {"read-only folder",
         [&] { clientFor(plain).upload(file, FTPPath("readonly", "App.zip"), 11, false, {}, {}); },
         {25},
         FTPError::writeRefused("readonly/App.zip")},
        {"rename onto an archive refused",
         [&] { clientFor(plain).upload(file, FTPPath("up", "App.zip"), 11, false, {}, {}); },
         {21},
         FTPError::renameRefused("up/App.zip")},
        {"local file unreadable",
         [&] { clientFor(plain).upload(folder.path() / "absent.zip", FTPPath("up", "x.zip"), 1, false, {}, {}); },
         {26},
         FTPError::unreadable("The release folder's copy of x.zip")},
        {"missing folder is no listing",
         [&] { EXPECT_EQ(clientFor(plain).listFolder("nowhere/deep", {}), std::nullopt); },
         {9},
         std::nullopt},
        {"missing file has no size",
         [&] { EXPECT_EQ(clientFor(plain).fileSize(FTPPath("up", "nope.zip"), {}), std::nullopt); },
         {78, 0},
         std::nullopt},
        {"file in a missing folder has no size",
         [&] { EXPECT_EQ(clientFor(plain).fileSize(FTPPath("nowhere", "nope.zip"), {}), std::nullopt); },
         {9},
         std::nullopt},
        {"download above the limit",
         [&] { EXPECT_EQ(clientFor(plain).download(FTPPath("up", "big.bin"), 99, {}), std::nullopt); },
         {63},
         std::nullopt},
        {"folder that isn't there for a download",
         [&] { clientFor(plain).download(FTPPath("nowhere", "a"), 99, {}); },
         {9},
         FTPError::folderUnavailable("nowhere")},
        {"nobody listening",
         [&] {
             clientFor(plain); // a fresh recording runner
             CurlFTPClient closed("127.0.0.1", testing::freeLoopbackPort(), Security::none,
                                  std::make_shared<StaticFTPLogin>(FTPLogin{"u", "p"}), runner);
             closed.listFolder("", {});
         },
         {7},
         std::nullopt /* the message names the port */},
    };
    for (const auto& row : table) {
        const auto error = fakes::thrown<FTPError>(row.operation);
        // Compared before the error, so a failing row shows whether curl's status changed or only
        // what the client makes of it.
        EXPECT_EQ(runner->statuses(), row.statuses) << row.what;
        if (row.error) {
            // Ends the whole test if there is no error, since the next line dereferences it.
            ASSERT_TRUE(error) << row.what;
            EXPECT_EQ(*error, *row.error) << row.what << ": " << error->what();
        } else if (row.what == "nobody listening") {
            ASSERT_TRUE(error);
            // The full message holds a port picked at run time, so only the kind and the fixed
            // part of the text can be compared.
            EXPECT_EQ(error->kind(), FTPError::Kind::network);
            EXPECT_NE(error->detail().find("Failed to connect to 127.0.0.1"), std::string::npos) << error->detail();
        } else {
            // GoogleTest evaluates the streamed message only when the expectation fails, so
            // error->what() is never called on an empty optional.
            EXPECT_FALSE(error) << row.what << ": " << error->what();
        }
    }
    // None of the failed uploads may have touched the live archive, not even the one that had sent
    // all its data and was refused at the rename.
    EXPECT_EQ(files::read(plain.root() / "up/App.zip"), "live archive");
}

// curl draws its progress bar during an upload and writes the error right after the last redraw: the user reads
// the error, not the bar.
TEST_F(CurlFTPServerTest, AConnectionThatDropsAfterTheDataSaysWhyWithoutTheProgressBar) {
    ScriptedFtpServer server({.dropAfterUpload = true});
    const auto file = local("App.zip", std::string(1 << 20, 'a'));
    const auto error = fakes::thrown<FTPError>(
        [&] { clientFor(server).upload(file, FTPPath("", "App.zip"), 1 << 20, false, {}, {}); });
    ASSERT_TRUE(error);
    // curl has sent everything and is waiting for the server's reply when the connection drops.
    // That makes it a failure to receive, 56, and not the failure to send, 55.
    EXPECT_EQ(runner->statuses(), std::vector<std::int32_t>{56});
    EXPECT_EQ(error->kind(), FTPError::Kind::network);
    EXPECT_TRUE(error->detail().starts_with("response reading failed")) << error->detail();
    // Both characters belong to the progress bar, so a single one left in the text would show that
    // the bar wasn't cut off.
    EXPECT_EQ(std::string(error->what()).find_first_of("#%"), std::string::npos) << error->what();
}

TEST_F(CurlFTPServerTest, AServerThatWontRenameOntoAFileGetsTheReplaceRun) {
    ScriptedFtpServer server({.refuseRenameOntoExisting = true});
    fs::create_directories(server.root() / "up");
    files::writeAtomically(server.root() / "up/appcast.xml", "old feed");
    auto client = clientFor(server);
    client.upload(local("appcast.xml", "new feed"), FTPPath("up", "appcast.xml"), 8, true, {}, {});
    // In the first run the new file arrives under its temporary name and only the rename onto the
    // live name is refused (21). The second run therefore needs no transfer, just the renames.
    EXPECT_EQ(runner->statuses(), (std::vector<std::int32_t>{21, 0}));
    EXPECT_EQ(files::read(server.root() / "up/appcast.xml"), "new feed");
    EXPECT_EQ(client.listFolder("up", {}), std::vector<std::string>{"appcast.xml"});
    // Looked up on the server's disk as well, because an FTP server may leave names that start
    // with a dot out of its listings.
    EXPECT_FALSE(fs::exists(server.root() / "up/.appcast.xml.quillmark-old"));
    EXPECT_FALSE(fs::exists(server.root() / "up/.appcast.xml.quillmark-upload"));
}

TEST_F(CurlFTPServerTest, AReplaceThatFailsHalfwayPutsTheOldFileBack) {
    // Refusing the rename from the temporary name stops the replace at its worst moment: the live
    // file has been moved aside, and nothing has the live name yet.
    ScriptedFtpServer server({.refuseRenameOntoExisting = true, .failRenameFrom = {".quillmark-upload"}});
    fs::create_directories(server.root() / "up");
    files::writeAtomically(server.root() / "up/appcast.xml", "old feed");
    auto client = clientFor(server);
    const auto error = fakes::thrown<FTPError>(
        [&] { client.upload(local("appcast.xml", "new feed"), FTPPath("up", "appcast.xml"), 8, true, {}, {}); });
    ASSERT_TRUE(error);
    // Since the old file is back in place, the user is told only of the refused rename. The error
    // that names a second file is kept for a restore that fails as well.
    EXPECT_EQ(*error, FTPError::renameRefused("up/appcast.xml"));
    // upload, replace, size of the live name (78, then a listing), size of the old copy, restore
    EXPECT_EQ(runner->statuses(), (std::vector<std::int32_t>{21, 21, 78, 0, 0, 0}));
    EXPECT_EQ(files::read(server.root() / "up/appcast.xml"), "old feed");
    // The restore renames the old copy back instead of copying it, so nothing may remain under the
    // temporary name.
    EXPECT_FALSE(fs::exists(server.root() / "up/.appcast.xml.quillmark-old"));
}

TEST_F(CurlFTPServerTest, AReplaceThatCantBeUndoneSaysWhereTheOldFileIs) {
    // The restore has to rename from ".quillmark-old", so refusing that name too closes the way
    // back.
    ScriptedFtpServer server(
        {.refuseRenameOntoExisting = true, .failRenameFrom = {".quillmark-upload", ".quillmark-old"}});
    fs::create_directories(server.root() / "up");
    files::writeAtomically(server.root() / "up/appcast.xml", "old feed");
    auto client = clientFor(server);
    const auto error = fakes::thrown<FTPError>(
        [&] { client.upload(local("appcast.xml", "new feed"), FTPPath("up", "appcast.xml"), 8, true, {}, {}); });
    ASSERT_TRUE(error);
    // Carries both names, the live one that is now missing and the one that holds the old
    // contents, so that a person can rename the file by hand.
    EXPECT_EQ(*error, FTPError::replaceInterrupted("up/appcast.xml", "up/.appcast.xml.quillmark-old"));
    // The old copy is the only one left of the live file, so a failed restore must not delete it.
    EXPECT_EQ(files::read(server.root() / "up/.appcast.xml.quillmark-old"), "old feed");
}

TEST_F(CurlFTPServerTest, ThePasswordIsNeitherInCurlsArgumentsNorItsEnvironmentNorTheLog) {
    // The gate makes the server say "gate" when NLST arrives and hold its answer until it reads
    // "go". That keeps curl running while its process is examined.
    ScriptedFtpServer server({.password = "pw-Only-On-Stdin-42", .gate = "NLST"});
    auto client = clientFor(server);
    std::stop_source stop;
    // listFolder blocks until curl ends, so it runs on a thread of its own. The future is declared
    // after the client and the stop source, so its destructor waits for that thread before either
    // of them goes away.
    auto listing = std::async(std::launch::async, [&] { return client.listFolder("", stop.get_token()); });
    // Once this line arrives, curl has logged in and asked for the listing, so the password has
    // already been handed over.
    ASSERT_EQ(server.process().readLine(), "gate");

    // The running curl is our child, waiting for the server's answer.
    std::vector<std::string> cmdlines, environments;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        // A process may end between the directory entry and this read, and some entries of /proc
        // are no processes at all, so a missing file is skipped.
        const auto stat = files::readIfPresent(entry.path() / "stat");
        if (!stat || stat->find("(curl)") == std::string::npos)
            continue;
        // The line reads "pid (name) state parent ...". A name may itself contain brackets and
        // spaces, so parsing starts behind the last bracket; the 2 skips that bracket and the
        // space after it.
        std::istringstream fields(stat->substr(stat->rfind(')') + 2));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        // Other programs, or tests running in parallel, may have a curl of their own, so only
        // direct children of this process count.
        if (parent != ::getpid())
            continue;
        cmdlines.push_back(files::readIfPresent(entry.path() / "cmdline").value_or(""));
        environments.push_back(files::readIfPresent(entry.path() / "environ").value_or(""));
    }
    ASSERT_EQ(cmdlines.size(), 1u);
    EXPECT_NE(cmdlines[0].find("--config"), std::string::npos);
    EXPECT_EQ(cmdlines[0].find("pw-Only-On-Stdin-42"), std::string::npos);
    // The length is given because the text contains NULs: 16 characters and a NUL for LANG, 18 and
    // a NUL for PATH, 36 in all. Comparing the whole block shows that curl inherits nothing else
    // from this process.
    EXPECT_EQ(environments[0], std::string("LANG=en_US.UTF-8\0PATH=/usr/bin:/bin\0", 36));

    // Cancelling ends the running curl, and the listing with it.
    stop.request_stop();
    // The server is released only after the listing has ended, so it must have been the stop, and
    // not an answer, that ended it.
    const auto error = fakes::thrown<FTPError>([&] { listing.get(); });
    server.process().writeLine("go");
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, FTPError::network("The upload was stopped."));
    const auto log = files::readIfPresent(folder.path() / "quillmark.jsonl").value_or("");
    // Shows that the run was logged at all; without it, the missing password below would prove
    // nothing.
    EXPECT_NE(log.find("run curl"), std::string::npos);
    EXPECT_EQ(log.find("pw-Only-On-Stdin-42"), std::string::npos);
}

} // namespace
} // namespace qm
