/*
 * Checks the values around a tool run without starting a child: command lines, JSON, hashing,
 * output text, environment filtering, line cutting, tool paths and launch errors. Most tests
 * compare exact results, many from a table of cases, so edge cases such as empty arguments or
 * broken UTF-8 are pinned down as firmly as the usual ones. The collector tests feed chunks in by
 * hand and look at both the lines passed to the callback and the bytes kept.
 */
#include "ReleaseCore/Tools/OutputCollector.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "ReleaseCore/Tools/ToolLaunchError.hpp"
#include "ReleaseCore/Tools/ToolPaths.hpp"

#include "Diagnostics/Redactor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include <unordered_set>

namespace qm {
namespace {

Bytes bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

TEST(ToolRunnerValuesTest, CommandLineQuotesSpacedElementsAndRedactsSecrets) {
    struct Case {
        std::string executable;
        std::vector<std::string> arguments;
        std::string line;
    };
    // Only an element with a space gets quotes: an empty argument just leaves two spaces in a row,
    // and an apostrophe stays bare. The line is therefore for reading, not for pasting into a
    // shell. A secret is replaced whether it follows its option as the next element or after an
    // equals sign, and the quotes its space would have brought go with it.
    const Case cases[] = {
        {"/usr/bin/xcrun", {"stapler", "staple", "/tmp/My App.app"}, "/usr/bin/xcrun stapler staple '/tmp/My App.app'"},
        {"/tools/My Tool", {}, "'/tools/My Tool'"},
        {"/bin/t", {"a", "", "b"}, "/bin/t a  b"},
        {"/bin/t",
         {"--password", "hunter2 x", "--secret=abc"},
         "/bin/t --password \u2039redacted\u203A --secret=\u2039redacted\u203A"},
        {"/bin/t", {"it's"}, "/bin/t it's"},
    };
    for (const auto& c : cases) {
        CommandPlan plan{c.executable, c.arguments, {}, std::nullopt, std::nullopt};
        EXPECT_EQ(plan.commandLine(), c.line);
    }
    EXPECT_EQ((CommandPlan{"/usr/bin/xcrun", {}, {}, {}, {}}).toolName(), "xcrun");
}

TEST(ToolRunnerValuesTest, CommandPlanJsonKeepsAbsentOptionalsOut) {
    CommandPlan bare{"/bin/t", {"x"}, {{"A", "1"}}, std::nullopt, std::nullopt};
    // The working folder and the timeout have no key at all when unset, rather than a null; the
    // keys come out in alphabetical order.
    EXPECT_EQ(json::compact(json::encode(bare)),
              R"({"arguments":["x"],"environment":{"A":"1"},"executable":"/bin/t"})");
    CommandPlan full{"/bin/t", {}, {}, "/work dir", 2.5};
    EXPECT_EQ(json::decode<CommandPlan>(json::encode(full)), full);
    // Reading is more lenient than writing: an explicit null counts as absent, and so does a
    // missing timeout.
    EXPECT_EQ(json::decode<CommandPlan>(json::parse(R"({"executable":"/a","arguments":[],"environment":{},
        "workingDirectory":null})")),
              (CommandPlan{"/a", {}, {}, std::nullopt, std::nullopt}));
    // In turn: no executable, no arguments, and a timeout given as a string instead of a number.
    for (const char* broken : {R"({"arguments":[],"environment":{}})", R"({"executable":"/a","environment":{}})",
                               R"({"executable":"/a","arguments":[],"environment":{},"timeout":"5"})"})
        EXPECT_THROW(json::decode<CommandPlan>(json::parse(broken)), JsonError) << broken;
}

TEST(ToolRunnerValuesTest, EqualPlansHashAlike) {
    CommandPlan a{"/bin/t", {"x"}, {{"A", "1"}}, "/w", 10.0};
    CommandPlan b = a;
    b.timeout = 10;
    // The set is sure to drop the second plan only if equal plans also hash alike; a hash that
    // left them apart would give a size of 2.
    std::unordered_set<CommandPlan> set{a, b};
    EXPECT_EQ(set.size(), 1u);
    b.arguments.push_back("y");
    EXPECT_NE(a, b);
}

TEST(ToolRunnerValuesTest, CombinedTextAndDecoding) {
    struct Case {
        std::string out, err, combined;
    };
    // A line feed is put between the two texts only when neither is empty, even if the first
    // already ends in one, so "out\n" and "err" are parted by a blank line. Each broken byte here,
    // the cut-off 0xC3 and the stray 0xFF, turns into U+FFFD, written as EF BF BD.
    const Case cases[] = {
        {"", "", ""},
        {"", "only error\n", "only error\n"},
        {"out\n", "", "out\n"},
        {"out\n", "err", "out\n\nerr"},
        {"a\xC3", "\xFF", "a\xEF\xBF\xBD\n\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        ToolOutput output{0, bytes(c.out), bytes(c.err), false};
        EXPECT_EQ(output.combinedText(), c.combined);
    }
    // Success needs both exit code 0 and no timeout, so a run that timed out fails even with code
    // 0.
    EXPECT_FALSE((ToolOutput{0, {}, {}, true}).succeeded());
    EXPECT_FALSE((ToolOutput{1, {}, {}, false}).succeeded());
    EXPECT_TRUE((ToolOutput{0, {}, {}, false}).succeeded());
}

TEST(ToolRunnerValuesTest, EnvironmentFilterDropsOnlyTheNamedVariables) {
    const std::map<std::string, std::string> environment{
        {"DYLD_LIBRARY_PATH", "x"},
        {"__XPC_DYLD_X", "x"},
        {"__XCODE_BUILT_PRODUCTS", "x"},
        {"XCTestConfigurationFilePath", "x"},
        {"XCTest", "x"},
        {"OS_ACTIVITY_DT_MODE", "x"},
        {"NSUnbufferedIO", "x"},
        {"dyld_x", "keep"},
        {"OS_ACTIVITY_DT_MODE_X", "keep"},
        {"NSUnbufferedIOX", "keep"},
        {"XDYLD_", "keep"},
        {"xctest", "keep"},
        {"HOME", "/home/u"},
    };
    // Names match by case and from their start: dyld_x, xctest and XDYLD_ stay.
    // OS_ACTIVITY_DT_MODE and NSUnbufferedIO must match whole, so the same names with a suffix
    // stay too.
    EXPECT_EQ(ProcessToolRunner::filteredEnvironment(environment),
              (std::map<std::string, std::string>{{"HOME", "/home/u"},
                                                  {"NSUnbufferedIOX", "keep"},
                                                  {"OS_ACTIVITY_DT_MODE_X", "keep"},
                                                  {"XDYLD_", "keep"},
                                                  {"dyld_x", "keep"},
                                                  {"xctest", "keep"}}));
    // An empty value in the changes removes the variable instead of setting it empty: A goes, B is
    // replaced and C is added.
    EXPECT_EQ(ProcessToolRunner::childEnvironment({{"A", "1"}, {"B", "2"}}, {{"A", ""}, {"C", "3"}, {"B", "x"}}),
              (std::map<std::string, std::string>{{"B", "x"}, {"C", "3"}}));
}

TEST(ToolRunnerValuesTest, CollectorCutsLinesAcrossChunks) {
    std::vector<std::pair<ToolStream, std::string>> lines;
    OutputCollector collector([&](ToolStream s, const std::string& line) { lines.emplace_back(s, line); });
    auto add = [&](ToolStream s, std::string_view chunk) {
        collector.append(s, reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
    };
    add(ToolStream::stdout, "ab");
    // "e1" is complete here and is reported at once, ahead of the stdout line begun earlier; the
    // "e" waits in a remainder kept apart from that of stdout.
    add(ToolStream::stderr, "e1\ne");
    add(ToolStream::stdout, "c\xC3"); // a two-byte character split over two chunks
    // The first byte completes the split character, the first line feed ends "abc\xC3\xA9", and
    // the second yields an empty line.
    add(ToolStream::stdout, "\xA9\n\n");
    add(ToolStream::stdout, "");
    add(ToolStream::stdout, "tail");
    collector.flush();
    // The first flush hands out the unfinished lines, stdout before stderr; a second one must not
    // report them again.
    collector.flush();
    using L = std::pair<ToolStream, std::string>;
    EXPECT_EQ(lines, (std::vector<L>{{ToolStream::stderr, "e1"},
                                     {ToolStream::stdout, "abc\xC3\xA9"},
                                     {ToolStream::stdout, ""},
                                     {ToolStream::stdout, "tail"},
                                     {ToolStream::stderr, "e"}}));
    // The kept bytes are the chunks joined unchanged: line feeds stay, and flushing adds none
    // after "tail".
    EXPECT_EQ(collector.bytes(ToolStream::stdout), bytes("abc\xC3\xA9\n\ntail"));
    EXPECT_EQ(collector.bytes(ToolStream::stderr), bytes("e1\ne"));
}

/// Processor time of the calling thread: what the work costs, however busy the machine is.
std::chrono::nanoseconds threadTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST(ToolRunnerValuesTest, ALongLineCostsTimeInProportionToItsLength) {
    // 2 MiB without a line feed in 64-byte chunks: searching the whole unfinished line for every chunk reads
    // about 32 GiB and takes many seconds; reading each chunk once takes milliseconds.
    std::size_t lineLength = 0;
    OutputCollector collector([&](ToolStream, const std::string& line) { lineLength = line.size(); });
    const std::vector<std::uint8_t> chunk(64, 'x');
    // 32768 chunks of 64 bytes make 2,097,152 bytes, the length the one reported line must have.
    constexpr std::size_t chunks = 32768;
    const auto start = threadTime();
    for (std::size_t i = 0; i < chunks; ++i)
        collector.append(ToolStream::stdout, chunk.data(), chunk.size());
    // The closing line feed is sent inside the measured span, so building and reporting the long
    // line counts towards the cost as well.
    const std::uint8_t lineFeed = '\n';
    collector.append(ToolStream::stdout, &lineFeed, 1);
    const auto spent = threadTime() - start;
    EXPECT_EQ(lineLength, chunks * chunk.size());
    EXPECT_LT(spent, std::chrono::seconds(3));
}

TEST(ToolRunnerValuesTest, ToolPathsComeFromOneRoot) {
    auto paths = ToolPaths::fromEnvironment({{"QM_TOOL_ROOT", "/opt/tools"}});
    EXPECT_EQ(paths.xcrun(), "/opt/tools/xcrun");
    EXPECT_EQ(paths.xcodeSelect(), "/opt/tools/xcode-select");
    EXPECT_EQ(paths.spctl(), "/opt/tools/spctl");
    EXPECT_EQ(paths.ditto(), "/opt/tools/ditto");
    EXPECT_EQ(paths.codesign(), "/opt/tools/codesign");
    EXPECT_EQ(paths.hdiutil(), "/opt/tools/hdiutil");
    // git and curl are static and keep their fixed paths whatever the root is.
    EXPECT_EQ(ToolPaths::git(), "/usr/bin/git");
    EXPECT_EQ(ToolPaths::curl(), "/usr/bin/curl");
    // An empty variable counts as unset; taken literally, it would give an empty root.
    EXPECT_EQ(ToolPaths::fromEnvironment({{"QM_TOOL_ROOT", ""}}).root(), ToolPaths::defaultRoot());
    EXPECT_EQ(ToolPaths::fromEnvironment({}).root(), ToolPaths::defaultRoot());
    // QM_BINARY_DIR has to be a string literal from the build, since it is joined to the next
    // literal at compile time.
    EXPECT_EQ(ToolPaths::defaultRoot(), std::filesystem::path(QM_BINARY_DIR "/standins/bin"));
}

TEST(ToolRunnerValuesTest, LaunchErrorNamesTheTool) {
    ToolLaunchError error(CommandPlan{"/usr/bin/hdiutil", {}, {}, {}, {}}, "Permission denied");
    // The message names the tool by the last part of its path, while reason() returns the bare
    // cause without that prefix.
    EXPECT_STREQ(error.what(), "Couldn't run hdiutil: Permission denied");
    EXPECT_EQ(error.reason(), "Permission denied");
}

} // namespace
} // namespace qm
