#include "BundleInspection/CodesignInspector.hpp"

#include "Platform/Files/Files.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "ReleaseCore/Tools/ToolLaunchError.hpp"
#include "fakes/FixtureApp.hpp"
#include "fakes/ScriptedToolRunner.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

namespace fs = std::filesystem;
using fakes::ScriptedToolRunner;

// QM_BINARY_DIR is a string macro that the build has to define. The order of these two constants
// matters: within one source file they are initialised from top to bottom, and tools is made from
// standins.
const fs::path standins = fs::path(QM_BINARY_DIR) / "standins" / "bin";
const ToolPaths tools{standins};

TEST(CodesignInspectorTest, RunsTheToolWithItsArgumentsAndTimeouts) {
    ScriptedToolRunner runner;
    // The folder needn't exist, because the scripted runner records the plans and starts nothing.
    CodesignInspector inspector(runner, ToolPaths("/tools"));
    inspector.verify("/apps/My App.app");
    inspector.readDetails("/apps/My App.app");
    // Two calls make three plans, since readDetails() asks for the entitlements separately. The
    // path with a space stays a single argument without quotes, as no shell takes part. Verifying
    // may take 300 seconds, each display 120.
    const std::vector<CommandPlan> expected{
        {"/tools/codesign", {"--verify", "--deep", "--strict", "--verbose=2", "/apps/My App.app"}, {}, {}, 300.0},
        {"/tools/codesign", {"-d", "--verbose=4", "/apps/My App.app"}, {}, {}, 120.0},
        {"/tools/codesign", {"-d", "--entitlements", "-", "--xml", "/apps/My App.app"}, {}, {}, 120.0},
    };
    EXPECT_EQ(runner.plans(), expected);
}

TEST(CodesignInspectorTest, VerifyResultFollowsExitCodeAndTimeout) {
    struct Case {
        ToolOutput output;
        // Empty means the item verified; a value is the text of the failure.
        std::optional<std::string> result;
    };
    // A failure without any output gives an empty string, not nullopt, so callers must test
    // whether a value is present and not whether it has text. A timeout counts as failure even
    // with exit code 0. In the last case standard output comes first, and a line break separates
    // it from standard error.
    const std::vector<Case> cases{
        {ScriptedToolRunner::output(0, "", "App.app: valid on disk\n"), std::nullopt},
        {ScriptedToolRunner::output(1, "", "App.app: code object is not signed at all\n"),
         "App.app: code object is not signed at all\n"},
        {ScriptedToolRunner::output(1), ""},
        {ScriptedToolRunner::output(0, "partial", "", true), "partial"},
        {ScriptedToolRunner::output(3, "out", "err"), "out\nerr"},
    };
    for (const auto& c : cases) {
        // A new runner for each case keeps answers from carrying over to the next one.
        ScriptedToolRunner runner;
        runner.answer(c.output);
        EXPECT_EQ(CodesignInspector(runner, tools).verify("/a.app"), c.result);
    }
}

TEST(CodesignInspectorTest, DetailsJoinStandardErrorThenOutputAndDropFailedEntitlements) {
    const std::string xml = R"(<?xml version="1.0"?><plist version="1.0"><dict>)"
                            R"(<key>com.apple.security.app-sandbox</key><true/></dict></plist>)";
    ScriptedToolRunner runner;
    // The display exits with 1 on purpose: its text must be parsed all the same. The fields are
    // also spread over both streams, so finding the team shows that standard output is read too.
    runner.answer(ScriptedToolRunner::output(1, "TeamIdentifier=ABCDE12345\n", "Identifier=com.example.app\n"));
    runner.answer(ScriptedToolRunner::output(0, xml));
    auto details = CodesignInspector(runner, tools).readDetails("/a.app");
    // Standard error leads here, the reverse of the order verify() uses for its failure text.
    EXPECT_EQ(details.rawOutput, "Identifier=com.example.app\nTeamIdentifier=ABCDE12345\n");
    EXPECT_EQ(details.teamID, "ABCDE12345") << "a failed display still parses";
    EXPECT_TRUE(details.sandboxed);

    runner.answer(ScriptedToolRunner::output(0));
    // The XML is the same that gave a sandboxed app above; only the exit code differs.
    // Entitlements from a failed call must be dropped even when they would parse.
    runner.answer(ScriptedToolRunner::output(1, xml));
    EXPECT_FALSE(CodesignInspector(runner, tools).readDetails("/a.app").sandboxed);
    runner.answer(ScriptedToolRunner::output(0));
    // Exit code 0 doesn't help if the call timed out, because the output may be incomplete.
    runner.answer(ScriptedToolRunner::output(0, xml, "", true));
    EXPECT_FALSE(CodesignInspector(runner, tools).readDetails("/a.app").sandboxed);
}

TEST(CodesignInspectorTest, AToolThatCantStartIsPassedOn) {
    ProcessToolRunner runner(ProcessToolRunner::processEnvironment());
    CodesignInspector inspector(runner, ToolPaths("/nonexistent-tools"));
    // The exception has to get through unchanged. If verify() returned its text instead, a missing
    // tool would look like a bad signature.
    EXPECT_THROW(inspector.verify("/a.app"), ToolLaunchError);
    EXPECT_THROW(inspector.readDetails("/a.app"), ToolLaunchError);
}

/// The stand-in codesign, run for real: what it prints is what the inspector reads.
class CodesignStandinTest : public ::testing::Test {
protected:
    TemporaryFolder folder_{"codesign-standin-"};
    ProcessToolRunner runner_{ProcessToolRunner::processEnvironment()};
    // Built from runner_, so it must stay declared after it: members are initialised in the order
    // of declaration.
    CodesignInspector inspector_{runner_, tools};

    // Runs the tool directly, without the inspector, so that signing doesn't rely on the code
    // being tested. The item goes last, after the options. The function has to return void because
    // ASSERT_TRUE leaves it with a plain return.
    void sign(const fs::path& item, std::vector<std::string> options) {
        std::vector<std::string> arguments{"--force"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(item.string());
        const ToolOutput out = runner_.runCollectingOutput(CommandPlan{tools.codesign(), arguments, {}, {}, 60.0});
        ASSERT_TRUE(out.succeeded()) << out.combinedText();
    }
};

TEST_F(CodesignStandinTest, ADeveloperIDSignatureReadsBackCompletely) {
    const fs::path app = fakes::FixtureApp{}.writeInto(folder_.path());
    const fs::path entitlementsFile = folder_.path() / "App.entitlements";
    // Each key feeds one field checked below: the sandbox, the network client and the list of
    // lookup names, whose order must be kept.
    fakes::FixtureApp::writePlist(entitlementsFile,
                                  PlistDict{{"com.apple.security.app-sandbox", true},
                                            {"com.apple.security.network.client", true},
                                            {"com.apple.security.temporary-exception.mach-lookup.global-name",
                                             PlistArray{"com.example.app-spki", "com.example.app-spks"}}});
    // The timestamp option must show up as hasSecureTimestamp and the runtime option as
    // hardenedRuntime. The team ID expected below is the part in brackets at the end of the
    // identity.
    sign(app, {"--sign", "Developer ID Application: Example Maker (ABCDE12345)", "--timestamp", "--options", "runtime",
               "--entitlements", entitlementsFile.string()});

    EXPECT_EQ(inspector_.verify(app), std::nullopt);
    const auto details = inspector_.readDetails(app);
    EXPECT_EQ(details.identifier, "com.example.app");
    EXPECT_FALSE(details.isAdHoc);
    EXPECT_EQ(details.developerIDAuthority(), "Developer ID Application: Example Maker (ABCDE12345)");
    EXPECT_EQ(details.teamID, "ABCDE12345");
    EXPECT_TRUE(details.hasSecureTimestamp);
    EXPECT_TRUE(details.hardenedRuntime);
    // False because the entitlements file doesn't contain such a key.
    EXPECT_FALSE(details.getTaskAllow);
    EXPECT_TRUE(details.sandboxed);
    EXPECT_TRUE(details.networkClient);
    EXPECT_EQ(details.machLookupNames, (std::vector<std::string>{"com.example.app-spki", "com.example.app-spks"}));
}

TEST_F(CodesignStandinTest, AnAdHocSignatureWithoutRuntime) {
    const fs::path app = fakes::FixtureApp{}.writeInto(folder_.path());
    // A single dash as identity asks codesign for an ad hoc signature, which has no certificate
    // and therefore neither authorities nor a team.
    sign(app, {"--sign", "-"});
    const auto details = inspector_.readDetails(app);
    EXPECT_TRUE(details.isAdHoc);
    EXPECT_FALSE(details.hardenedRuntime);
    EXPECT_FALSE(details.hasSecureTimestamp);
    EXPECT_EQ(details.teamID, std::nullopt);
    EXPECT_TRUE(details.authorities.empty());
    EXPECT_FALSE(details.sandboxed);
}

TEST_F(CodesignStandinTest, VerificationCatchesEveryChangeAfterSigning) {
    const fakes::FixtureApp fixture;
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> change;
        std::string lastLine; ///< relative to the app
    };
    // The percent sign marks where the app's path goes, which isn't known until the app is
    // written. The cases cover changed, added and removed files, a file within the nested
    // framework, and links that point elsewhere.
    const std::vector<Case> cases{
        {"modified", [](const fs::path& app) { fakes::FixtureApp::write(app / "Contents/PkgInfo", "APPLxxxx"); },
         "file modified: %/Contents/PkgInfo"},
        {"added", [](const fs::path& app) { fakes::FixtureApp::write(app / "Contents/Resources/extra.txt", "x"); },
         "file added: %/Contents/Resources/extra.txt"},
        {"missing", [](const fs::path& app) { fs::remove(app / "Contents/Resources/en.lproj/Main.strings"); },
         "file missing: %/Contents/Resources/en.lproj/Main.strings"},
        {"framework",
         [](const fs::path& app) {
             fakes::FixtureApp::write(app / "Contents/Frameworks/Sparkle.framework/Versions/B/Sparkle", "patched");
         },
         "file modified: %/Contents/Frameworks/Sparkle.framework/Versions/B/Sparkle"},
        {"link retargeted",
         [](const fs::path& app) {
             const fs::path current = app / "Contents/Frameworks/Sparkle.framework/Versions/Current";
             fs::remove(current);
             // Folder A is created so that the new link resolves. What verification must notice is
             // the changed target, not a broken link.
             fs::create_directories(current.parent_path() / "A");
             fs::create_directory_symlink("A", current);
         },
         "file modified: %/Contents/Frameworks/Sparkle.framework/Versions/Current"},
        {"link out of the bundle",
         [](const fs::path& app) { fs::create_symlink("/etc/passwd", app / "Contents/Resources/escape"); },
         "In symlink: %/Contents/Resources/escape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder and its own copy of the app, so one change can't cause the
        // failure of another.
        const fs::path where = folder_.path() / c.name;
        const fs::path app = fixture.writeInto(where);
        sign(app, {"--sign", "-"});
        // Shows that the app was intact before the change; without this, the failure below could
        // have come from the signing.
        ASSERT_EQ(inspector_.verify(app), std::nullopt);
        c.change(app);
        const auto failure = inspector_.verify(app);
        ASSERT_TRUE(failure);
        std::string expected = c.lastLine;
        expected.replace(expected.find('%'), 1, app.string());
        // Searches for the line within the output, because the tool may print other lines around
        // it.
        EXPECT_NE(failure->find(expected), std::string::npos) << *failure;
    }
}

TEST_F(CodesignStandinTest, AnUnsignedAppDoesntVerifyAndHasNoDetails) {
    const fs::path app = fakes::FixtureApp{}.writeInto(folder_.path());
    // The whole text is compared, including the final line break, so the tool's message must
    // arrive untrimmed.
    EXPECT_EQ(inspector_.verify(app), app.string() + ": code object is not signed at all\n");
    const auto details = inspector_.readDetails(app);
    EXPECT_EQ(details.authorities, std::vector<std::string>{});
    // No authorities alone doesn't make a signature ad hoc: an unsigned app has none either and
    // must not be reported as one.
    EXPECT_FALSE(details.isAdHoc);
}

TEST_F(CodesignStandinTest, ASignedDiskImageVerifiesUntilItChanges) {
    const fs::path image = folder_.path() / "Example.dmg";
    fakes::FixtureApp::write(image, "image bytes");
    sign(image, {"--sign", "Developer ID Application: Example Maker (ABCDE12345)", "--timestamp"});
    EXPECT_EQ(inspector_.verify(image), std::nullopt);
    const auto details = inspector_.readDetails(image);
    // A disk image has no Info.plist to take an identifier from, so the file name without its
    // extension is expected.
    EXPECT_EQ(details.identifier, "Example");
    EXPECT_TRUE(details.hasSecureTimestamp);

    std::string bytes = files::read(image);
    // Only the first letter changes, from "i" to "I". The length stays the same, so the change can
    // only be found in the content.
    bytes[0] = 'I';
    fakes::FixtureApp::write(image, bytes);
    EXPECT_NE(inspector_.verify(image), std::nullopt);
}

} // namespace
} // namespace qm
