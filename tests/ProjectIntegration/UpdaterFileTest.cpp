/*
 * Checks the Swift source that setup adds to start Sparkle, and the plan that puts it into a
 * project. The app's life cycle picks the template and the lines the user is given to paste, while
 * the source location decides what the plan has to touch. A group needs entries in the project
 * file as well as the new file, a synchronized folder needs the file alone, and an unknown
 * location is an error. The planned project text is parsed again to follow the links between the
 * new objects.
 */
#include "PlanningFixtures.hpp"

#include "ProjectIntegration/LineDiff.hpp"
#include "ProjectIntegration/PBXProj.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"
#include "ProjectIntegration/UpdaterFile.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

TEST(UpdaterFileTest, TemplatesAndSnippetsFollowTheLifeCycle) {
    const auto appKit = UpdaterFile::templateFor(AppLifecycle::appKit());
    const auto swiftUI = UpdaterFile::templateFor(AppLifecycle::swiftUI("PebbleApp", "/p/PebbleApp.swift"));
    // Knowing the delegate's path makes no difference to the template.
    EXPECT_EQ(UpdaterFile::templateFor(AppLifecycle::appKit("/p/AppDelegate.swift")), appKit);
    EXPECT_EQ(LineDiff::lines(appKit).size(), 23u); // 22 lines and the empty piece after the final line feed
    EXPECT_EQ(LineDiff::lines(swiftUI).size(), 42u);
    EXPECT_TRUE(appKit.ends_with("}\n"));
    EXPECT_NE(appKit.find("//  Added by Quillmark. Starts Sparkle and adds \"Check for Updates…\".\n"),
              std::string::npos);
    EXPECT_NE(swiftUI.find("        updater.publisher(for: \\.canCheckForUpdates)\n"), std::string::npos);

    const auto appKitLines = UpdaterFile::snippets(AppLifecycle::appKit());
    ASSERT_EQ(appKitLines.size(), 2u);
    EXPECT_EQ(appKitLines[0].code, "private let updater = AppUpdater()");
    EXPECT_EQ(appKitLines[1].code, "updater.installMenuItem()");
    const auto swiftUILines = UpdaterFile::snippets(AppLifecycle::swiftUI("A", "f"));
    EXPECT_EQ(swiftUILines[0].code, "private let updater = AppUpdater()");
    EXPECT_EQ(swiftUILines[1].placement, "After your WindowGroup { … }");
}

class UpdaterFilePlanTest : public ::testing::Test {
protected:
    TinyProject tiny;
    // Where the plan is expected to put the file. It uses tiny, so it must stay declared after it.
    fs::path swift = tiny.root() / "Tiny/CheckForUpdates.swift";
};

TEST_F(UpdaterFilePlanTest, AGroupGetsTheFileAndItsProjectEntriesListedForReview) {
    const std::string before = readFile(tiny.projectFile());
    const auto plan = SetupPlanner::updaterFilePlan(tiny.inspection, feedLocation());
    EXPECT_EQ(titlesOf(plan),
              (std::vector<std::string>{"Add CheckForUpdates.swift to the project", "Add CheckForUpdates.swift"}));
    EXPECT_TRUE(plan.changes[1].diff.starts_with("--- /dev/null\n"));
    EXPECT_EQ(plan.changes[0].before, before);
    // The text shown for review and the text to be written have to be the same.
    EXPECT_EQ(plan.changes[0].after, plan.files.at(tiny.projectFile().string()));
    EXPECT_EQ(plan.createdFiles, std::vector<std::string>{swift.string()});
    // Just the project file has an earlier text to keep; the Swift file is new.
    EXPECT_EQ(plan.originals.size(), 1u);
    EXPECT_EQ(plan.updaterFilePath, swift.string());

    const std::string after = plan.files.at(tiny.projectFile().string());
    const auto objects = openstepObjects(after);
    const auto project = PBXProj::parse(after);
    // The ID is made by the planner, so it is looked up by file name in the new text.
    const auto references = project.fileReferences("CheckForUpdates.swift");
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(objects[references[0]]["sourceTree"], "<group>");
    EXPECT_EQ(objects["A10000000000000000000006"]["children"][1], references[0]);
    const auto files = project.buildPhaseFiles("A10000000000000000000009");
    ASSERT_EQ(files.size(), 2u);
    // The build phase lists a build file, which in turn points at the file reference. Without that
    // chain Xcode would show the file but not compile it.
    EXPECT_EQ(objects[files[1]]["fileRef"], references[0]);
    EXPECT_NE(files[1], references[0]);
    // Neither new ID may occur in the old text, since a reused one would clash with an object
    // already there.
    EXPECT_EQ(before.find(references[0]), std::string::npos);
    EXPECT_EQ(before.find(files[1]), std::string::npos);
}

// Xcode takes in whatever lies in a synchronized folder, so the project file needs no entry and
// stays out of the plan.
TEST_F(UpdaterFilePlanTest, ASynchronizedFolderGetsOnlyTheFile) {
    tiny.inspection.sourceLocation = SourceLocation::synchronizedFolder((tiny.root() / "Tiny").string());
    tiny.inspection.lifecycle = AppLifecycle::swiftUI("TinyApp", "/x");
    const auto plan = SetupPlanner::updaterFilePlan(tiny.inspection, feedLocation());
    EXPECT_EQ(titlesOf(plan), std::vector<std::string>{"Add CheckForUpdates.swift"});
    EXPECT_EQ(plan.files.size(), 1u);
    EXPECT_EQ(plan.files.at(swift.string()), UpdaterFile::swiftUITemplate);
    EXPECT_TRUE(plan.originals.empty());
}

// A file already at that path gives an empty plan, not an error, and the project file isn't
// touched either.
TEST_F(UpdaterFilePlanTest, AnExistingFileIsNeverReplaced) {
    writeFile(swift, "// mine\n");
    const auto plan = SetupPlanner::updaterFilePlan(tiny.inspection, feedLocation());
    EXPECT_TRUE(plan.changes.empty());
    EXPECT_TRUE(plan.files.empty());
}

TEST_F(UpdaterFilePlanTest, UnknownSourcesAreRefused) {
    tiny.inspection.sourceLocation = SourceLocation::unknown();
    const auto error =
        fakes::thrown<SetupError>([&] { SetupPlanner::updaterFilePlan(tiny.inspection, feedLocation()); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Quillmark couldn't find Tiny's source files. Add CheckForUpdates.swift in Xcode instead.");
}

} // namespace
} // namespace qm::testing
