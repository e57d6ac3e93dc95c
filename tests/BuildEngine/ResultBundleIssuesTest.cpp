#include "BuildEngine/ResultBundleIssues.hpp"
#include "BuildEngine/BuildPlans.hpp"
#include "StandinTools.hpp"

#include "Platform/Files/Files.hpp"
#include "support/ResultBundle.hpp"
#include "support/XcodeStandin.hpp"

#include <gtest/gtest.h>

namespace qm {

// GoogleTest finds this by argument-dependent lookup, which doesn't look into the unnamed
// namespace below, so it has to stay directly in qm. Without it, a failed comparison wouldn't show
// the issues in this readable form.
void PrintTo(const BuildIssue& issue, std::ostream* out) {
    *out << (issue.isError ? "error " : "warning ") << '"' << issue.message
         << "\" file=" << issue.file.value_or("(none)")
         << " line=" << (issue.line ? std::to_string(*issue.line) : "(none)");
}

namespace {

using Issues = std::vector<BuildIssue>;

// The line is given as the reader reports it, counted from 1; empty braces stand for an absent
// file or line.
BuildIssue issue(std::string message, std::optional<std::string> file, std::optional<std::int64_t> line, bool isError) {
    return BuildIssue{std::move(message), std::move(file), line, isError};
}

// Leaves out the warnings key, so these cases also show that a missing array is accepted.
std::string oneError(const std::string& entry) {
    return R"({"errors":[)" + entry + "]}";
}

struct ParseCase {
    const char* name;
    std::string data;
    Issues expected;
};

TEST(ResultBundleIssues, Parse) {
    const ParseCase cases[] = {
        {"empty data", "", {}},
        {"not JSON", "Error: bundle not found", {}},
        {"top-level array", R"([{"message":"x"}])", {}},
        {"no arrays", "{}", {}},
        {"no message", oneError("{}"), {issue("Unknown error", {}, {}, true)}},
        {"numeric message", oneError(R"({"message":42})"), {issue("Unknown error", {}, {}, true)}},
        {"file and line",
         oneError(
             R"({"message":"m","sourceURL":"file:///Users/a/App/Settings.xcconfig#EndingLineNumber=12&StartingLineNumber=11"})"),
         {issue("m", "/Users/a/App/Settings.xcconfig", 12, true)}},
        {"line without value",
         oneError(R"({"message":"m","sourceURL":"file:///a/B.swift#StartingLineNumber="})"),
         {issue("m", "/a/B.swift", {}, true)}},
        {"line not a number",
         oneError(R"({"message":"m","sourceURL":"file:///a/B.swift#StartingLineNumber=seven"})"),
         {issue("m", "/a/B.swift", {}, true)}},
        {"plus sign",
         oneError(R"({"message":"m","sourceURL":"file:///a/B.swift#StartingLineNumber=+4"})"),
         {issue("m", "/a/B.swift", 5, true)}},
        {"two signs",
         oneError(R"({"message":"m","sourceURL":"file:///a/B.swift#StartingLineNumber=+-4"})"),
         {issue("m", "/a/B.swift", {}, true)}},
        {"no fragment",
         oneError(R"({"message":"m","sourceURL":"file:///a/B.swift"})"),
         {issue("m", "/a/B.swift", {}, true)}},
        {"percent-encoded path, first line",
         oneError(R"({"message":"m","sourceURL":"file:///Users/a/My%20App/main.swift#StartingLineNumber=0"})"),
         {issue("m", "/Users/a/My App/main.swift", 1, true)}},
        {"last fitting part wins",
         oneError(
             R"({"message":"m","sourceURL":"file:///a/B.swift#StartingLineNumber=3&&x&StartingLineNumber=7&StartingLineNumber=q"})"),
         {issue("m", "/a/B.swift", 8, true)}},
        {"largest number can't be counted from 1",
         oneError(R"({"message":"m","sourceURL":"file:///a/B.swift#StartingLineNumber=9223372036854775807"})"),
         {issue("m", "/a/B.swift", {}, true)}},
        {"absolute path without a scheme",
         oneError(R"({"message":"m","sourceURL":"/Users/a/App/B.swift#StartingLineNumber=4"})"),
         {issue("m", "/Users/a/App/B.swift", 5, true)}},
        {"relative path",
         oneError(R"({"message":"m","sourceURL":"Sources/B.swift#StartingLineNumber=4"})"),
         {issue("m", "Sources/B.swift", 5, true)}},
        {"host without a scheme is not part of the path",
         oneError(R"({"message":"m","sourceURL":"//mac.local/a/B.swift#StartingLineNumber=0"})"),
         {issue("m", "/a/B.swift", 1, true)}},
        {"source that is no URL", oneError(R"({"message":"m","sourceURL":"not a url"})"), {issue("m", {}, {}, true)}},
        {"source not a string", oneError(R"({"message":"m","sourceURL":7})"), {issue("m", {}, {}, true)}},
        {"errors before warnings",
         R"({"warnings":[{"message":"w1"},{"message":"w2"}],"errors":[{"message":"e1"}]})",
         {issue("e1", {}, {}, true), issue("w1", {}, {}, false), issue("w2", {}, {}, false)}},
        {"errors not all objects",
         R"({"errors":[{"message":"e1"},"e2"],"warnings":[{"message":"w"}]})",
         {issue("w", {}, {}, false)}},
    };
    // Input that isn't a JSON object gives an empty list rather than an exception, which would
    // fail the test here.
    for (const auto& c : cases)
        EXPECT_EQ(ResultBundleIssues::parse(c.data), c.expected) << c.name;
}

// Starts with a space because it's joined directly to each case's summary. The 2.1 has to match
// the version passed to problem below.
const std::string ending =
    " Nothing was sent to Apple, and your notes are saved. Fix it in Xcode, then try again. The version stays 2.1.";

// The summary holds only the sentence that varies; the test appends the shared ending. The output
// is the tool's text, which can end up in the details.
struct ProblemCase {
    const char* name;
    Issues issues;
    std::string output;
    std::string summary;
    std::string details;
    std::optional<std::string> filePath;
    std::optional<std::int64_t> line;
};

TEST(ResultBundleIssues, Problem) {
    // Files are counted by their last path component, so /x/main.swift and /y/main.swift make one.
    // Errors without a file still count: one such error and one in B.swift read "2 errors in
    // B.swift." The location comes from the first error that has a file, even if it has no line.
    // Warnings never reach the summary or details in these cases. Tool output is trimmed and
    // follows the errors after a blank line, or stands alone if there are none.
    const ProblemCase cases[] = {
        {"two errors in one file",
         {issue("First", "/Users/a/App/Settings.xcconfig", 3, true),
          issue("Second", "/Users/a/App/Settings.xcconfig", 9, true)},
         "",
         "2 errors in Settings.xcconfig.",
         "Settings.xcconfig:3: First\nSettings.xcconfig:9: Second",
         "/Users/a/App/Settings.xcconfig",
         3},
        {"one error",
         {issue("Missing return", "/a/main.swift", 4, true)},
         "",
         "1 error in main.swift.",
         "main.swift:4: Missing return",
         "/a/main.swift",
         4},
        {"three errors in two files",
         {issue("a", "/x/A.swift", 1, true), issue("b", "/x/B.swift", {}, true), issue("c", "/x/A.swift", 5, true)},
         "tail",
         "3 errors in 2 files.",
         "A.swift:1: a\nB.swift: b\nA.swift:5: c\n\ntail",
         "/x/A.swift",
         1},
        {"same name in two folders counts once",
         {issue("a", "/x/main.swift", 1, true), issue("b", "/y/main.swift", 2, true)},
         "",
         "2 errors in main.swift.",
         "main.swift:1: a\nmain.swift:2: b",
         "/x/main.swift",
         1},
        {"warnings only",
         {issue("deprecated", "/x/A.swift", 2, false)},
         "\n  ** ARCHIVE FAILED **\n\n",
         "The build stopped before it finished.",
         "** ARCHIVE FAILED **",
         std::nullopt,
         std::nullopt},
        {"error without a file",
         {issue("Signing requires a development team.", {}, {}, true)},
         "",
         "1 error stopped the build.",
         "Signing requires a development team.",
         std::nullopt,
         std::nullopt},
        {"location from the first error that has a file",
         {issue("no file", {}, {}, true), issue("with file", "/x/B.swift", {}, true)},
         "",
         "2 errors in B.swift.",
         "no file\nB.swift: with file",
         "/x/B.swift",
         std::nullopt},
        {"several errors without files",
         {issue("one", {}, {}, true), issue("two", {}, {}, true)},
         "",
         "2 errors stopped the build.",
         "one\ntwo",
         std::nullopt,
         std::nullopt},
    };
    // Kind, severity, title and both actions are the same whatever the issues are; only the
    // message, details and location depend on them.
    for (const auto& c : cases) {
        Problem p = ResultBundleIssues::problem("Atlas", "2.1", c.issues, c.output);
        EXPECT_EQ(p.kind, Problem::Kind::buildFailed) << c.name;
        EXPECT_EQ(p.severity, Problem::Severity::error) << c.name;
        EXPECT_EQ(p.title, "Xcode couldn't build Atlas") << c.name;
        EXPECT_EQ(p.message, c.summary + ending) << c.name;
        EXPECT_EQ(p.mainAction, Problem::Action::openInXcode) << c.name;
        EXPECT_EQ(p.secondaryAction, Problem::Action::tryAgain) << c.name;
        EXPECT_EQ(p.details, c.details) << c.name;
        EXPECT_EQ(p.filePath, c.filePath) << c.name;
        EXPECT_EQ(p.line, c.line) << c.name;
        EXPECT_TRUE(p.howTo.empty()) << c.name;
    }
}

// The stand-in xcresulttool, reached through the stand-in xcrun, prints what the reader parses.
TEST(ResultBundleIssues, ReadsTheStandinToolsOutput) {
    TemporaryFolder folder;
    const auto bundle = folder.path() / "Archive.xcresult";
    standins::BuildResults results;
    results.errors.push_back({"Swift Compiler Error", "Cannot find 'x' in scope", "/Users/a/My App/Sources/main.swift",
                              11, std::string("Atlas")});
    results.errors.push_back({"Build System Error", "Signing requires a development team.", {}, {}, {}});
    results.warnings.push_back({"Deprecation", "'f()' is deprecated", "/Users/a/App/Old.swift", 0, {}});
    standins::writeResultBundle(bundle, results);

    ProcessToolRunner runner(testing_support::standinEnvironment());
    BuildPlans plans(testing_support::standinTools());
    ToolOutput output = runner.runCollectingOutput(plans.buildResults(bundle));
    // Stops here with the tool's own output when the run fails, since comparing issues would then
    // say nothing about the cause.
    ASSERT_TRUE(output.succeeded()) << output.combinedText();
    EXPECT_EQ(ResultBundleIssues::parse(output.stdoutText()),
              (Issues{issue("Cannot find 'x' in scope", "/Users/a/My App/Sources/main.swift", 12, true),
                      issue("Signing requires a development team.", {}, {}, true),
                      issue("'f()' is deprecated", "/Users/a/App/Old.swift", 1, false)}));

    // This bundle was never written, so the tool has to fail, and whatever it leaves on standard
    // output has to parse to no issues.
    ToolOutput missing = runner.runCollectingOutput(plans.buildResults(folder.path() / "None.xcresult"));
    EXPECT_FALSE(missing.succeeded());
    EXPECT_TRUE(ResultBundleIssues::parse(missing.stdoutText()).empty());
}

} // namespace
} // namespace qm
