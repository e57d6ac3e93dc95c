#include "Quillmark/Model/ProjectLocation.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(ProjectLocationTest, MissingProjectCardAbbreviatesOnlyTheMessage) {
    Project p;
    p.name = "Sample";
    const fs::path home = "/home/dev";
    struct Case {
        std::string container, shown;
    };
    const Case cases[] = {
        {"/home/dev/Code/Sample/Sample.xcodeproj", "~/Code/Sample/Sample.xcodeproj"},
        {"/srv/Sample/Sample.xcodeproj", "/srv/Sample/Sample.xcodeproj"},
        {"/home/developer/Sample.xcodeproj", "/home/developer/Sample.xcodeproj"}, // not below /home/dev
    };
    for (const Case& c : cases) {
        p.containerPath = c.container;
        const Problem problem = missingProjectProblem(p, home);
        EXPECT_EQ(problem.kind, Problem::Kind::projectMissing);
        EXPECT_EQ(problem.severity, Problem::Severity::error);
        EXPECT_EQ(problem.title, "Sample's Xcode project isn't on this Mac");
        EXPECT_EQ(problem.message, "Quillmark last saw it at " + c.shown +
                                       ". Locate the project to keep releasing; its history stays as it is.");
        EXPECT_EQ(problem.mainAction, Problem::Action::locateProject);
        EXPECT_FALSE(problem.secondaryAction);
        EXPECT_EQ(problem.details, c.container);
        EXPECT_FALSE(problem.filePath);
        EXPECT_TRUE(problem.howTo.empty());
    }
}

TEST(ProjectLocationTest, InsideMeansBelowTheFolderOnWholeNamesAfterLinksAreResolved) {
    const fs::path root = fs::temp_directory_path() / ("qm-inside-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "App" / "1.0 (1)");
    fs::create_directories(root / "AppKit");
    fs::create_directories(root / "Elsewhere");
    std::ofstream(root / "App" / "AppIcon.icns") << "icon";
    fs::create_directory_symlink(root / "App", root / "LinkToApp");
    fs::create_directory_symlink(root / "Elsewhere", root / "App" / "escape");

    struct Case {
        fs::path path, folder;
        bool inside;
    };
    const Case cases[] = {
        {root / "App" / "AppIcon.icns", root / "App", true},
        {root / "App" / "1.0 (1)", root / "App", true},
        {root / "App" / "1.0 (1)" / "", root / "App", true},
        {root / "App" / "1.0 (1)", root / "App" / "", true},
        {root / "App" / "Missing" / "later", root / "App", true}, // need not exist
        {root / "App", root / "App", false},
        {root / "App" / "", root / "App", false},
        {root / "App", root / "App" / "", false},
        {root / "App" / ".", root / "App", false},
        {root / "AppKit" / "x", root / "App", false},
        {root / "AppKit", root / "App", false},
        {root / "App" / ".." / "AppKit" / "x", root / "App", false},
        {root / "App" / "1.0 (1)" / ".." / ".." / "Elsewhere", root / "App", false},
        {root / "App" / "escape" / "file", root / "App", false},
        {root / "LinkToApp" / "AppIcon.icns", root / "App", true},
        {root / "App" / "AppIcon.icns", root / "LinkToApp", true},
        {"relative/path", root / "App", false},
        {"", root / "App", false},
        {root / "App" / "x", "", false},
        {root / "App", "/", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPathInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
    fs::remove_all(root);
}

} // namespace
} // namespace qm
