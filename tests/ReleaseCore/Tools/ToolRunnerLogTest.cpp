/*
 * Runs real child processes through a runner whose log goes to a diagnostic file in a temporary
 * folder, then reads the records back and compares the messages whole and in order. SetUp has to
 * point the file at the folder before a run, because messages() reads only from there. A line too
 * many fails a test just as a missing one does.
 */
#include "Diagnostics/DiagnosticFile.hpp"
#include "Diagnostics/DiagnosticRecord.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/SystemLog/SystemLog.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "ReleaseCore/Tools/ToolLaunchError.hpp"
#include "fakes/DiagnosticCapture.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace qm {
namespace {

class ToolRunnerLogTest : public ::testing::Test {
protected:
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& record : fakes::diagnosticRecords(folder.path())) {
            EXPECT_EQ(record.category, "tools");
            EXPECT_EQ(record.level, DiagnosticLog::Level::debug);
            out.push_back(record.message);
        }
        return out;
    }

    TemporaryFolder folder{"qm-tool-log-"};
    fakes::SilentSystemLog systemLog;
    DiagnosticFile file;
    // No test advances this clock, so the logged durations read 0.0s however long the child really
    // took.
    ManualClock clock;
    // Declared last because its initialiser uses the clock, the system log and the file, and
    // members are initialised in declaration order.
    ProcessToolRunner runner{{}, clock, std::chrono::seconds(1), DiagnosticLog("tools", systemLog, file)};

    void SetUp() override { file.configure(folder.path()); }
};

TEST_F(ToolRunnerLogTest, EachRunWritesARedactedStartLineAndAnExitLine) {
    CommandPlan plan{"/bin/sh", {"-c", "exit 3", "--password", "s3cret-value", "a b"}, {}, {}, {}};
    EXPECT_EQ(runner.runCollectingOutput(plan).exitCode, 3);
    std::stop_source stop;
    // Stopping before the run starts ends the sleep by SIGTERM at once; the log then reports
    // signal 15 in the same words as an exit code.
    stop.request_stop();
    EXPECT_EQ(runner.run(CommandPlan{"/bin/sleep", {"1000"}, {}, {}, {}}, {}, stop.get_token()).exitCode, 15);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "run /bin/sh -c 'exit 3' --password \u2039redacted\u203A 'a b'",
                              "sh exited 3 after 0.0s",
                              "run /bin/sleep 1000",
                              "sleep exited 15 after 0.0s",
                          }));
}

TEST_F(ToolRunnerLogTest, AStartFailureLogsOnlyTheStartLine) {
    EXPECT_THROW(runner.runCollectingOutput(CommandPlan{"/nonexistent/tool", {}, {}, {}, {}}), ToolLaunchError);
    EXPECT_EQ(messages(), (std::vector<std::string>{"run /nonexistent/tool"}));
}

} // namespace
} // namespace qm
