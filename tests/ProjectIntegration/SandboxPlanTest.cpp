/*
 * Checks how missing Sparkle sandbox requirements turn into planned edits of a small Xcode
 * project. A test states what is missing through the fixture, then runs either sandboxChanges,
 * which returns the edits for one app, or sandboxPlan, which returns a whole plan with the project
 * file's new text included. The last test goes one level lower and writes build settings straight
 * into a project editor. The expectations cover the order of changes, the final text per path, and
 * which files count as new.
 */
#include "PlanningFixtures.hpp"

#include "ProjectIntegration/PBXProj.hpp"
#include "ProjectIntegration/PBXProjEditor.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

using Requirement = SparkleSandboxRequirement;

class SandboxPlanTest : public ::testing::Test {
protected:
    TinyProject tiny;

    // Replaces the whole sandbox inspection, so a second call in one test drops what the first one
    // set. Leaving out the entitlements path stands for an app with no known entitlements file,
    // which makes the planner create one.
    void missing(std::vector<Requirement> requirements, std::optional<std::string> entitlements = std::nullopt) {
        SandboxInspection sandbox;
        sandbox.entitlementsPath = std::move(entitlements);
        sandbox.missing = std::move(requirements);
        tiny.inspection.sandbox = sandbox;
    }
};

TEST_F(SandboxPlanTest, NothingMissingPlansNothing) {
    // This call comes before missing(), so the inspection is still as the fixture built it. The
    // second half repeats the check with a sandbox that was inspected and found complete.
    EXPECT_EQ(SetupPlanner::sandboxChanges(tiny.inspection, tiny.app(), {}), SetupPlanner::SandboxEdits{});
    missing({});
    const auto plan = SetupPlanner::sandboxPlan(tiny.inspection);
    EXPECT_TRUE(plan.changes.empty());
    EXPECT_TRUE(plan.steps.empty());
    EXPECT_TRUE(plan.files.empty());
}

TEST_F(SandboxPlanTest, EverythingMissingWithoutAnEntitlementsFile) {
    missing({Requirement::installerLauncher, Requirement::installerConnection, Requirement::installerStatus,
             Requirement::downloader});
    const auto plan = SetupPlanner::sandboxPlan(tiny.inspection);
    // Four requirements become four changes, but not one to one: the launcher and the downloader
    // are Info.plist switches, while the two installer requirements share one new entitlements
    // file, which takes a further change to link it.
    EXPECT_EQ(titlesOf(plan), (std::vector<std::string>{"Let Sparkle's installer run from the sandbox",
                                                        "Let Sparkle download updates for Tiny",
                                                        "Create Configuration/Tiny.entitlements",
                                                        "Use Configuration/Tiny.entitlements for Tiny"}));
    EXPECT_EQ(plan.changes[1].note, "Quillmark doesn't widen Tiny's sandbox: Tiny still can't reach the network, so "
                                    "Sparkle's own downloader gets updates for it.");
    EXPECT_EQ(plan.changes[2].kind, PlannedChange::Kind::createEntitlements);
    EXPECT_EQ(plan.changes[3].kind, PlannedChange::Kind::linkEntitlements);
    EXPECT_EQ(stepTitlesOf(plan), (std::vector<std::string>{"Updates in the sandbox", "Downloads for Tiny"}));
    EXPECT_FALSE(plan.needsNewKey);
    // A plan for the sandbox alone is given no update address, so it carries the placeholder
    // location.
    EXPECT_EQ(plan.location.folder.text(), "https://localhost/");

    const std::string entitlements = (tiny.root() / "Configuration/Tiny.entitlements").string();
    // The comparison covers order too: spks has to come before spki.
    EXPECT_EQ(plistlibRead(plan.files.at(entitlements))[lookupKey], json::Json::array({spks, spki}));
    // Both switches end up in one text, because files holds the final content per path and not one
    // entry per change.
    const auto info = plistlibRead(plan.files.at(tiny.infoPlist().string()));
    EXPECT_EQ(info["SUEnableInstallerLauncherService"], true);
    EXPECT_EQ(info["SUEnableDownloaderService"], true);
    // The Debug configuration already names an entitlements file; only Release is pointed at the new one.
    const auto objects = openstepObjects(plan.files.at(tiny.projectFile().string()));
    EXPECT_EQ(objects["A1000000000000000000000B"]["buildSettings"]["CODE_SIGN_ENTITLEMENTS"], "Tiny/Tiny.entitlements");
    EXPECT_EQ(objects["A1000000000000000000000C"]["buildSettings"]["CODE_SIGN_ENTITLEMENTS"],
              "Configuration/Tiny.entitlements");
    // The Info.plist and the project file are edited, not created, so they must stay out of this
    // list.
    EXPECT_EQ(plan.createdFiles, std::vector<std::string>{entitlements});
}

TEST_F(SandboxPlanTest, OnlyTheDownloaderMissing) {
    missing({Requirement::downloader});
    const auto edits = SetupPlanner::sandboxChanges(tiny.inspection, tiny.app(), {});
    // A lone downloader needs one Info.plist switch and no entitlements, so there is no file to
    // link and the settings stay empty.
    ASSERT_EQ(edits.changes.size(), 1u);
    EXPECT_EQ(edits.changes[0].kind, PlannedChange::Kind::enableDownloaderService);
    EXPECT_TRUE(edits.changes[0].note);
    ASSERT_EQ(edits.steps.size(), 1u);
    EXPECT_EQ(edits.steps[0].title, "Downloads for Tiny");
    EXPECT_TRUE(edits.settings.empty());
}

TEST_F(SandboxPlanTest, AnExistingMultiLineArrayGetsTheMissingName) {
    const auto path = tiny.root() / "Tiny/Tiny.entitlements";
    // The array is spread over several lines with two tabs before its entry, which is the layout
    // the inserted entry is expected to copy.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>" +
                             lookupKey + "</key>\n\t<array>\n\t\t<string>" + spks + "</string>\n\t</array>\n</dict>\n</plist>\n";
    writeFile(path, text);
    // Passing the path makes the planner extend this file instead of creating
    // Configuration/Tiny.entitlements.
    missing({Requirement::installerConnection}, path.string());
    const auto edits = SetupPlanner::sandboxChanges(tiny.inspection, tiny.app(), {});
    ASSERT_EQ(edits.changes.size(), 1u);
    EXPECT_EQ(edits.changes[0].kind, PlannedChange::Kind::addInstallerEntitlement);
    EXPECT_EQ(edits.changes[0].title, "Let Tiny reach Sparkle's installer");
    // Searching for both entries together with the closing tag proves that spki lands after spks,
    // with the same indentation and nothing in between.
    EXPECT_NE(edits.files.at(path.string()).find("\t\t<string>" + spks + "</string>\n\t\t<string>" + spki +
                                                 "</string>\n\t</array>"),
              std::string::npos);
    EXPECT_TRUE(edits.settings.empty());
    // The originals keep the text as it was read, so this must equal the input and not the edited
    // version.
    EXPECT_EQ(edits.originals.at(path.string()), text);
}

TEST_F(SandboxPlanTest, ANewInfoPlistOrTheOnePlannedAlready) {
    tiny.app().infoPlistPath.reset();
    // This name has no character that can go into the file name, so the planner falls back to App
    // and gets App-Info.plist.
    tiny.app().productName = "!!!";
    missing({Requirement::installerLauncher});
    const auto edits = SetupPlanner::sandboxChanges(tiny.inspection, tiny.app(), {});
    const std::string created = (tiny.root() / "Configuration/App-Info.plist").string();
    ASSERT_EQ(edits.changes.size(), 2u);
    EXPECT_EQ(edits.changes[0].title, "Create Configuration/App-Info.plist");
    // The second change starts from the empty Info.plist that the first one creates, so the two
    // chain.
    EXPECT_EQ(edits.changes[1].before, std::string(SetupPlanner::emptyInfoPlist));
    ASSERT_EQ(edits.settings.size(), 1u);
    EXPECT_EQ(edits.settings[0].key, "INFOPLIST_FILE");
    EXPECT_EQ(edits.settings[0].value, "Configuration/App-Info.plist");

    // The third argument carries texts planned earlier, by path. The app still has no Info.plist
    // path, so the planner has to derive the same path again and find its text there; otherwise it
    // would create the file and set INFOPLIST_FILE a second time.
    const auto again = SetupPlanner::sandboxChanges(tiny.inspection, tiny.app(), {{created, edits.files.at(created)}});
    ASSERT_EQ(again.changes.size(), 0u); // the switch is on in the planned text already
    EXPECT_TRUE(again.settings.empty());
    EXPECT_TRUE(again.createdFiles.empty());
}

TEST_F(SandboxPlanTest, ABinaryInfoPlistIsRefused) {
    // The bplist00 header marks a binary property list, which can't be edited as text.
    writeFile(tiny.infoPlist(), std::string("bplist00\xd1\x01\x02Q", 12));
    missing({Requirement::installerLauncher});
    const auto error = fakes::thrown<SetupError>([&] { SetupPlanner::sandboxPlan(tiny.inspection); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(std::string(error->what()).starts_with("Quillmark can't edit Info.plist, because")) << error->what();
}

TEST_F(SandboxPlanTest, AnEntitlementsSettingIsNeverOverwritten) {
    const auto project = PBXProj::load(tiny.projectFile());
    PBXProjEditor editor(project.text());
    const auto configurations = project.buildConfigurations(*project.target("Tiny"));
    // Debug already has an entitlements setting and Release has none, so this call fills in
    // Release and leaves Debug alone.
    SetupPlanner::applySandboxSetting({"CODE_SIGN_ENTITLEMENTS", "New.entitlements",
                                       PlannedChange::Kind::linkEntitlements, "t"},
                                      editor, project, configurations);
    // INFOPLIST_FILE follows the opposite rule and is written to both configurations. The two
    // calls collect their edits in one editor, while the parsed project they consult stays as
    // loaded.
    SetupPlanner::applySandboxSetting({"INFOPLIST_FILE", "New-Info.plist", PlannedChange::Kind::updateSettings, "t"},
                                      editor, project, configurations);
    const auto objects = openstepObjects(editor.text());
    EXPECT_EQ(objects["A1000000000000000000000B"]["buildSettings"]["CODE_SIGN_ENTITLEMENTS"], "Tiny/Tiny.entitlements");
    EXPECT_EQ(objects["A1000000000000000000000C"]["buildSettings"]["CODE_SIGN_ENTITLEMENTS"], "New.entitlements");
    EXPECT_EQ(objects["A1000000000000000000000B"]["buildSettings"]["INFOPLIST_FILE"], "New-Info.plist");
    EXPECT_EQ(objects["A1000000000000000000000C"]["buildSettings"]["INFOPLIST_FILE"], "New-Info.plist");
}

} // namespace
} // namespace qm::testing
