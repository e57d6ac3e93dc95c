// The process runner against real children. The children are /bin/sh scripts (the program under test);
// the runner itself never starts a shell.
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Files/Files.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "ReleaseCore/Tools/ToolLaunchError.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {
namespace {

using namespace std::chrono_literals;

CommandPlan shell(std::string script, std::optional<double> timeout = std::nullopt) {
    CommandPlan plan;
    plan.executable = "/bin/sh";
    plan.arguments = {"-c", std::move(script)};
    plan.timeout = timeout;
    return plan;
}

struct Line {
    ToolStream stream;
    std::string text;
    friend bool operator==(const Line&, const Line&) = default;
};

/// Collects handler lines and lets a test wait until a given line has arrived (the child says it is ready).
class LineRecorder final {
public:
    ToolLineHandler handler() {
        return [this](ToolStream stream, const std::string& text) {
            std::lock_guard lock(mutex_);
            lines_.push_back({stream, text});
            if (text == "ready" && !readySet_) {
                readySet_ = true;
                ready_.set_value();
            }
        };
    }
    void waitUntilReady() { ready_.get_future().wait(); }
    std::vector<Line> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<Line> lines_;
    std::promise<void> ready_;
    bool readySet_ = false;
};

/// Waits until a sleep of exactly `duration` is parked on the clock (the runner's grace period after SIGTERM).
void waitForSleepOf(const ManualClock& clock, Clock::Duration duration) {
    for (;;) {
        for (const auto& s : clock.sleepers())
            if (s.duration == duration)
                return;
        std::this_thread::yield();
    }
}

class ToolRunnerProcessTest : public ::testing::Test {
protected:
    ManualClock clock;
    static constexpr auto grace = 3s;
    ProcessToolRunner runner{ProcessToolRunner::processEnvironment(), clock, grace};
};

TEST_F(ToolRunnerProcessTest, ExitCodesAndSignals) {
    struct Case {
        const char* script;
        std::int32_t exitCode;
        bool succeeded;
    };
    const Case cases[] = {
        {"exit 0", 0, true},         {"exit 3", 3, false},         {"exit 255", 255, false},
        {"kill -KILL $$", 9, false}, {"kill -TERM $$", 15, false},
    };
    for (const auto& c : cases) {
        auto output = runner.runCollectingOutput(shell(c.script));
        EXPECT_EQ(output.exitCode, c.exitCode) << c.script;
        EXPECT_EQ(output.succeeded(), c.succeeded) << c.script;
        EXPECT_FALSE(output.timedOut) << c.script;
    }
}

TEST_F(ToolRunnerProcessTest, OutputArrivesAsLinesAndWhole) {
    struct Case {
        const char* script;
        std::string stdoutBytes;
        std::vector<Line> lines;
    };
    const auto out = ToolStream::stdout;
    const auto err = ToolStream::stderr;
    const Case cases[] = {
        {"printf 'a\\nb\\n'", "a\nb\n", {{out, "a"}, {out, "b"}}},
        {"printf 'a\\nlast'", "a\nlast", {{out, "a"}, {out, "last"}}},
        {"printf 'a\\n\\nb\\n'", "a\n\nb\n", {{out, "a"}, {out, ""}, {out, "b"}}},
        {"printf 'dos\\r\\n'", "dos\r\n", {{out, "dos\r"}}},
        {"printf 'bad \\377\\376 x\\n'", "bad \xff\xfe x\n", {{out, "bad \xEF\xBF\xBD\xEF\xBF\xBD x"}}},
        {"printf 'oops\\n' >&2", "", {{err, "oops"}}},
        {"printf 'no line feed' >&2", "", {{err, "no line feed"}}},
    };
    for (const auto& c : cases) {
        LineRecorder recorder;
        auto output = runner.run(shell(c.script), recorder.handler(), {});
        EXPECT_EQ(std::string(output.stdout.begin(), output.stdout.end()), c.stdoutBytes) << c.script;
        EXPECT_EQ(recorder.lines(), c.lines) << c.script;
    }
}

TEST_F(ToolRunnerProcessTest, LargeOutputOnBothStreamsIsKeptWhole) {
    // More than a pipe buffer on each stream at once: one loop must drain both or the child blocks.
    auto output = runner.runCollectingOutput(
        shell("head -c 300000 /dev/zero | tr '\\0' o; head -c 300000 /dev/zero | tr '\\0' e >&2"));
    EXPECT_EQ(output.stdout.size(), 300000u);
    EXPECT_EQ(output.stderr.size(), 300000u);
    EXPECT_EQ(output.exitCode, 0);
}

TEST_F(ToolRunnerProcessTest, OnlyStandardStreamsReachEachChildOfConcurrentRuns) {
    // A descriptor the test leaves inheritable must still not reach the children.
    int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 3);
    std::vector<std::future<ToolOutput>> runs;
    for (int i = 0; i < 10; ++i)
        runs.push_back(std::async(std::launch::async, [this] {
            return runner.runCollectingOutput(shell("ls /proc/$$/fd; readlink /proc/$$/fd/0"));
        }));
    for (auto& run : runs) {
        auto output = run.get();
        EXPECT_EQ(output.stdoutText(), "0\n1\n2\n/dev/null\n");
        EXPECT_EQ(output.exitCode, 0);
    }
    ::close(leaky);
}

TEST_F(ToolRunnerProcessTest, ChildStartsWithDefaultSignalsInItsOwnGroup) {
    // Ignored and blocked signals of this process must not carry over into the child.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGUSR1, &ignore, &previous);
    sigset_t block, oldMask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR2);
    ::pthread_sigmask(SIG_BLOCK, &block, &oldMask);

    auto killed = runner.runCollectingOutput(shell("kill -USR1 $$; exit 0"));
    // The child itself reads its mask (exec keeps both the process and its mask): the shell blocks every signal
    // while it waits for a command of its own, so a grep reading the shell's status could catch that mask instead.
    auto status = runner.runCollectingOutput(
        shell("echo $$; cut -d' ' -f5 /proc/$$/stat; exec grep SigBlk /proc/self/status"));

    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(killed.exitCode, SIGUSR1);
    auto text = status.stdoutText();
    auto firstLf = text.find('\n');
    auto secondLf = text.find('\n', firstLf + 1);
    EXPECT_EQ(text.substr(0, firstLf), text.substr(firstLf + 1, secondLf - firstLf - 1)) << "process group";
    EXPECT_NE(text.find("SigBlk:\t0000000000000000"), std::string::npos) << text;
}

TEST_F(ToolRunnerProcessTest, StandardInputIsEmpty) {
    auto output = runner.runCollectingOutput(shell("cat; echo end"));
    EXPECT_EQ(output.stdoutText(), "end\n");
}

TEST_F(ToolRunnerProcessTest, TimeOutTerminatesTheChild) {
    auto pending =
        std::async(std::launch::async, [this] { return runner.runCollectingOutput(shell("sleep 1000", 7)); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    EXPECT_EQ(clock.sleepers().front().duration, Clock::Duration(7s));
    clock.advance(7s);
    auto output = pending.get();
    EXPECT_TRUE(output.timedOut);
    EXPECT_EQ(output.exitCode, 15);
    EXPECT_FALSE(output.succeeded());
}

TEST_F(ToolRunnerProcessTest, ChildIgnoringTerminateIsKilledAfterGrace) {
    LineRecorder recorder;
    auto pending = std::async(std::launch::async, [&] {
        return runner.run(shell("trap '' TERM; echo ready; sleep 1000", 7), recorder.handler(), {});
    });
    recorder.waitUntilReady();
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(7s);
    waitForSleepOf(clock, grace);
    clock.advance(grace);
    auto output = pending.get();
    EXPECT_TRUE(output.timedOut);
    EXPECT_EQ(output.exitCode, 9);
}

TEST_F(ToolRunnerProcessTest, TimeOutEndsTheChildsWholeGroup) {
    // The child leaves a process behind that holds its output open; without the group signal the run would
    // wait for that process for ever.
    LineRecorder recorder;
    auto pending = std::async(std::launch::async,
                              [&] { return runner.run(shell("sleep 1000 & echo ready", 5), recorder.handler(), {}); });
    recorder.waitUntilReady();
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(5s);
    EXPECT_EQ(pending.get().stdoutText(), "ready\n");
}

TEST_F(ToolRunnerProcessTest, CancellationDuringARunTerminatesTheChild) {
    LineRecorder recorder;
    std::stop_source stop;
    auto pending = std::async(std::launch::async, [&] {
        return runner.run(shell("echo ready; sleep 1000"), recorder.handler(), stop.get_token());
    });
    recorder.waitUntilReady();
    stop.request_stop();
    auto output = pending.get();
    EXPECT_EQ(output.exitCode, 15);
    EXPECT_FALSE(output.timedOut);
    EXPECT_EQ(output.stdoutText(), "ready\n");
}

TEST_F(ToolRunnerProcessTest, CancellationBeforeTheStartEndsTheChildAtOnce) {
    std::stop_source stop;
    stop.request_stop();
    auto output = runner.run(shell("sleep 1000"), {}, stop.get_token());
    EXPECT_EQ(output.exitCode, 15);
    EXPECT_FALSE(output.timedOut);
}

TEST_F(ToolRunnerProcessTest, CancelledChildIgnoringTerminateIsKilledAfterGrace) {
    LineRecorder recorder;
    std::stop_source stop;
    auto pending = std::async(std::launch::async, [&] {
        return runner.run(shell("trap '' TERM; echo ready; sleep 1000"), recorder.handler(), stop.get_token());
    });
    recorder.waitUntilReady();
    stop.request_stop();
    waitForSleepOf(clock, grace);
    clock.advance(grace);
    EXPECT_EQ(pending.get().exitCode, 9);
}

// A descendant in a session of its own escapes the group signals and keeps the outputs open after the child
// has gone: the run returns once the child has exited and the grace period has passed, with what was said.
TEST_F(ToolRunnerProcessTest, ADescendantInItsOwnSessionDoesNotHoldTheRunOpen) {
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "exited");
        LineRecorder recorder;
        std::stop_source stop;
        // The child prints the descendant's id, then says it is ready; cancelled, it waits to be ended.
        auto pending = std::async(std::launch::async, [&] {
            return runner.run(
                shell(std::string("setsid sleep 1000 & echo $!; echo ready") + (cancelled ? "; sleep 1000" : "")),
                recorder.handler(), stop.get_token());
        });
        recorder.waitUntilReady();
        const pid_t descendant = std::stoi(recorder.lines().front().text);
        struct EndDescendant {
            pid_t pid;
            ~EndDescendant() { ::kill(pid, SIGKILL); }
        } endDescendant{descendant};
        // The descendant is in a session of its own only once setsid has run; a signal to the group before
        // that would still reach it.
        const auto started = std::chrono::steady_clock::now();
        while (::getsid(descendant) != descendant) {
            ASSERT_LT(std::chrono::steady_clock::now(), started + 30s) << "setsid never ran";
            std::this_thread::yield();
        }
        if (cancelled)
            stop.request_stop();
        // Each grace period on the clock is let pass until the run returns (a cancelled child may exit after
        // the first one ran out, which starts another). Without the cut the run would never return; the
        // deadline only turns that hang into a failure.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (pending.wait_for(0s) != std::future_status::ready) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the run is still open";
            const auto sleepers = clock.sleepers();
            if (!sleepers.empty()) {
                EXPECT_EQ(sleepers.front().duration, Clock::Duration(grace));
                clock.advance(grace);
            }
            std::this_thread::yield();
        }
        const auto output = pending.get();
        // A cancelled child ends by the terminate signal, or by the kill when the grace ran out first.
        if (cancelled)
            EXPECT_TRUE(output.exitCode == 15 || output.exitCode == 9) << output.exitCode;
        else
            EXPECT_EQ(output.exitCode, 0);
        EXPECT_EQ(output.stdoutText(), std::to_string(descendant) + "\nready\n");
        EXPECT_EQ(::kill(descendant, 0), 0) << "the descendant itself is left alone";
    }
}

/// True when the process has ended: reaped already, or a zombie waiting for its parent.
bool hasEnded(pid_t pid) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH;
    pollfd p{fd, POLLIN, 0};
    const bool ended = ::poll(&p, 1, 0) == 1;
    ::close(fd);
    return ended;
}

/// The signals a process ignores, from /proc (0 when it is gone).
std::uint64_t ignoredSignals(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigIgn:"))
            return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

// Side by side: a leftover in the child's own group that ignores SIGTERM and keeps the outputs open is ended with
// the group once the grace period runs out, and is gone when the run returns; one in a session of its own is left
// alone and doesn't hold the run open.
TEST_F(ToolRunnerProcessTest, ALeftoverInTheGroupEndsWithTheRunOneInItsOwnSessionStays) {
    struct Case {
        const char* name;
        bool inGroup;
        bool inSession;
        bool cancelled;
    };
    const Case cases[] = {
        {"in the group, child exited", true, false, false},
        {"in the group, child cancelled", true, false, true},
        {"both, child exited", true, true, false},
        {"both, child cancelled", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineRecorder recorder;
        std::stop_source stop;
        std::string script;
        if (c.inGroup)
            script += "(trap '' TERM; exec sleep 1000) & echo $!; ";
        if (c.inSession)
            script += "setsid sleep 1000 & echo $!; ";
        script += "echo ready";
        if (c.cancelled)
            script += "; sleep 1000";
        auto pending = std::async(std::launch::async,
                                  [&] { return runner.run(shell(script), recorder.handler(), stop.get_token()); });
        recorder.waitUntilReady();
        const auto lines = recorder.lines();
        const pid_t inGroup = c.inGroup ? std::stoi(lines.at(0).text) : 0;
        const pid_t inSession = c.inSession ? std::stoi(lines.at(c.inGroup ? 1 : 0).text) : 0;
        struct EndLeftovers {
            pid_t group, session;
            ~EndLeftovers() {
                for (const pid_t pid : {group, session})
                    if (pid > 0)
                        ::kill(pid, SIGKILL);
            }
        } endLeftovers{inGroup, inSession};
        // Signals sent before the leftovers have settled would reach them too early or not as meant.
        const auto started = std::chrono::steady_clock::now();
        while ((c.inGroup && (ignoredSignals(inGroup) & (1u << (SIGTERM - 1))) == 0) ||
               (c.inSession && ::getsid(inSession) != inSession)) {
            ASSERT_LT(std::chrono::steady_clock::now(), started + 30s) << "the leftovers never settled";
            std::this_thread::yield();
        }
        if (c.cancelled)
            stop.request_stop();
        // Every grace period on the clock is let pass until the run returns; the deadline only turns a hang into
        // a failure.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (pending.wait_for(0s) != std::future_status::ready) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the run is still open";
            const auto sleepers = clock.sleepers();
            if (!sleepers.empty()) {
                EXPECT_EQ(sleepers.front().duration, Clock::Duration(grace));
                clock.advance(grace);
            }
            std::this_thread::yield();
        }
        const auto output = pending.get();
        if (c.cancelled)
            EXPECT_TRUE(output.exitCode == 15 || output.exitCode == 9) << output.exitCode;
        else
            EXPECT_EQ(output.exitCode, 0);
        EXPECT_FALSE(output.timedOut);
        EXPECT_TRUE(output.stdoutText().ends_with("ready\n")) << output.stdoutText();
        EXPECT_TRUE(hasEnded(inGroup)) << "the leftover in the group outlived the run";
        if (c.inSession) {
            EXPECT_EQ(::kill(inSession, 0), 0) << "the one in its own session is left alone";
        }
    }
}

TEST_F(ToolRunnerProcessTest, StartFailuresAreLaunchErrors) {
    struct Case {
        CommandPlan plan;
        std::string text;
    };
    CommandPlan missing;
    missing.executable = "/nonexistent/folder/mytool";
    CommandPlan notExecutable;
    notExecutable.executable = QM_TEST_DATA_DIR "/CMakeLists.txt";
    CommandPlan missingFolder = shell("exit 0");
    missingFolder.workingDirectory = "/nonexistent/working/folder";
    CommandPlan bareName;
    bareName.executable = "sh"; // never looked up on the search path
    const Case cases[] = {
        {missing, "Couldn't run mytool: No such file or directory"},
        {notExecutable, "Couldn't run CMakeLists.txt: Permission denied"},
        {missingFolder, "Couldn't run sh: No such file or directory"},
        {bareName, "Couldn't run sh: No such file or directory"},
    };
    for (const auto& c : cases) {
        try {
            runner.runCollectingOutput(c.plan);
            ADD_FAILURE() << c.plan.executable << " started";
        } catch (const ToolLaunchError& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
            EXPECT_EQ(e.plan(), c.plan);
        }
    }
}

TEST_F(ToolRunnerProcessTest, WorkingDirectoryAndArgumentsReachTheChildUnchanged) {
    CommandPlan plan = shell("pwd; for a in \"$@\"; do echo \"[$a]\"; done", std::nullopt);
    plan.arguments.push_back("name");
    plan.arguments.insert(plan.arguments.end(), {"with space", "", "$HOME;`x`"});
    plan.workingDirectory = "/tmp";
    auto output = runner.runCollectingOutput(plan);
    EXPECT_EQ(output.stdoutText(), "/tmp\n[with space]\n[]\n[$HOME;`x`]\n");
}

TEST_F(ToolRunnerProcessTest, RelativeProgramComesFromTheAppsFolderNotTheWorkingFolder) {
    // Two programs of one relative name: one in this process's current folder, one in the child's working folder.
    namespace fs = std::filesystem;
    const std::string name = "qm-relative-tool-" + std::to_string(::getpid());
    auto writeTool = [&](const fs::path& folder, const std::string& says) {
        std::ofstream(folder / name) << "#!/bin/sh\necho " << says << "\n";
        fs::permissions(folder / name, fs::perms::owner_all);
    };
    std::error_code error;
    const auto here = fs::current_path(error);
    if (error || ::access(here.c_str(), W_OK) != 0)
        GTEST_SKIP() << "the current folder is not writable";
    writeTool(here, "app-folder");
    struct Remove {
        fs::path file;
        ~Remove() {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    } removeAtEnd{here / name};
    TemporaryFolder working("qm-relative-");
    writeTool(working.path(), "working-folder");

    CommandPlan plan;
    plan.executable = name;
    plan.workingDirectory = working.path().string();
    EXPECT_EQ(runner.runCollectingOutput(plan).stdoutText(), "app-folder\n");
}

TEST_F(ToolRunnerProcessTest, ChildSeesExactlyTheFilteredEnvironmentWithThePlansChanges) {
    ProcessToolRunner filtered({{"PATH", "/usr/bin:/bin"},
                                {"KEEP", "1"},
                                {"DROP_ME", "x"},
                                {"DYLD_INSERT_LIBRARIES", "evil"},
                                {"XCTestConfigurationFilePath", "/x"},
                                {"dyld_lower", "stays"}},
                               clock);
    CommandPlan plan;
    plan.executable = "/usr/bin/env";
    plan.environment = {{"DROP_ME", ""}, {"DYLD_INSERT_LIBRARIES", "given back"}, {"DEVELOPER_DIR", "/Xcode"}};
    auto output = filtered.runCollectingOutput(plan);
    EXPECT_EQ(output.stdoutText(), "DEVELOPER_DIR=/Xcode\nDYLD_INSERT_LIBRARIES=given back\nKEEP=1\n"
                                   "PATH=/usr/bin:/bin\ndyld_lower=stays\n");
}

} // namespace
} // namespace qm
