/*
 * Plans a complete Sparkle setup for a small Xcode project on disk and checks the result down to
 * the build settings. SetupPlanner::plan() takes the inspection, the update address and optionally
 * a public key, and returns the changes, the steps, the new file texts and the originals they were
 * made from. The tests read the planned texts back as property lists and project objects, and two
 * of them hand the plan to ProjectWriter, which applies it, refuses stale files and can undo. The
 * inspection and the files on disk are separate inputs, so a test may change either one to reach a
 * case.
 */
#include "PlanningFixtures.hpp"

#include "ProjectIntegration/LineDiff.hpp"
#include "ProjectIntegration/PBXProj.hpp"
#include "ProjectIntegration/ProjectWriter.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"
#include "ProjectIntegration/UpdaterFile.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

// The address the plan has to write into the project when it is made for feedLocation().
const std::string tinyFeed = "https://updates.example.com/tiny/appcast.xml";

// GoogleTest builds a new fixture object for every test, so edits to tiny's files and inspection
// don't reach the next test.
class SetupPlannerTest : public ::testing::Test {
protected:
    TinyProject tiny;
};

TEST_F(SetupPlannerTest, PlansTheWholeSetupOfAnAppKitAppWithoutSparkle) {
    const auto plan = SetupPlanner::plan(tiny.inspection, feedLocation());
    EXPECT_EQ(titlesOf(plan), (std::vector<std::string>{
                                  "Add the Sparkle package", "Add the update address to the Info.plist",
                                  "Add the update settings to the project", "Turn on hardened runtime",
                                  "Let Xcode fill in the version numbers", "Keep the version numbers in the project",
                                  "Add CheckForUpdates.swift to the project", "Add CheckForUpdates.swift"}));
    EXPECT_EQ(stepTitlesOf(plan),
              (std::vector<std::string>{"Sparkle updates", "A key that signs your updates", "Your update address"}));
    EXPECT_EQ(plan.steps[0].detail, "Adds the Sparkle package to Tiny");
    // The project has no public key and none was passed in, so the plan says that one must be made
    // and fills the setting with a placeholder meanwhile.
    EXPECT_TRUE(plan.needsNewKey);
    const std::string pbxPath = tiny.projectFile().string();
    const std::string plistPath = tiny.infoPlist().string();
    const std::string swiftPath = (tiny.root() / "Tiny/CheckForUpdates.swift").string();
    EXPECT_EQ(plan.updaterFilePath, swiftPath);
    EXPECT_EQ(plan.createdFiles, std::vector<std::string>{swiftPath});
    // Three texts but two originals: the project file and the Info.plist exist already,
    // CheckForUpdates.swift doesn't.
    ASSERT_EQ(plan.files.size(), 3u);
    EXPECT_EQ(plan.originals.size(), 2u);
    EXPECT_EQ(plan.files.at(swiftPath), UpdaterFile::appKitTemplate);

    // Each change's diff shows only its own edit, chained on the one before.
    for (std::size_t i = 0; i < plan.changes.size(); ++i) {
        const auto& change = plan.changes[i];
        EXPECT_FALSE(change.diff.empty()) << change.title;
        EXPECT_NE(change.before, change.after) << change.title;
        // Looks ahead to the next change of the same file and stops there, because later ones are
        // compared with their own predecessor. For changes[0], an edit of the project file, this
        // skips the Info.plist change that follows it.
        for (std::size_t j = i + 1; j < plan.changes.size(); ++j) {
            if (plan.changes[j].filePath == change.filePath) {
                EXPECT_EQ(plan.changes[j].before, change.after) << change.title;
                break;
            }
        }
    }
    EXPECT_TRUE(plan.changes[0].diff.starts_with("--- a/Tiny.xcodeproj/project.pbxproj\n"));
    // In a diff, /dev/null as the old name marks a file that doesn't exist yet.
    EXPECT_TRUE(plan.changes.back().diff.starts_with("--- /dev/null\n+++ b/Tiny/CheckForUpdates.swift\n"));

    // The Info.plist names build settings and the project file holds their values, so both halves
    // need checking: SUFeedURL points at SPARKLE_FEED_URL, whose value is checked per
    // configuration below.
    const auto info = plistlibRead(plan.files.at(plistPath));
    EXPECT_EQ(info["SUFeedURL"], "$(SPARKLE_FEED_URL)");
    EXPECT_EQ(info["SUPublicEDKey"], "$(SPARKLE_PUBLIC_ED_KEY)");
    EXPECT_EQ(info["CFBundleShortVersionString"], "$(MARKETING_VERSION)");
    EXPECT_EQ(info["CFBundleVersion"], "$(CURRENT_PROJECT_VERSION)");

    // The same text is read in two ways: as raw objects to reach settings by id, and through
    // PBXProj for packages, targets and file references.
    const auto objects = openstepObjects(plan.files.at(pbxPath));
    const auto project = PBXProj::parse(plan.files.at(pbxPath));
    for (const auto& id : {debugID, releaseID}) {
        const auto& settings = objects[id]["buildSettings"];
        EXPECT_EQ(settings["SPARKLE_FEED_URL"], tinyFeed);
        EXPECT_EQ(settings["SPARKLE_PUBLIC_ED_KEY"], "NEW-KEY-MADE-WHEN-YOU-CLICK-SET-UP");
        EXPECT_EQ(settings["ENABLE_HARDENED_RUNTIME"], "YES");
        // The project's own 1.0 wins over the 3.1 in the Info.plist, because the setting was
        // defined already.
        EXPECT_EQ(settings["MARKETING_VERSION"], "1.0");
        // The build number the Info.plist now names is defined nowhere else: it keeps the Info.plist's.
        EXPECT_EQ(settings["CURRENT_PROJECT_VERSION"], "7");
    }
    ASSERT_EQ(project.remotePackages().size(), 1u);
    EXPECT_EQ(project.remotePackages()[0].repositoryURL, "https://github.com/sparkle-project/Sparkle");
    EXPECT_EQ(project.remotePackages()[0].minimumVersion, "2.10.0");
    const auto target = project.target("Tiny");
    ASSERT_TRUE(target);
    ASSERT_EQ(project.productDependencies(*target).size(), 1u);
    EXPECT_EQ(project.productDependencies(*target)[0].productName, "Sparkle");
    // Exact counts fail both when an entry is missing and when it was added twice, in the build
    // phases, the group and the file references alike.
    EXPECT_EQ(project.buildPhaseFiles("A10000000000000000000004").size(), 1u);
    EXPECT_EQ(project.buildPhaseFiles("A10000000000000000000009").size(), 2u);
    EXPECT_EQ(objects["A10000000000000000000006"]["children"].size(), 2u);
    EXPECT_EQ(project.fileReferences("CheckForUpdates.swift").size(), 1u);
}

// Planning twice must give the same list of changes, so what was shown before the key existed
// still describes what gets written afterwards.
TEST_F(SetupPlannerTest, ThePlanForReviewAndThePlanWithTheKeyDifferOnlyInTheKey) {
    const auto review = SetupPlanner::plan(tiny.inspection, feedLocation());
    const auto real = SetupPlanner::plan(tiny.inspection, feedLocation(), std::string("cmVhbC1rZXk="));
    // A key handed in is still new to the project, so the flag stays true: it follows from the
    // inspection, which has no key, and not from this argument.
    EXPECT_TRUE(real.needsNewKey);
    EXPECT_EQ(titlesOf(review), titlesOf(real));
    const std::string pbx = real.files.at(tiny.projectFile().string());
    // The equals sign at the end of the key forces quotes in the project file's format; without
    // them the file wouldn't parse.
    EXPECT_NE(pbx.find("SPARKLE_PUBLIC_ED_KEY = \"cmVhbC1rZXk=\";"), std::string::npos);
    // A leftover placeholder would end up as the app's public key, so its absence is checked apart
    // from the new value.
    EXPECT_EQ(pbx.find("NEW-KEY-MADE-WHEN-YOU-CLICK-SET-UP"), std::string::npos);

    // Applying writes exactly the plan, and undoing gives the project back byte for byte.
    const std::string before = readFile(tiny.projectFile());
    ProjectWriter writer{BackupManager(tiny.backups())};
    const auto record = writer.apply(real, "Set Up");
    for (const auto& [path, text] : real.files)
        EXPECT_EQ(readFile(path), text) << path;
    // Undoing works from the record that apply() returned. Edited files get their old bytes back,
    // and the created Swift file is removed.
    writer.undo(record);
    EXPECT_EQ(readFile(tiny.projectFile()), before);
    EXPECT_EQ(readFile(tiny.infoPlist()), TinyProject::infoPlistText);
    EXPECT_FALSE(fs::exists(*real.updaterFilePath));
}

TEST_F(SetupPlannerTest, AFileChangedAfterPlanningIsRefusedAndNothingIsWritten) {
    const auto plan = SetupPlanner::plan(tiny.inspection, feedLocation(), std::string("a2V5"));
    // One added space is enough: the text on disk no longer matches what the plan was made from.
    writeFile(tiny.infoPlist(), std::string(TinyProject::infoPlistText) + " ");
    // The project file hasn't changed since planning, yet it must stay untouched too. A plan
    // applied by half would leave the Info.plist and the settings it names out of step.
    const std::string project = readFile(tiny.projectFile());
    ProjectWriter writer{BackupManager(tiny.backups())};
    const auto error = fakes::thrown<SetupError>([&] { writer.apply(plan, "Set Up"); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Info.plist changed since Quillmark read it. Review the changes again.");
    EXPECT_EQ(readFile(tiny.projectFile()), project);
    EXPECT_FALSE(fs::exists(*plan.updaterFilePath));
    // Not even the backup folder exists, so the comparison with the originals has to run before
    // the first backup and the first write.
    EXPECT_FALSE(fs::exists(tiny.backups()));
}

TEST_F(SetupPlannerTest, AnInfoPlistThatCantBeEditedAsTextIsRefusedByName) {
    struct Case {
        std::string name;
        std::string infoPlist;
        // Where the inspection says the feed address is kept, which decides the edit the planner
        // tries.
        SettingLocation feedLocation;
        std::string message;
    };
    const std::string refusal =
        "Quillmark can't edit Info.plist, because it isn't a plain property list. Add Sparkle's sandbox settings in "
        "Xcode instead.";
    // The length is given because the UTF-16 text contains null bytes; built from the bare literal
    // it would end after three bytes. The last row is a well-formed property list, so it isn't
    // refused as a whole and fails later, when the address should replace a boolean.
    const std::vector<Case> cases{
        {"binary", std::string("bplist00\xd1\x01\x02Q", 12), SettingLocation::none(), refusal},
        {"UTF-16", std::string("\xff\xfe<\0?\0x\0m\0l\0", 12), SettingLocation::none(), refusal},
        {"not a property list", "just text\n", SettingLocation::none(), refusal},
        {"value not a string",
         "<plist version=\"1.0\"><dict><key>SUFeedURL</key><true/></dict></plist>",
         SettingLocation::infoPlistLiteral(),
         "Quillmark couldn't set SUFeedURL in Info.plist, because its value there isn't text. Change it in Xcode, "
         "then try again."},
    };
    // Each row overwrites both the Info.plist and the feed location, so nothing carries over from
    // the row before.
    for (const auto& c : cases) {
        writeFile(tiny.infoPlist(), c.infoPlist);
        tiny.inspection.sparkle.feedLocation = c.feedLocation;
        const auto error = fakes::thrown<SetupError>([&] { SetupPlanner::plan(tiny.inspection, feedLocation()); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind(), SetupError::Kind::projectFile) << c.name;
        EXPECT_EQ(std::string(error->what()), c.message) << c.name;
    }
}

TEST_F(SetupPlannerTest, AnAppWithoutAnInfoPlistGetsANewOne) {
    tiny.app().infoPlistPath.reset();
    // As part of a file name this becomes Tiny-Tool: the space turns into a hyphen and the
    // exclamation mark goes.
    tiny.app().productName = "Tiny Tool!";
    const auto plan = SetupPlanner::plan(tiny.inspection, feedLocation(), std::string("a2V5"));
    const std::string created = (tiny.root() / "Configuration/Tiny-Tool-Info.plist").string();
    EXPECT_EQ(titlesOf(plan)[1], "Create Configuration/Tiny-Tool-Info.plist");
    EXPECT_TRUE(plan.changes[1].diff.starts_with("--- /dev/null\n+++ b/Configuration/Tiny-Tool-Info.plist\n"));
    EXPECT_EQ(plan.createdFiles[0], created);
    const auto info = plistlibRead(plan.files.at(created));
    EXPECT_EQ(info["SUPublicEDKey"], "$(SPARKLE_PUBLIC_ED_KEY)");
    const auto objects = openstepObjects(plan.files.at(tiny.projectFile().string()));
    // Without this setting the build wouldn't pick up the new file. The path is relative to the
    // source root, unlike the absolute one in createdFiles.
    EXPECT_EQ(objects[releaseID]["buildSettings"]["INFOPLIST_FILE"], "Configuration/Tiny-Tool-Info.plist");
    EXPECT_EQ(objects[releaseID]["buildSettings"]["SPARKLE_PUBLIC_ED_KEY"], "a2V5");
}

TEST_F(SetupPlannerTest, ConvertedVersionsNeverLeaveTheAppWithoutOne) {
    // Neither configuration sets the versions and xcodebuild reported none: the Info.plist's own values move over.
    tiny.editProjectFile("\t\t\t\tMARKETING_VERSION = 1.0;\n\t\t\t\tPRODUCT_BUNDLE", "\t\t\t\tPRODUCT_BUNDLE");
    // The same setting line stands in both configurations, and the text after it tells them apart:
    // PRODUCT_BUNDLE in the edit above, the end of the block and the name Release in this one.
    tiny.editProjectFile("\t\t\t\tMARKETING_VERSION = 1.0;\n\t\t\t};\n\t\t\tname = Release;",
                         "\t\t\t};\n\t\t\tname = Release;");
    tiny.app().marketingVersion.reset();
    tiny.app().buildVersion.reset();
    const auto plan = SetupPlanner::plan(tiny.inspection, feedLocation(), std::string("a2V5"));
    const auto objects = openstepObjects(plan.files.at(tiny.projectFile().string()));
    // With no value in the project, 3.1 and 7 have to come from the Info.plist, whose literals the
    // plan replaces with references. Losing them would leave those references empty.
    for (const auto& id : {debugID, releaseID}) {
        EXPECT_EQ(objects[id]["buildSettings"]["MARKETING_VERSION"], "3.1");
        EXPECT_EQ(objects[id]["buildSettings"]["CURRENT_PROJECT_VERSION"], "7");
    }
    EXPECT_NE(std::find(titlesOf(plan).begin(), titlesOf(plan).end(), "Keep the version numbers in the project"),
              titlesOf(plan).end());
}

TEST_F(SetupPlannerTest, AVersionKeyIsNeverPointedAtASettingNobodyDefines) {
    // Tiny's configurations define MARKETING_VERSION (1.0) but not CURRENT_PROJECT_VERSION; the Info.plist varies.
    struct Case {
        std::string name;
        std::optional<std::string> shortVersion;  ///< CFBundleShortVersionString in the Info.plist
        std::optional<std::string> bundleVersion; ///< CFBundleVersion in the Info.plist
        // Takes MARKETING_VERSION out of both configurations and clears the value in the
        // inspection, so the project has no version of its own.
        bool dropMarketingVersion;
        json::Json expectedShort, expectedBundle;  ///< in the planned Info.plist (null: no such key)
        json::Json marketingSetting, buildSetting; ///< in both target configurations (null: not set)
    };
    // A literal becomes a reference, and its setting gets a value if it has none: build 7 turns
    // into $(CURRENT_PROJECT_VERSION) with the setting at 7. An existing setting keeps its value,
    // so the literal 3.1 yields to the project's 1.0. A key that already names a setting, such as
    // $(APP_VERSION), and a key that isn't there are left alone, and no setting is added for them.
    const std::vector<Case> cases{
        {"only the build is literal, the version names a setting of its own", "$(APP_VERSION)", "7", true,
         "$(APP_VERSION)", "$(CURRENT_PROJECT_VERSION)", nullptr, "7"},
        {"only the build is literal, there is no version key", std::nullopt, "7", true, nullptr,
         "$(CURRENT_PROJECT_VERSION)", nullptr, "7"},
        {"only the version is literal, the build names a setting of its own", "3.1", "$(BUILD)", false,
         "$(MARKETING_VERSION)", "$(BUILD)", "1.0", nullptr},
        {"both literal, the project defines only the version", "3.1", "7", false, "$(MARKETING_VERSION)",
         "$(CURRENT_PROJECT_VERSION)", "1.0", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh project per row, because the edits to its files would otherwise pile up.
        TinyProject project;
        std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
        // A row without a value leaves the key out entirely, which isn't the same case as an empty
        // string.
        if (c.shortVersion)
            plist += "\t<key>CFBundleShortVersionString</key>\n\t<string>" + *c.shortVersion + "</string>\n";
        if (c.bundleVersion)
            plist += "\t<key>CFBundleVersion</key>\n\t<string>" + *c.bundleVersion + "</string>\n";
        writeFile(project.infoPlist(), plist + "</dict>\n</plist>\n");
        if (c.dropMarketingVersion) {
            project.editProjectFile("\t\t\t\tMARKETING_VERSION = 1.0;\n\t\t\t\tPRODUCT_BUNDLE",
                                    "\t\t\t\tPRODUCT_BUNDLE");
            project.editProjectFile("\t\t\t\tMARKETING_VERSION = 1.0;\n\t\t\t};\n\t\t\tname = Release;",
                                    "\t\t\t};\n\t\t\tname = Release;");
            project.app().marketingVersion.reset();
        }
        const auto plan = SetupPlanner::plan(project.inspection, feedLocation(), std::string("a2V5"));
        const auto info = plistlibRead(plan.files.at(project.infoPlist().string()));
        // Asking with a null default turns an absent key into null, so one comparison serves both
        // outcomes in the table.
        EXPECT_EQ(info.value("CFBundleShortVersionString", json::Json()), c.expectedShort);
        EXPECT_EQ(info.value("CFBundleVersion", json::Json()), c.expectedBundle);
        const auto objects = openstepObjects(plan.files.at(project.projectFile().string()));
        for (const auto& id : {debugID, releaseID}) {
            const auto& settings = objects.at(id).at("buildSettings");
            EXPECT_EQ(settings.value("MARKETING_VERSION", json::Json()), c.marketingSetting) << id;
            EXPECT_EQ(settings.value("CURRENT_PROJECT_VERSION", json::Json()), c.buildSetting) << id;
        }
    }
}

TEST_F(SetupPlannerTest, AProjectAlreadySetUpNeedsNoChanges) {
    // A reference, so the assignments below reach tiny.inspection.
    auto& sparkle = tiny.inspection.sparkle;
    sparkle.presence = SparklePresence::swiftPackage("2.6", "2.6", true);
    sparkle.version = "2.6";
    sparkle.feedURL = tinyFeed;
    sparkle.feedLocation = SettingLocation::infoPlistLiteral();
    sparkle.publicKey = "a2V5";
    sparkle.publicKeyLocation = SettingLocation::infoPlistLiteral();
    sparkle.startsUpdater = true;
    tiny.app().hardenedRuntime = true;
    tiny.inspection.literalVersionsInInfoPlist = false;
    // The files on disk still have no Sparkle in them. The plan comes out empty because the
    // inspection reports everything as done, and with no files and no originals there is nothing
    // to write.
    const auto plan = SetupPlanner::plan(tiny.inspection, feedLocation());
    EXPECT_TRUE(plan.changes.empty());
    EXPECT_TRUE(plan.steps.empty());
    EXPECT_TRUE(plan.files.empty());
    EXPECT_TRUE(plan.originals.empty());
    EXPECT_FALSE(plan.needsNewKey);
}

TEST_F(SetupPlannerTest, ASparkleTheSetupCantUpdateIsLeftAsItIsAndSaidSo) {
    struct Case {
        const char* name;
        SparklePresence presence;
        std::optional<std::string> version;
        bool raisedByThePlan; ///< stands for a project file that references the Sparkle package
        bool leftOutdated;
    };
    // An embedded 2.3.2 is too old and 2.4 isn't, while an unknown version isn't reported as
    // outdated. The last two rows differ just in the raised requirement, which is what turns the
    // answer from true to false.
    const std::vector<Case> cases{
        {"an embedded framework too old", SparklePresence::framework("2.3.2"), "2.3.2", false, true},
        {"an embedded framework new enough", SparklePresence::framework("2.4"), "2.4", false, false},
        {"an embedded framework of unknown version", SparklePresence::framework(std::nullopt), std::nullopt, false,
         false},
        {"an old package the project file doesn't reference", SparklePresence::swiftPackage("2.3", "2.3", true),
         "2.3", false, true},
        {"an old package whose requirement the plan raises", SparklePresence::swiftPackage("2.3", "2.3", true),
         "2.3", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy per row keeps the presence and version of one row out of the next.
        auto inspection = tiny.inspection;
        inspection.sparkle.presence = c.presence;
        inspection.sparkle.version = c.version;
        // Not const, because a row may have a change added to its plan below.
        auto plan = SetupPlanner::plan(inspection, feedLocation());
        // Nothing in the plan touches how Sparkle gets into the app: no package added, linked or raised.
        for (const auto& change : plan.changes) {
            EXPECT_NE(change.kind, PlannedChange::Kind::addSparklePackage) << change.title;
            EXPECT_NE(change.kind, PlannedChange::Kind::raiseSparkleRequirement) << change.title;
        }
        for (const auto& step : plan.steps)
            EXPECT_TRUE(step.title != "Sparkle updates" && step.title != "A newer Sparkle") << step.title;
        // The project on disk has no Sparkle package whose requirement could be raised, so the
        // change is put in by hand. leavesSparkleOutdated() has to find it in the plan and answer
        // false, although the inspection still says 2.3.
        if (c.raisedByThePlan) {
            PlannedChange raise;
            raise.kind = PlannedChange::Kind::raiseSparkleRequirement;
            raise.title = "Require Sparkle 2.10.0 or later";
            plan.changes.insert(plan.changes.begin(), raise);
        }
        EXPECT_EQ(SetupPlanner::leavesSparkleOutdated(inspection, plan), c.leftOutdated);
    }
}

TEST_F(SetupPlannerTest, FailuresEndThePlan) {
    auto noApp = tiny.inspection;
    noApp.app.reset();
    EXPECT_EQ(fakes::thrown<SetupError>([&] { SetupPlanner::plan(noApp, feedLocation()); }), SetupError::noApp());
    auto otherTarget = tiny.inspection;
    // The project file has no target of this name, which counts the same as having no app at all.
    otherTarget.app->targetName = "Other";
    EXPECT_EQ(fakes::thrown<SetupError>([&] { SetupPlanner::plan(otherTarget, feedLocation()); }), SetupError::noApp());
    // These two bytes aren't valid UTF-8, so the file fails before it is parsed. It is spoiled
    // after the target check, which needs a readable project.
    writeFile(tiny.projectFile(), std::string("\xff\xfe", 2));
    EXPECT_EQ(fakes::thrown<SetupError>([&] { SetupPlanner::plan(tiny.inspection, feedLocation()); }),
              SetupError::projectFile("The project file couldn't be read."));
    // Readable text that breaks off inside a dictionary, so this time the parser fails. Just the
    // kind of error is compared, which leaves the parser free in its wording.
    writeFile(tiny.projectFile(), "{ objects = { ");
    const auto error = fakes::thrown<SetupError>([&] { SetupPlanner::plan(tiny.inspection, feedLocation()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), SetupError::Kind::projectFile);
}

} // namespace
} // namespace qm::testing
