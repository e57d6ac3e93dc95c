// The inspector's search and readers against scripted xcodebuild answers.
#include "ProjectIntegration/ProjectInspector.hpp"
#include "ReleaseCore/Tools/ToolLaunchError.hpp"

#include "StandinSupport.hpp"
#include "fakes/ScriptedToolRunner.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace qm {
namespace {

namespace fs = std::filesystem;
using fakes::ScriptedToolRunner;

// Gives one entry of the -showBuildSettings array for a native macOS app; callers add the square
// brackets. For "App" the target is App and the bundle identifier com.example.App. The extra text
// lands inside buildSettings right after the last value, so it has to begin with a comma.
std::string appEntry(const std::string& target, const std::string& extra = "") {
    return R"({"target": ")" + target + R"(", "buildSettings": {"PRODUCT_TYPE": "com.apple.product-type.application",
              "PLATFORM_NAME": "macosx", "TARGET_NAME": ")" +
           target + R"(", "PRODUCT_BUNDLE_IDENTIFIER": "com.example.)" + target + "\"" + extra + "}}";
}

// Stopping one short of the end means a flag in last place gives nullopt instead of a read past
// the end, and i + 1 also keeps an empty argument list from wrapping around.
std::optional<std::string> argumentAfter(const CommandPlan& plan, const std::string& flag) {
    for (std::size_t i = 0; i + 1 < plan.arguments.size(); ++i)
        if (plan.arguments[i] == flag)
            return plan.arguments[i + 1];
    return std::nullopt;
}

/// A project folder whose file names the given app targets; xcodebuild is scripted.
class InspectorSearch : public ::testing::Test {
protected:
    TemporaryFolder folder_{"qm-search-"};
    fs::path container_ = folder_.path() / "App.xcodeproj";
    ScriptedToolRunner runner_;
    std::map<std::string, std::string> answers_; ///< scheme → build settings JSON (absent: exit 65)
    // What xcodebuild -list prints. The script reads it, like answers_, at the moment of the run,
    // so a test may fill it before or after calling inspector().
    std::string listing_;
    // Schemes in the order their build settings were asked for, including those that were refused.
    std::vector<std::string> searched_;
    std::mutex searchedMutex_; ///< the scheme readers run at the same time

    void SetUp() override { fs::create_directories(container_); }

    // Writes a minimal property list project: {"App", "Agent"} becomes objects T0 and T1, both
    // listed in the targets of the project object R. Tests that leave this out have a container
    // folder without a project file.
    void appTargets(const std::vector<std::string>& names) {
        std::string targets, objects;
        for (std::size_t i = 0; i < names.size(); ++i) {
            targets += "T" + std::to_string(i) + ", ";
            objects += "T" + std::to_string(i) + " = {isa = PBXNativeTarget; name = \"" + names[i] +
                       "\"; productType = \"com.apple.product-type.application\"; };";
        }
        // The temporary stream closes at the end of this statement, so the file is complete before
        // an inspector reads it.
        std::ofstream(container_ / "project.pbxproj") << "{ objects = { R = {isa = PBXProject; targets = (" + targets +
                                                             "); }; " + objects + " }; rootObject = R; }";
    }

    // Installs the scripted answers on runner_ and returns an inspector that uses it. The lambda
    // holds this, so it sees later changes to the fixture's members. The checks run from the most
    // particular to the general: git first, then the listing, and whatever is left is taken to be
    // a build settings run.
    ProjectInspector inspector() {
        runner_.respond([this](const CommandPlan& plan) {
            if (plan.executable == ToolPaths::git())
                return ScriptedToolRunner::output(128, "", "fatal: not a git repository");
            if (plan.arguments.at(1) == "-list")
                return ScriptedToolRunner::output(0, listing_);
            // The dereference relies on every remaining plan carrying -scheme with a value.
            const auto scheme = *argumentAfter(plan, "-scheme");
            {
                // The lock covers only the push_back. The lookup in answers_ needs none as long as
                // no test changes the map while readers are running.
                std::lock_guard lock(searchedMutex_);
                searched_.push_back(scheme);
            }
            auto it = answers_.find(scheme);
            if (it == answers_.end())
                return ScriptedToolRunner::output(65, "", "xcodebuild: error: no such scheme");
            return ScriptedToolRunner::output(0, it->second);
        });
        return ProjectInspector(runner_, "/Applications/Xcode.app/Contents/Developer", "/tmp/derived",
                                ToolPaths("/usr/bin"));
    }
};

TEST_F(InspectorSearch, PlansCarryTheContainerXcodeAndTimeouts) {
    listing_ = R"({"project": {"schemes": ["App"], "configurations": ["Debug", "Release"]}})";
    answers_["App"] = "[" + appEntry("App") + "]";
    appTargets({"App"});
    auto i = inspector();
    const auto listing = i.listSchemes(container_);
    EXPECT_EQ(listing, (SchemeListing{{"App"}, {"Debug", "Release"}}));
    // The result is dropped on purpose, since only the recorded plan is checked. Beta isn't in the
    // listing, which shows that the configuration is passed on as given.
    i.showBuildSettings(container_, "App", "Beta");
    const auto plans = runner_.plans();
    // Neither call asks git anything: one plan for the listing and one for the settings.
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[0].executable, "/usr/bin/xcrun");
    EXPECT_EQ(plans[0].arguments,
              (std::vector<std::string>{"xcodebuild", "-list", "-json", "-project", container_.string()}));
    EXPECT_EQ(plans[0].timeout, 120);
    EXPECT_EQ(plans[0].environment.at("DEVELOPER_DIR"), "/Applications/Xcode.app/Contents/Developer");
    EXPECT_EQ(plans[1].arguments,
              (std::vector<std::string>{"xcodebuild", "-showBuildSettings", "-json", "-project", container_.string(),
                                        "-scheme", "App", "-configuration", "Beta", "-destination",
                                        "generic/platform=macOS", "-derivedDataPath", "/tmp/derived"}));
    EXPECT_EQ(plans[1].timeout, 300);
    EXPECT_EQ(ProjectInspector::containerArguments("/x/W.xcworkspace"),
              (std::vector<std::string>{"-workspace", "/x/W.xcworkspace"}));
}

TEST_F(InspectorSearch, PreferredSchemesFirstAndNoStopWithTwoAppTargets) {
    listing_ = R"({"project": {"schemes": ["Tools", "Agent", "App"]}})";
    answers_["Agent"] = "[" + appEntry("Agent") + "]";
    answers_["App"] = "[" + appEntry("App") + "]";
    appTargets({"App", "Agent"});
    const auto inspection = inspector().inspect(container_, std::nullopt, "Release");
    // Agent and App share their names with app targets, so they go ahead of Tools although Tools
    // is listed first. Two app targets in the project mean that the first hit doesn't end the
    // search, and all three are asked.
    EXPECT_EQ(searched_, (std::vector<std::string>{"Agent", "App", "Tools"}));
    EXPECT_EQ(inspection.candidates.size(), 2u);
    // Two candidates and no scheme asked for: nothing is picked, and the choice is left open.
    EXPECT_FALSE(inspection.app);
    EXPECT_TRUE(inspection.needsAppChoice());
}

TEST_F(InspectorSearch, OneAppTargetStopsAtTheFirstApp) {
    listing_ = R"({"project": {"schemes": ["App Debug", "App"]}})";
    answers_["App"] = "[" + appEntry("App") + "]";
    answers_["App Debug"] = "[" + appEntry("App") + "]";
    appTargets({"App"});
    const auto inspection = inspector().inspect(container_, std::nullopt, "Release");
    // App matches the target's name exactly and so goes ahead of App Debug, which is listed first.
    // Its answer covers the project's one app target, so App Debug is never asked even though it
    // has an answer ready.
    EXPECT_EQ(searched_, std::vector<std::string>{"App"});
    ASSERT_TRUE(inspection.app);
    EXPECT_EQ(inspection.app->scheme, "App");
}

TEST_F(InspectorSearch, TheAskedForSchemeComesFirstEvenWhenUnlisted) {
    // The warning line ahead of the JSON must not spoil the listing.
    listing_ = "warning: stale cache\n" + std::string(R"({"project": {"schemes": ["App", "Tools"]}})");
    answers_["Tools"] = "[" + appEntry("Tools") + "]";
    appTargets({"App", "Tools"});
    const auto inspection = inspector().inspect(container_, "Beta", "Release");
    // Beta is put in front of the listed schemes. It has no entry in answers_, so its run exits
    // with 65; App fails the same way, which leaves Tools as the one candidate.
    EXPECT_EQ(inspection.schemes, (std::vector<std::string>{"Beta", "App", "Tools"}));
    EXPECT_EQ(searched_.front(), "Beta");
    // The asked-for scheme yielded nothing; the only candidate is chosen.
    ASSERT_TRUE(inspection.app);
    EXPECT_EQ(inspection.app->targetName, "Tools");
}

TEST_F(InspectorSearch, EmptyListingMeansNoApp) {
    // An empty object is valid JSON without schemes, so the outcome is noApp and not the
    // unexpected output error that text which isn't JSON gives.
    listing_ = "{}";
    try {
        inspector().inspect(container_, std::nullopt, "Release");
        ADD_FAILURE();
    } catch (const InspectionError& e) {
        EXPECT_EQ(e, InspectionError::noApp());
    }
}

TEST_F(InspectorSearch, ListingFailuresAreNamed) {
    struct Case {
        ToolOutput output;
        InspectionError expected;
    };
    // The failure text is the last six lines that aren't blank, with standard output ahead of
    // standard error: of 1 to 6 and then 7, the 1 and the blank line fall away and 2 to 7 remain.
    // A timeout fails even with exit code 0, and an array is refused like text that isn't JSON,
    // because the listing has to be an object.
    const std::vector<Case> cases{
        {ScriptedToolRunner::output(69, "", "You have not agreed to the Xcode LICENSE agreements."),
         InspectionError::xcodeLicense()},
        {ScriptedToolRunner::output(1, "1\n2\n\n3\n4\n5\n6\n", "7\n"),
         InspectionError::xcodeFailed("2\n3\n4\n5\n6\n7")},
        {ScriptedToolRunner::output(0, "", "", true), InspectionError::xcodeFailed("")},
        {ScriptedToolRunner::output(0, "not json"),
         InspectionError::xcodeFailed("Unexpected output from xcodebuild -list.")},
        {ScriptedToolRunner::output(0, "[1]"),
         InspectionError::xcodeFailed("Unexpected output from xcodebuild -list.")},
    };
    for (const auto& c : cases) {
        // A fresh runner for each case keeps one case's answer from reaching the next.
        ScriptedToolRunner runner;
        runner.answer(c.output);
        ProjectInspector inspector(runner, std::nullopt, std::nullopt, ToolPaths("/usr/bin"));
        try {
            inspector.listSchemes(container_);
            ADD_FAILURE();
        } catch (const InspectionError& e) {
            EXPECT_EQ(e, c.expected) << e.what();
        }
    }
}

TEST_F(InspectorSearch, ALicenceComplaintInAWorkspaceEndsTheInspection) {
    container_ = folder_.path() / "W.xcworkspace";
    fs::create_directories(container_);
    listing_ = R"({"workspace": {"schemes": ["A", "B", "C", "D", "E", "F"]}})";
    answers_["A"] = "[" + appEntry("A") + "]";
    auto i = inspector();
    // This has to follow inspector(), which sets the fixture's own script on the same runner.
    runner_.respond([this](const CommandPlan& plan) {
        if (plan.arguments.at(1) == "-list")
            return ScriptedToolRunner::output(0, listing_);
        const auto scheme = *argumentAfter(plan, "-scheme");
        // Scheme A yields a usable app, yet the refusal from E must still end the whole
        // inspection. A licence error therefore isn't treated like a scheme that merely has no
        // app.
        if (scheme == "E")
            return ScriptedToolRunner::output(69, "", "Agreeing to the Xcode/iOS license requires admin privileges");
        return scheme == "A" ? ScriptedToolRunner::output(0, answers_["A"]) : ScriptedToolRunner::output(0, "[]");
    });
    try {
        i.inspect(container_, std::nullopt, "Release");
        ADD_FAILURE();
    } catch (const InspectionError& e) {
        EXPECT_EQ(e, InspectionError::xcodeLicense());
    }
}

TEST_F(InspectorSearch, BuildSettingsEntriesAreReadAsTheRulesSay) {
    // Each call reads one canned answer through its own runner and inspector. The scheme is "S",
    // which shows up again below as a fallback name.
    auto read = [this](const std::string& output) {
        ScriptedToolRunner runner;
        runner.answer(ScriptedToolRunner::output(0, output));
        ProjectInspector inspector(runner, std::nullopt, std::nullopt, ToolPaths("/usr/bin"));
        return inspector.showBuildSettings(container_, "S", "Release");
    };
    // A Mac Catalyst entry first, then the native one.
    const auto native = read(R"([{"buildSettings": {"PRODUCT_TYPE": "com.apple.product-type.application",
        "PLATFORM_NAME": "macosx", "IS_MACCATALYST": "YES", "TARGET_NAME": "Catalyst"}}, )" +
                             appEntry("Native") + "]");
    ASSERT_TRUE(native);
    // The native entry wins although the Catalyst one comes first; a Catalyst entry by itself,
    // checked next, gives no app at all.
    EXPECT_EQ(native->targetName, "Native");
    EXPECT_FALSE(read(R"([{"buildSettings": {"PRODUCT_TYPE": "com.apple.product-type.application",
        "PLATFORM_NAME": "macosx", "IS_MACCATALYST": "YES"}}])"));
    // One array member that isn't an object voids the whole answer, even though a valid app entry
    // follows it.
    EXPECT_FALSE(read("[1, " + appEntry("A") + "]"));
    EXPECT_FALSE(read("nothing"));

    // An entry with gaps and unusual value types. Without TARGET_NAME the target member is used,
    // and without PRODUCT_NAME the scheme's name. Numbers and booleans are turned into text, so
    // both 1 and true become "1", while the list is dropped.
    const auto odd =
        read(R"([{"target": "FromMember", "buildSettings": {"PRODUCT_TYPE": "com.apple.product-type.application",
        "PLATFORM_NAME": "macosx", "ENABLE_HARDENED_RUNTIME": 1, "DEVELOPMENT_TEAM": "", "INFOPLIST_FILE": "App/Info.plist",
        "SRCROOT": "/Users/me/App", "FLAG": true, "LIST": ["a"], "CODE_SIGN_ENTITLEMENTS": "/abs/App.entitlements"}}])");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->targetName, "FromMember");
    EXPECT_EQ(odd->productName, "S");
    EXPECT_EQ(odd->bundleIdentifier, "");
    EXPECT_EQ(odd->settings.at("ENABLE_HARDENED_RUNTIME"), "1");
    // The setting is kept as "1", but that text doesn't count as the hardened runtime being on.
    EXPECT_FALSE(odd->hardenedRuntime);
    // An empty team is the same as none.
    EXPECT_FALSE(odd->teamID);
    EXPECT_EQ(odd->settings.at("FLAG"), "1");
    EXPECT_FALSE(odd->settings.contains("LIST"));
    // INFOPLIST_FILE is relative, so it is joined to SRCROOT: /Users/me/App plus App/Info.plist.
    EXPECT_EQ(odd->infoPlistPath, "/Users/me/App/App/Info.plist");
    EXPECT_EQ(odd->projectFilePath, container_.string());
    EXPECT_FALSE(odd->sandboxed); // the entitlements file is missing

    const auto defaults = read("[" + appEntry("A") + "]");
    // Without SRCROOT the source root is the folder that holds the container.
    EXPECT_EQ(defaults->sourceRoot, folder_.path().string());
}

TEST_F(InspectorSearch, ToolsThatCantStartAreXcodeFailures) {
    // Throws in place of returning an output, as when the executable can't be started. The
    // inspector has to turn this into its own error type, because the catch below takes only
    // InspectionError.
    struct Refusing final : ToolRunning {
        ToolOutput run(const CommandPlan& plan, const ToolLineHandler&, std::stop_token) override {
            throw ToolLaunchError(plan, "No such file or directory");
        }
    } refusing;
    ProjectInspector inspector(refusing, std::nullopt, std::nullopt, ToolPaths("/nowhere"));
    try {
        inspector.listSchemes(container_);
        ADD_FAILURE();
    } catch (const InspectionError& e) {
        EXPECT_STREQ(e.what(), "Xcode couldn't read the project. Couldn't run xcrun: No such file or directory");
    }
}

TEST_F(InspectorSearch, ContainersMustBeNamedAndPresent) {
    auto i = inspector();
    for (const fs::path& bad :
         {folder_.path() / "App.XCODEPROJ", folder_.path() / "Gone.xcodeproj", folder_.path() / "App.txt"}) {
        // This folder is created so that only the capitals in its extension can be the reason for
        // refusing it. Gone.xcodeproj has the right extension but doesn't exist.
        if (bad.extension() == ".XCODEPROJ")
            fs::create_directories(bad);
        try {
            i.inspect(bad, std::nullopt, "Release");
            ADD_FAILURE() << bad;
        } catch (const InspectionError& e) {
            EXPECT_EQ(e, InspectionError::notAProject());
        }
    }
    // The container is checked before anything is launched, so a bad path costs no xcodebuild run.
    EXPECT_TRUE(runner_.plans().empty());
}

TEST_F(InspectorSearch, SchemeReadersKeepListingOrderAndTwelveSchemes) {
    std::string schemes;
    // Builds "S0", "S1" and so on up to "S14", with a comma before each but the first. That is
    // three more than the twelve schemes that get read.
    for (int n = 0; n < 15; ++n)
        schemes += (n ? ", \"S" : "\"S") + std::to_string(n) + "\"";
    listing_ = R"({"project": {"configurations": ["Release"], "schemes": [)" + schemes + "]}}";
    // Even schemes build App and odd ones Other, so many schemes share two targets. S3 loses its
    // answer and exits with 65, and S14 gets a target of its own that lies beyond the limit.
    for (int n = 0; n < 15; ++n)
        answers_["S" + std::to_string(n)] = "[" + appEntry(n % 2 ? "Other" : "App") + "]";
    answers_.erase("S3");
    answers_["S14"] = "[" + appEntry("Late") + "]";
    auto i = inspector();
    const auto choices = i.schemeChoices(container_, "/ignored.xcodeproj", "com.example.App");
    ASSERT_EQ(choices.schemes.size(), 12u);
    // S0 builds com.example.App, the identifier passed in, so it is this app; S1 builds
    // com.example.Other. S3, whose run fails, stays in the list as notAnApp and isn't dropped.
    EXPECT_EQ(choices.schemes[0], (SchemeChoice{"S0", SchemeChoice::Kind::thisApp}));
    EXPECT_EQ(choices.schemes[1], (SchemeChoice{"S1", SchemeChoice::Kind::otherApp}));
    EXPECT_EQ(choices.schemes[3], (SchemeChoice{"S3", SchemeChoice::Kind::notAnApp}));
    EXPECT_EQ(choices.schemes[11].name, "S11");
    EXPECT_EQ(choices.configurations, std::vector<std::string>{"Release"});
    const auto targets = i.appTargets(container_);
    // Each target appears once, under the first listed scheme that builds it. Late doesn't appear,
    // because S14 is never read.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].scheme, "S0");
    EXPECT_EQ(targets[1].scheme, "S1");
}

} // namespace
} // namespace qm
