// Every file read from a project folder is held to one rule: a regular file (a link to one followed), at most its
// kind's bound. A pipe, /dev/zero through a link, a file one byte over the bound and a folder in a file's place
// are refused without being read: where the file is needed with a sentence that names it, where it is only looked
// for as though it weren't there, and the search goes on.
#include "PlanningFixtures.hpp"

#include "ProjectIntegration/PBXProj.hpp"
#include "ProjectIntegration/PasteTargetFinder.hpp"
#include "ProjectIntegration/ProjectFileText.hpp"
#include "ProjectIntegration/ProjectInspector.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"
#include "ProjectIntegration/XcodeContainer.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

namespace qm::testing {
namespace {

using Kind = projectfile::Kind;

/// What a place said when it refused the file; empty when it went on without it.
std::string said(const std::function<void()>& use) {
    try {
        use();
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

const std::string packagePins = R"({"pins": [{"identity": "sparkle", "state": {"version": "2.6.4"}}], "version": 2})";

TEST(ProjectFilesTest, EveryFileOfAProjectIsARegularFileWithinItsKindsBound) {
    struct Place {
        std::string name;
        std::string file;   ///< below the project's folder
        Kind kind;
        std::string noun;   ///< as the sentence names the kind
        std::optional<std::string> prefix; ///< said before the refusal; none where the place goes on without the file
        std::function<void(TinyProject&)> use;
    };
    const std::vector<Place> places{
        {"the project file", "Tiny.xcodeproj/project.pbxproj", Kind::project, "project file",
         "The project file couldn't be read: ", [](TinyProject& t) { PBXProj::load(t.projectFile()); }},
        {"the project file planned", "Tiny.xcodeproj/project.pbxproj", Kind::project, "project file", "",
         [](TinyProject& t) { SetupPlanner::plan(t.inspection, feedLocation()); }},
        {"a workspace", "Tiny.xcworkspace/contents.xcworkspacedata", Kind::workspace, "workspace file", "",
         [](TinyProject& t) { XcodeContainer::open(t.root() / "Tiny.xcworkspace"); }},
        {"a scheme", "Tiny.xcodeproj/xcshareddata/xcschemes/Tiny.xcscheme", Kind::scheme, "scheme", "",
         [](TinyProject& t) { XcodeContainer::open(t.xcodeproj()).schemes(); }},
        {"the Info.plist", "Tiny/Info.plist", Kind::propertyList, "property list", "",
         [](TinyProject& t) { SetupPlanner::plan(t.inspection, feedLocation()); }},
        {"the entitlements", "Tiny/Tiny.entitlements", Kind::propertyList, "property list", "",
         [](TinyProject& t) {
             SandboxInspection sandbox;
             sandbox.entitlementsPath = (t.root() / "Tiny/Tiny.entitlements").string();
             sandbox.missing = {SparkleSandboxRequirement::installerConnection};
             t.inspection.sandbox = sandbox;
             SetupPlanner::sandboxPlan(t.inspection);
         }},
        {"the Info.plist looked at", "Tiny/Info.plist", Kind::propertyList, "property list", {},
         [](TinyProject& t) { EXPECT_TRUE(ProjectInspector::readDictionary(t.infoPlist().string()).empty()); }},
        {"a source searched for the updater", "Tiny/A.swift", Kind::source, "source file", {},
         [](TinyProject& t) {
             writeFile(t.root() / "Tiny/B.swift", "let updater = AppUpdater()\nupdater.installMenuItem()\n");
             EXPECT_TRUE(ProjectInspector::startsUpdater(t.root()));
         }},
        {"a source searched to paste into", "Tiny/A.swift", Kind::source, "source file", {},
         [](TinyProject& t) {
             writeFile(t.root() / "Tiny/B.swift", "class AppDelegate: NSObject, NSApplicationDelegate {}\n");
             EXPECT_EQ(PasteTargetFinder::find(t.root(), false), (t.root() / "Tiny/B.swift").string());
         }},
        {"the package pins", "Tiny.xcodeproj/xcshareddata/swiftpm/Package.resolved", Kind::packageList,
         "package list", {}, [](TinyProject& t) {
             writeFile(t.xcodeproj() / "project.xcworkspace/xcshareddata/swiftpm/Package.resolved", packagePins);
             EXPECT_EQ(ProjectInspector::resolvedSparkleVersion(t.xcodeproj(), t.xcodeproj()), "2.6.4");
         }},
    };
    const auto megabytes = [](Kind kind) { return std::to_string(projectfile::bound(kind) >> 20); };

    enum class Odd { pipe, zero, over, folder };
    for (const auto& place : places) {
        for (const Odd odd : {Odd::pipe, Odd::zero, Odd::over, Odd::folder}) {
            SCOPED_TRACE(place.name + ", case " + std::to_string(static_cast<int>(odd)));
            TinyProject tiny;
            const fs::path file = tiny.root() / place.file;
            fs::remove(file);
            fs::create_directories(file.parent_path());
            switch (odd) {
            case Odd::pipe:
                ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
                break;
            case Odd::zero:
                fs::create_symlink("/dev/zero", file);
                break;
            case Odd::over:
                std::ofstream(file, std::ios::binary).put('<');
                fs::resize_file(file, projectfile::bound(place.kind) + 1); // sparse: only its size is large
                break;
            case Odd::folder:
                fs::create_directory(file);
                break;
            }
            const std::string named = "\u201c" + file.parent_path().filename().string() + "/" +
                                      file.filename().string() + "\u201d";
            const std::string refusal = odd == Odd::over ? named + " is larger than " + megabytes(place.kind) +
                                                               " MB, more than any " + place.noun + " holds."
                                                         : named + " isn't a regular file.";
            EXPECT_EQ(said([&] { place.use(tiny); }), place.prefix ? *place.prefix + refusal : "");
        }
    }
}

TEST(ProjectFilesTest, AFileAtItsKindsBoundIsRead) {
    TinyProject tiny;
    const auto file = tiny.root() / "Tiny/Large.swift";
    writeFile(file, "");
    fs::resize_file(file, projectfile::bound(Kind::source));
    const auto read = projectfile::read(file, Kind::source);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), projectfile::bound(Kind::source));
    EXPECT_EQ(projectfile::read(tiny.root() / "Tiny/Missing.swift", Kind::source), std::nullopt);
}

} // namespace
} // namespace qm::testing
