#include "StandinTools.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

// xcrun runs only the stand-ins beside it: a name can't reach another folder or start xcrun again.
TEST(XcrunStandin, RunsOnlyToolsBesideIt) {
    ProcessToolRunner runner(testing_support::standinEnvironment());
    const std::string xcrun = testing_support::standinTools().xcrun();
    // A refused name gives exit code 72 whether it is a path, xcrun itself or an unknown tool, and
    // nothing on stdout; a call with no tool name at all gives 64.
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string stdoutText;
    } cases[] = {
        {{"xcodebuild", "-version"}, 0, "Xcode 26.1\nBuild version 17B55\n"},
        {{"../bin/xcodebuild", "-version"}, 72, ""},
        {{"/usr/bin/true"}, 72, ""},
        {{"..", "-version"}, 72, ""},
        {{"xcrun", "xcodebuild", "-version"}, 72, ""},
        {{"no-such-tool"}, 72, ""},
        {{""}, 72, ""},
        {{}, 64, ""},
    };
    for (const auto& c : cases) {
        CommandPlan plan{xcrun, c.arguments, {}, std::nullopt, 60.0};
        ToolOutput output = runner.runCollectingOutput(plan);
        EXPECT_EQ(output.exitCode, c.exitCode) << plan.commandLine();
        EXPECT_EQ(output.stdoutText(), c.stdoutText) << plan.commandLine();
    }
}

} // namespace
} // namespace qm
