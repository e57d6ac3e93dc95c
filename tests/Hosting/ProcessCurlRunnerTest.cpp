// The curl runner with stand-in "curl" scripts, so each case controls what the child does. The real curl is
// driven in the server tests.
#include "Hosting/ProcessCurlRunner.hpp"
#include "Diagnostics/DiagnosticFile.hpp"
#include "Diagnostics/DiagnosticRecord.hpp"
#include "Hosting/FTPError.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/SystemLog/SystemLog.hpp"
#include "fakes/DiagnosticCapture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <sstream>

namespace qm {
namespace {

class ProcessCurlRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { file.configure(folder.path()); }

    /// A stand-in curl: a shell script with the given body.
    ProcessCurlRunner runnerFor(const std::string& body) {
        const auto script = folder.path() / ("curl-" + std::to_string(++scripts));
        files::writeAtomically(script, "#!/bin/sh\n" + body + "\n", 0755);
        return ProcessCurlRunner(script.string(), DiagnosticLog("ftp", systemLog, file));
    }

    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& record : fakes::diagnosticRecords(folder.path()))
            out.push_back(record.message);
        return out;
    }

    TemporaryFolder folder{"qm-curl-runner-"};
    fakes::SilentSystemLog systemLog;
    DiagnosticFile file;
    int scripts = 0;
};

TEST_F(ProcessCurlRunnerTest, TheChildGetsTheConfigOnStandardInputAndExactlyTwoVariables) {
    auto runner = runnerFor("cat > \"$(dirname \"$0\")/stdin.txt\"\n/usr/bin/env > \"$(dirname \"$0\")/env.txt\"");
    const auto result = runner.run({"--config", "-"}, "user = \"me:pw\"\n", {}, {}, {});
    EXPECT_EQ(result, (CurlResult{0, ""}));
    EXPECT_EQ(files::read(folder.path() / "stdin.txt"), "user = \"me:pw\"\n");
    // /usr/bin/env prints the environment it was given (sh adds only PWD, and that is sh's own).
    std::string env = files::read(folder.path() / "env.txt");
    std::vector<std::string> variables;
    std::istringstream lines(env);
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("PWD="))
            variables.push_back(line);
    EXPECT_EQ(variables, (std::vector<std::string>{"PATH=/usr/bin:/bin", "LANG=en_US.UTF-8"}));
}

TEST_F(ProcessCurlRunnerTest, OutputsReachTheHandlersAndStandardErrorIsKeptWhole) {
    // The last writes come just before the exit and still arrive before the result.
    auto runner = runnerFor("printf 'out1'; printf 'warn \\342\\234' >&2; printf '\\223 done\\n' >&2; "
                            "printf '\\377' >&2; printf 'out2'; exit 3");
    std::mutex mutex;
    std::string out, err;
    const auto result = runner.run(
        {}, "",
        [&](const std::uint8_t* data, std::size_t size) {
            std::lock_guard lock(mutex);
            out.append(reinterpret_cast<const char*>(data), size);
        },
        [&](const std::string& text) {
            std::lock_guard lock(mutex);
            err += text;
        },
        {});
    EXPECT_EQ(out, "out1out2");
    // A UTF-8 sequence cut between two writes is decoded whole; an invalid byte becomes U+FFFD.
    EXPECT_EQ(result, (CurlResult{3, "warn \u2713 done\n\uFFFD"}));
    EXPECT_EQ(err, result.errorText);
}

TEST_F(ProcessCurlRunnerTest, LogLinesNameTheRedactedArgumentsAndTheExit) {
    auto ok = runnerFor("exit 0");
    ok.run({"-q", "--config", "-", "--password", "hunter2hunter2", "ftp://h/"}, "user = \"me:topsecret99\"\n", {}, {},
           {});
    auto denied = runnerFor("echo 'curl: (67) Access denied' >&2; exit 67");
    EXPECT_EQ(denied.run({"x"}, "", {}, {}, {}).status, 67);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "run curl -q --config - --password \u2039redacted\u203A ftp://h/",
                              "curl exited 0",
                              "run curl x",
                              "curl exited 67: Access denied",
                          }));
    for (const auto& line : messages())
        EXPECT_EQ(line.find("topsecret99"), std::string::npos);
}

TEST_F(ProcessCurlRunnerTest, AMissingCurlStartsNothing) {
    ProcessCurlRunner missing((folder.path() / "no-curl").string(), DiagnosticLog("ftp", systemLog, file));
    try {
        missing.run({}, "", {}, {}, {});
        FAIL();
    } catch (const FTPError& error) {
        EXPECT_EQ(error, FTPError::curlMissing());
    }
    // A file that isn't executable is no curl either.
    files::writeAtomically(folder.path() / "plain", "#!/bin/sh\n", 0644);
    ProcessCurlRunner plain((folder.path() / "plain").string(), DiagnosticLog("ftp", systemLog, file));
    EXPECT_THROW(plain.run({}, "", {}, {}, {}), FTPError);
    EXPECT_TRUE(messages().empty());
}

TEST_F(ProcessCurlRunnerTest, ASignalThatNobodyAskedForIsCurlStopped) {
    auto runner = runnerFor("kill -TERM $$");
    try {
        runner.run({}, "", {}, {}, {});
        FAIL();
    } catch (const FTPError& error) {
        EXPECT_EQ(error, FTPError::curlStopped());
    }
    EXPECT_EQ(messages().back(), "curl was stopped by signal 15");
}

TEST_F(ProcessCurlRunnerTest, CancellingEndsTheRunAsStoppedEvenWhenCurlExitsCleanly) {
    // The child answers SIGTERM with exit 0: the run is still a stopped upload.
    auto runner = runnerFor("trap 'exit 0' TERM; echo ready; while :; do sleep 1 & wait $!; done");
    std::stop_source stop;
    std::promise<void> ready;
    std::once_flag once;
    auto running = std::async(std::launch::async, [&] {
        return runner.run(
            {}, "", [&](const std::uint8_t*, std::size_t) { std::call_once(once, [&] { ready.set_value(); }); }, {},
            stop.get_token());
    });
    ready.get_future().wait();
    stop.request_stop();
    try {
        running.get();
        FAIL();
    } catch (const FTPError& error) {
        EXPECT_EQ(error, FTPError::network("The upload was stopped."));
    }
}

} // namespace
} // namespace qm
