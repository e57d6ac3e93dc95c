// The shared process layer's own options: standard input, the exact environment and raw chunks.
#include "ReleaseCore/Tools/ChildProcess.hpp"
#include "Platform/Concurrency/Clock.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

namespace qm {
namespace {

struct Captured {
    std::string out;
    std::string err;
    ChildProcessEnd end;
};

Captured runShell(const std::string& script, std::optional<std::string> input,
                  std::map<std::string, std::string> environment = {}) {
    ManualClock clock;
    CommandPlan plan{"/bin/sh", {"-c", script}, {}, {}, {}};
    Captured captured;
    ChildProcessSetup setup;
    setup.environment = std::move(environment);
    setup.standardInput = std::move(input);
    setup.onChunk = [&captured](ToolStream stream, const std::uint8_t* data, std::size_t size) {
        (stream == ToolStream::stdout ? captured.out : captured.err).append(reinterpret_cast<const char*>(data), size);
    };
    captured.end = runChildProcess(plan, setup, clock, std::chrono::seconds(1), {});
    return captured;
}

TEST(ChildProcessTest, StandardInputIsWrittenWholeThenClosed) {
    // More than a socket buffer holds, so the input goes out across several polls.
    std::string big(1 << 20, 'x');
    big += "end";
    const auto c = runShell("cat; echo done >&2", big);
    EXPECT_EQ(c.out, big);
    EXPECT_EQ(c.err, "done\n");
    EXPECT_TRUE(c.end.exited);
    EXPECT_EQ(c.end.code, 0);

    EXPECT_EQ(runShell("cat", std::string()).out, "");
    // Without input the child reads /dev/null, which ends at once.
    EXPECT_EQ(runShell("cat; echo end", std::nullopt).out, "end\n");
}

TEST(ChildProcessTest, AChildThatStopsReadingEarlyLosesTheRestAndTheRunGoesOn) {
    // Writing to a reader that has gone must neither raise SIGPIPE here nor hang the run.
    const auto c = runShell("head -c 3; exit 4", std::string(4 << 20, 'y'));
    EXPECT_EQ(c.out, "yyy");
    EXPECT_TRUE(c.end.exited);
    EXPECT_EQ(c.end.code, 4);
}

TEST(ChildProcessTest, TheChildGetsExactlyTheGivenEnvironment) {
    const auto c = runShell("env", std::nullopt, {{"PATH", "/usr/bin:/bin"}, {"LANG", "en_US.UTF-8"}});
    // sh adds PWD (and maybe SHLVL, _) itself; nothing of the test's own environment arrives.
    EXPECT_NE(c.out.find("PATH=/usr/bin:/bin\n"), std::string::npos);
    EXPECT_NE(c.out.find("LANG=en_US.UTF-8\n"), std::string::npos);
    EXPECT_EQ(c.out.find("HOME="), std::string::npos) << c.out;
}

TEST(ChildProcessTest, ASignalEndIsToldApartFromAnExit) {
    const auto killed = runShell("kill -KILL $$", std::nullopt);
    EXPECT_FALSE(killed.end.exited);
    EXPECT_EQ(killed.end.code, SIGKILL);
    const auto exited = runShell("exit 9", std::nullopt);
    EXPECT_TRUE(exited.end.exited);
    EXPECT_EQ(exited.end.code, 9);
}

} // namespace
} // namespace qm
