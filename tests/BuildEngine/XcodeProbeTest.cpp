#include "BuildEngine/XcodeProbe.hpp"

#include "Platform/Files/Files.hpp"
#include "ReleaseCore/Tools/ToolLaunchError.hpp"
#include "StandinTools.hpp"
#include "fakes/ScriptedToolRunner.hpp"
#include "support/XcodeStandin.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

using fakes::ScriptedToolRunner;

/// One scripted answer per run; none means the tool can't be started.
using Answers = std::vector<std::optional<ToolOutput>>;

// Returns an optional so that it can sit in Answers beside `cantStart`.
std::optional<ToolOutput> out(int exitCode, std::string stdoutText, std::string stderrText = {},
                              bool timedOut = false) {
    return ScriptedToolRunner::output(exitCode, std::move(stdoutText), std::move(stderrText), timedOut);
}

const std::optional<ToolOutput> cantStart = std::nullopt;
const std::string xcodeDir = "/Applications/Xcode.app/Contents/Developer";
const std::string versionText = "Xcode 26.1\nBuild version 17B55\n";

// `expected` without a value means that no usable Xcode was found. `runs` pins how far the probe
// got before it stopped, and a tool that couldn't be started counts as a run too.
struct ProbeCase {
    const char* name;
    std::optional<std::string> developerDir;
    Answers answers;
    std::optional<XcodeEnvironment> expected;
    std::size_t runs;
};

class XcodeProbeScripted : public testing::TestWithParam<ProbeCase> {};

// Feeds the scripted answers to the probe in order. The number of runs is checked as well as the
// result, because stopping early and going on can both end in the same empty answer.
TEST_P(XcodeProbeScripted, Answer) {
    const auto& c = GetParam();
    ScriptedToolRunner runner;
    // The counter is shared through a pointer because a lambda's captured copies are const when it
    // is called; the pointer can still advance the number it points to.
    auto next = std::make_shared<std::size_t>(0);
    runner.respond([&c, next](const CommandPlan& plan) -> ToolOutput {
        // at() throws if the probe starts more tools than the case has answers for, so an extra
        // run can't go unnoticed.
        const auto& answer = c.answers.at((*next)++);
        if (!answer)
            throw ToolLaunchError(plan, "No such file or directory");
        return *answer;
    });
    EXPECT_EQ(XcodeProbe::probe(runner, ToolPaths("/t"), c.developerDir), c.expected);
    EXPECT_EQ(runner.plans().size(), c.runs);
}

// The folder query must succeed even when a folder is given, though the given one is then reported
// unchanged. A failed or timed-out version query ends the probe, unless its output mentions the
// licence in any letter case: then the result has empty versions and the flag off. The last check
// only sets the flag, by exit code alone, so a timeout with code 0 still counts as accepted.
// Version lines are read from stdout and then stderr, the last match winning: "Xcode 16.0" gives
// way to "Xcode 16.4", and "Xcode26.9" is ignored for want of a space.
INSTANTIATE_TEST_SUITE_P(
    XcodeProbe, XcodeProbeScripted,
    testing::Values(ProbeCase{"ready",
                              std::nullopt,
                              {out(0, "  " + xcodeDir + "\n"), out(0, versionText), out(0, "")},
                              XcodeEnvironment{xcodeDir, "26.1", "17B55", true},
                              3},
                    ProbeCase{"given folder kept as given",
                              "/opt/Xcode-beta.app/Contents/Developer/",
                              {out(0, xcodeDir + "\n"), out(0, versionText), out(0, "")},
                              XcodeEnvironment{"/opt/Xcode-beta.app/Contents/Developer/", "26.1", "17B55", true},
                              3},
                    ProbeCase{
                        "select fails even with a given folder", "/opt/X", {out(2, "", "error")}, std::nullopt, 1},
                    ProbeCase{"select timed out", std::nullopt, {out(0, xcodeDir, "", true)}, std::nullopt, 1},
                    ProbeCase{"select can't start", std::nullopt, {cantStart}, std::nullopt, 1},
                    ProbeCase{"licence not agreed",
                              std::nullopt,
                              {out(0, xcodeDir), out(69, "", "You have not agreed to the Xcode LiCeNsE agreements.")},
                              XcodeEnvironment{xcodeDir, "", "", false},
                              2},
                    ProbeCase{"version timed out mentioning the licence",
                              std::nullopt,
                              {out(0, xcodeDir), out(0, "license", "", true)},
                              XcodeEnvironment{xcodeDir, "", "", false},
                              2},
                    ProbeCase{"version fails otherwise",
                              std::nullopt,
                              {out(0, xcodeDir), out(1, "", "tool 'xcodebuild' requires Xcode")},
                              std::nullopt,
                              2},
                    ProbeCase{"version can't start", std::nullopt, {out(0, xcodeDir), cantStart}, std::nullopt, 2},
                    ProbeCase{"first launch not done",
                              std::nullopt,
                              {out(0, xcodeDir), out(0, versionText), out(69, "")},
                              XcodeEnvironment{xcodeDir, "26.1", "17B55", false},
                              3},
                    ProbeCase{"licence check can't start",
                              std::nullopt,
                              {out(0, xcodeDir), out(0, versionText), cantStart},
                              XcodeEnvironment{xcodeDir, "26.1", "17B55", false},
                              3},
                    ProbeCase{"licence check exit code alone decides",
                              std::nullopt,
                              {out(0, xcodeDir), out(0, versionText), out(0, "", "", true)},
                              XcodeEnvironment{xcodeDir, "26.1", "17B55", true},
                              3},
                    ProbeCase{"later lines replace earlier, other lines ignored",
                              std::nullopt,
                              {out(0, xcodeDir),
                               out(0, "Xcode 16.0\nXcode26.9\n\nBuild version 1\n", "Xcode 16.4\nBuild version 16F6\n"),
                               out(0, "")},
                              XcodeEnvironment{xcodeDir, "16.4", "16F6", true},
                              3},
                    ProbeCase{"no version lines",
                              std::nullopt,
                              {out(0, xcodeDir), out(0, "something else\n"), out(0, "")},
                              XcodeEnvironment{xcodeDir, "", "", true},
                              3}),
    [](const auto& info) {
        // gtest allows only letters, digits and underscores in these names, so "select can't
        // start" becomes "select_can_t_start". Two case names must not become equal this way,
        // since gtest requires unique names.
        std::string name = info.param.name;
        // The cast matters because std::isalnum is undefined for negative values, which a plain
        // char can have.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Pins the exact commands. A given folder reaches the tools through DEVELOPER_DIR, on the folder
// query too. Only two answers are scripted because the outcome of the third run doesn't matter
// here, just its plan.
TEST(XcodeProbe, PlansOfTheThreeRuns) {
    ScriptedToolRunner runner;
    runner.answer(*out(0, xcodeDir));
    runner.answer(*out(0, versionText));
    XcodeProbe::probe(runner, ToolPaths("/t"), std::string("/X/Contents/Developer"));
    const std::map<std::string, std::string> env{{"DEVELOPER_DIR", "/X/Contents/Developer"}};
    EXPECT_EQ(runner.plans(),
              (std::vector<CommandPlan>{
                  CommandPlan{"/t/xcode-select", {"-p"}, env, std::nullopt, 20.0},
                  CommandPlan{"/t/xcrun", {"xcodebuild", "-version"}, env, std::nullopt, 60.0},
                  CommandPlan{"/t/xcrun", {"xcodebuild", "-checkFirstLaunchStatus"}, env, std::nullopt, 60.0},
              }));

    // Without a given folder the plans must carry no environment of their own, so that the
    // system's own choice of Xcode applies.
    ScriptedToolRunner plain;
    XcodeProbe::probe(plain, ToolPaths("/t"), std::nullopt);
    for (const auto& plan : plain.plans())
        EXPECT_TRUE(plan.environment.empty()) << plan.commandLine();
}

// The major version is the first non-empty part between dots, read as a whole number: "..25.3"
// gives 25, while "26beta" gives none. One leading plus is accepted, but "+-16.4" is not, and
// 99999999999999 doesn't fit an int and gives none.
TEST(XcodeEnvironment, MajorVersionAndNote) {
    struct Case {
        std::string version;
        std::optional<int> major;
        std::optional<std::string> note;
    } cases[] = {
        {"26.1", 26, std::nullopt},
        {"27", 27, std::nullopt},
        {"16.4", 16, "Quillmark is tested with Xcode 26 and 27. Releases with Xcode 16.4 may not work as expected."},
        {"28.0", 28, "Quillmark is tested with Xcode 26 and 27. Releases with Xcode 28.0 may not work as expected."},
        {"..25.3", 25,
         "Quillmark is tested with Xcode 26 and 27. Releases with Xcode ..25.3 may not work as expected."},
        {"", std::nullopt, std::nullopt},
        {"beta", std::nullopt, std::nullopt},
        {"26beta", std::nullopt, std::nullopt},
        {"+26.1", 26, std::nullopt},
        {"+-16.4", std::nullopt, std::nullopt},
        {"99999999999999.1", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        XcodeEnvironment environment{"/X", c.version, "", true};
        EXPECT_EQ(environment.majorVersion(), c.major) << c.version;
        // A version without a readable major number counts as tested, so the user gets no note
        // about a version that couldn't be determined.
        EXPECT_EQ(environment.isTested(), !c.note.has_value()) << c.version;
        EXPECT_EQ(environment.testedVersionNote(), c.note) << c.version;
    }
}

// A folder that ends in Developer, with or without a trailing slash, gives the folder two levels
// up; others come back unchanged. "/Developer" has just one level above it, so the climb ends at
// the root.
TEST(XcodeProbe, AppPath) {
    const std::pair<std::string, std::string> cases[] = {
        {"/Applications/Xcode.app/Contents/Developer", "/Applications/Xcode.app"},
        {"/Applications/Xcode-beta.app/Contents/Developer/", "/Applications/Xcode-beta.app"},
        {"/opt/xcode", "/opt/xcode"},
        {"/opt/Developer/tools", "/opt/Developer/tools"},
        {"/Developer", "/"},
    };
    for (const auto& [folder, app] : cases)
        EXPECT_EQ(XcodeProbe::appPath(folder), app) << folder;
}

// The probe against the stand-in tools, through the real runner.
class XcodeProbeStandins : public testing::Test {
protected:
    std::optional<XcodeEnvironment> probe(const std::map<std::string, std::string>& environment,
                                          const std::optional<std::string>& developerDir) {
        ProcessToolRunner runner(testing_support::standinEnvironment(environment));
        return XcodeProbe::probe(runner, testing_support::standinTools(), developerDir);
    }
    // The marker's presence is the signal, not its content. It takes effect only if the test also
    // passes this folder as the developer folder.
    void mark(std::string_view marker) { files::writeAtomically(developer_.path() / std::string(marker), ""); }

    TemporaryFolder developer_;
};

TEST_F(XcodeProbeStandins, DefaultXcode) {
    auto environment = probe({}, std::nullopt);
    ASSERT_TRUE(environment);
    // The stand-ins find their folder through the kernel, so links in the build path are resolved.
    const auto standins = std::filesystem::weakly_canonical(QM_BINARY_DIR "/standins");
    EXPECT_EQ(environment->developerDir, (standins / "Xcode.app" / "Contents" / "Developer").string());
    EXPECT_EQ(environment->version, "26.1");
    EXPECT_EQ(environment->buildVersion, "17B55");
    EXPECT_TRUE(environment->licenseAccepted);
    EXPECT_EQ(environment->testedVersionNote(), std::nullopt);
    EXPECT_EQ(XcodeProbe::appPath(environment->developerDir), (standins / "Xcode.app").string());
}

TEST_F(XcodeProbeStandins, GivenFolderAndOlderXcode) {
    const std::string dir = developer_.path().string();
    auto environment = probe({{"QM_STANDIN_XCODE_VERSION", "16.4"}, {"QM_STANDIN_XCODE_BUILD", "16F6"}}, dir);
    EXPECT_EQ(environment, (XcodeEnvironment{dir, "16.4", "16F6", true}));
    // Guards the dereference below: the EXPECT before it would let the test go on with an empty
    // result.
    ASSERT_TRUE(environment);
    EXPECT_EQ(environment->testedVersionNote(),
              "Quillmark is tested with Xcode 26 and 27. Releases with Xcode 16.4 may not work as expected.");
}

// Markers are never removed, so they add up and the order of the steps matters. Each new one stops
// the probe at an earlier point: first the flag goes off with the versions kept, then the versions
// go too, and finally there is no result.
TEST_F(XcodeProbeStandins, MarkerFilesInTheDeveloperFolder) {
    const std::string dir = developer_.path().string();
    mark(standins::firstLaunchMarker);
    EXPECT_EQ(probe({}, dir), (XcodeEnvironment{dir, "26.1", "17B55", false}));
    mark(standins::licenseMarker);
    EXPECT_EQ(probe({}, dir), (XcodeEnvironment{dir, "", "", false}));
    mark(standins::missingMarker);
    EXPECT_EQ(probe({}, dir), std::nullopt);
}

// Reaches the same states through an environment setting, for the case where no developer folder
// is given.
TEST_F(XcodeProbeStandins, EnvironmentSetting) {
    EXPECT_EQ(probe({{"QM_STANDIN_XCODE_STATE", "missing"}}, std::nullopt), std::nullopt);
    auto license = probe({{"QM_STANDIN_XCODE_STATE", "license"}}, std::nullopt);
    ASSERT_TRUE(license);
    EXPECT_FALSE(license->licenseAccepted);
    EXPECT_EQ(license->version, "");
}

} // namespace
} // namespace qm
