// The setup check: one unsigned build, answered by a script that leaves real fixture apps behind, then the
// built app examined item by item through the stand-in codesign; and the check on a sample project built by the
// stand-in xcodebuild.
#include "ReleasePipeline/SetupChecker.hpp"
#include "RoadWorld.hpp"
#include "StageFixture.hpp"
#include "fakes/ScriptedToolRunner.hpp"

namespace qm::testing {
namespace {

using fakes::ScriptedToolRunner;

class SetupCheckerTest : public StageFixture {
public:
    std::shared_ptr<ScriptedToolRunner> script = std::make_shared<ScriptedToolRunner>();
    std::vector<fs::path> bundlesSeen;

    SetupChecker checker() {
        auto configuration = this->configuration(false);
        configuration.runner = script;
        return SetupChecker(configuration);
    }

    /// The build leaves these apps in the products folder, signed ad hoc with the given codesign options.
    void buildLeaves(std::vector<fakes::FixtureApp> apps,
                     std::vector<std::string> signOptions = {"--options", "runtime"}) {
        script->respond([this, apps, signOptions](const CommandPlan& plan) {
            if (plan.arguments.size() > 1 && plan.arguments[1] == "build") {
                const auto at = [&](const std::string& option) {
                    return *(std::find(plan.arguments.begin(), plan.arguments.end(), option) + 1);
                };
                bundlesSeen.push_back(at("-resultBundlePath"));
                fs::create_directories(bundlesSeen.back());
                const fs::path products = fs::path(at("-derivedDataPath")) / "Build" / "Products" / "Release";
                for (const auto& app : apps) {
                    fs::remove_all(products / (app.name + ".app"));
                    const fs::path path = app.writeInto(products);
                    std::vector<std::string> args{"--force", "--sign", "-"};
                    args.insert(args.end(), signOptions.begin(), signOptions.end());
                    args.push_back(path.string());
                    world.run((standinBin / "codesign").string(), args);
                }
            }
            return ScriptedToolRunner::output(0);
        });
    }

    std::vector<std::string> lines;
    SetupChecker::LogLine log() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

TEST_F(SetupCheckerTest, ASetUpAppPassesEveryItem) {
    fakes::FixtureApp app;
    app.publicKey = publicKey;
    buildLeaves({app});
    const Project project = this->project();
    const auto result = checker().run(project, log());
    EXPECT_TRUE(result.allPassed());
    EXPECT_EQ(result.items, (std::vector<SetupChecker::Item>{
                                {"Sparkle is inside the app", true, "Sparkle 2.6.4"},
                                {"The update address is set", true, "https://updates.example.com/appcast.xml"},
                                {"The update key matches", true, "Same key as in your Keychain"},
                                {"Hardened runtime is on", true, "On"},
                            }));
    EXPECT_EQ(lines, (std::vector<std::string>{"Building Example once to check the setup", "Everything checks out"}));
    const CommandPlan plan = script->plans().front();
    EXPECT_EQ(std::vector<std::string>(plan.arguments.end() - 4, plan.arguments.end()),
              (std::vector<std::string>{"CODE_SIGN_IDENTITY=-", "CODE_SIGN_STYLE=Manual",
                                        "DEVELOPMENT_TEAM=", "PROVISIONING_PROFILE_SPECIFIER="}));
    EXPECT_EQ(plan.timeout, std::nullopt);

    // A second check builds into the same folder with a new result bundle; neither bundle stays.
    checker().run(project, log());
    ASSERT_EQ(bundlesSeen.size(), 2u);
    EXPECT_NE(bundlesSeen[0], bundlesSeen[1]);
    EXPECT_EQ(bundlesSeen[0].parent_path(), folder.path() / "DerivedData" / project.id.text() / "SetupCheck");
    EXPECT_FALSE(fs::exists(bundlesSeen[0]));
    EXPECT_FALSE(fs::exists(bundlesSeen[1]));
}

TEST_F(SetupCheckerTest, ItemsSayWhatIsMissing) {
    // A helper app listed first, the main app second: the main app is examined.
    fakes::FixtureApp helper;
    helper.name = "Aaa Helper";
    helper.bundleIdentifier = "com.example.helper";
    fakes::FixtureApp old;
    old.sparkleVersion = "2.3";
    old.feedURL.reset();
    buildLeaves({helper, old}, {});
    Project project = this->project();
    project.sparkle.reset();
    const auto result = checker().run(project, log());
    EXPECT_FALSE(result.allPassed());
    EXPECT_EQ(result.items,
              (std::vector<SetupChecker::Item>{
                  {"Sparkle is inside the app", false, "Sparkle 2.3"},
                  {"The update address is set", false, "SUFeedURL is missing."},
                  {"The update key matches", false, "SUPublicEDKey is a different key"},
                  {"Hardened runtime is on", false, "Turn on Hardened Runtime in Signing & Capabilities."},
              }));
    EXPECT_EQ(lines.back(), "Some checks didn't pass");
}

TEST_F(SetupCheckerTest, ASandboxedAppGetsAFifthItem) {
    const fs::path entitlements = folder.path() / "Example.entitlements";
    files::writeAtomically(entitlements, R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>com.apple.security.app-sandbox</key><true/></dict></plist>
)");
    fakes::FixtureApp app;
    app.publicKey = publicKey;
    buildLeaves({app}, {"--options", "runtime", "--entitlements", entitlements.string()});
    const auto result = checker().run(project(), log());
    ASSERT_EQ(result.items.size(), 5u);
    EXPECT_EQ(result.items[4].title, "Updates can install from the sandbox");
    EXPECT_FALSE(result.items[4].passed);
    EXPECT_FALSE(result.items[4].detail.empty());
}

TEST_F(SetupCheckerTest, WhileTheHookupIsPendingTheSourcesMustStartTheUpdater) {
    // The Tally sample as Set Up leaves it: the updater file added, the two lines not yet in its app delegate.
    fakes::FixtureApp app;
    app.publicKey = publicKey;
    buildLeaves({app});
    const fs::path tally = world.copySampleProject("Tally");
    Project project = this->project();
    project.containerPath = (tally / "Tally.xcodeproj").string();
    project.usesSwiftUILifecycle = false; // an app delegate, as the connect flow reads Tally
    files::writeAtomically(tally / "Tally" / "CheckForUpdates.swift",
                           "// Added by Quillmark.\nimport Sparkle\nfinal class AppUpdater {\n"
                           "    private let controller = SPUStandardUpdaterController(startingUpdater: true, "
                           "updaterDelegate: nil, userDriverDelegate: nil)\n}\n");
    const fs::path delegate = tally / "Tally" / "AppDelegate.swift";
    const std::string original = files::read(delegate);
    std::string pasted = original;
    pasted.insert(pasted.find("    private var windowController"), "    private let updater = AppUpdater()\n");
    const std::string shownLine = "        windowController = controller\n";
    pasted.insert(pasted.find(shownLine) + shownLine.size(), "        updater.installMenuItem()\n");
    const std::string hookup = SetupChecker::hookupTitle;
    struct Case {
        std::string name;
        std::vector<PendingSetupItem> pending;
        bool linesPasted;
        std::optional<SetupChecker::Item> item; ///< the item after the four of the built app
    };
    const std::vector<Case> cases{
        {"no hookup owed", {PendingSetupItem::setupCheck}, false, std::nullopt},
        {"the lines not pasted",
         {PendingSetupItem::updaterHookup, PendingSetupItem::setupCheck},
         false,
         SetupChecker::Item{hookup, false, "Paste the two lines into AppDelegate.swift."}},
        {"the lines pasted",
         {PendingSetupItem::updaterHookup, PendingSetupItem::setupCheck},
         true,
         SetupChecker::Item{hookup, true, "The app starts Sparkle's updater"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        files::writeAtomically(delegate, c.linesPasted ? pasted : original);
        project.pendingSetup = c.pending;
        const auto result = checker().run(project, log());
        ASSERT_FALSE(result.problem);
        ASSERT_EQ(result.items.size(), c.item ? 5u : 4u);
        if (c.item) {
            EXPECT_EQ(result.items.back(), *c.item);
        }
        const bool passes = !c.item || c.item->passed;
        EXPECT_EQ(result.allPassed(), passes);
        EXPECT_EQ(lines.back(), passes ? "Everything checks out" : "Some checks didn't pass");
    }
}

TEST_F(SetupCheckerTest, FailuresBecomeTheResultsProblem) {
    const Project project = this->project();

    // A failed build without readable issues.
    script->answer(ScriptedToolRunner::output(65, "", "error: build failed"));
    script->answer(ScriptedToolRunner::output(1));
    auto result = checker().run(project, log());
    ASSERT_TRUE(result.problem);
    EXPECT_TRUE(result.items.empty());
    EXPECT_FALSE(result.allPassed());
    EXPECT_EQ(result.problem->title, "Xcode couldn't build Example");
    EXPECT_EQ(result.problem->message, "The build stopped before it finished. Fix it in Xcode, then check again.");
    EXPECT_EQ(lines, std::vector<std::string>{"Building Example once to check the setup"});

    // With issues, the summary keeps its first sentence.
    script->answer(ScriptedToolRunner::output(65));
    script->answer(ScriptedToolRunner::output(
        0,
        R"({"errors":[{"message":"Oops","sourceURL":"file:///src/App.swift#StartingLineNumber=1"}],"warnings":[]})"));
    result = checker().run(project, log());
    EXPECT_EQ(result.problem->message, "1 error in App.swift. Fix it in Xcode, then check again.");

    // A build that leaves no app.
    script->answer(ScriptedToolRunner::output(0));
    result = checker().run(project, log());
    EXPECT_EQ(result.problem->title, "This release lost its built app");
}

// The setup check builds the sample through the stand-in xcodebuild and examines what it made.
TEST(SetupCheckOnASampleTest, PassesUntilTheProjectTurnsHardenedRuntimeOff) {
    if (!StandinWorld::standinsBuilt())
        GTEST_SKIP() << "the stand-in tools aren't built";
    RoadWorld road(true);
    const Project project = road.connect(ArchiveFormat::zip);
    const SetupChecker checker(road.configuration());
    const auto ignore = [](const std::string&) {};

    const SetupChecker::Result passing = checker.run(project, ignore);
    ASSERT_FALSE(passing.problem) << passing.problem->title << ": " << passing.problem->details;
    EXPECT_EQ(passing.items, (std::vector<SetupChecker::Item>{
                                 {"Sparkle is inside the app", true, "Sparkle 2.10.1"},
                                 {"The update address is set", true, "https://updates.example.com/pebble/appcast.xml"},
                                 {"The update key matches", true, "Same key as in your Keychain"},
                                 {"Hardened runtime is on", true, "On"},
                             }));

    // Pebble's sources start the updater already: an owed hookup passes at once.
    Project owing = project;
    owing.pendingSetup = {PendingSetupItem::updaterHookup, PendingSetupItem::setupCheck};
    const SetupChecker::Result started = checker.run(owing, ignore);
    ASSERT_EQ(started.items.size(), 5u);
    EXPECT_EQ(started.items.back(),
              (SetupChecker::Item{SetupChecker::hookupTitle, true, "The app starts Sparkle's updater"}));
    EXPECT_TRUE(started.allPassed());

    StandinWorld::replaceInFile(road.projectFolder / "Pebble.xcodeproj" / "project.pbxproj",
                                "ENABLE_HARDENED_RUNTIME = YES;", "ENABLE_HARDENED_RUNTIME = NO;");
    const SetupChecker::Result failing = checker.run(project, ignore);
    ASSERT_FALSE(failing.problem);
    ASSERT_EQ(failing.items.size(), 4u);
    EXPECT_FALSE(failing.items[3].passed);
    EXPECT_TRUE(failing.items[0].passed && failing.items[1].passed && failing.items[2].passed);
    EXPECT_FALSE(failing.allPassed());
}

} // namespace
} // namespace qm::testing
