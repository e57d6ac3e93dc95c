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

TEST(ProjectLocationTest, InsideMeansBelowTheFolderAfterLinksAreResolved) {
    const fs::path root = fs::temp_directory_path() / ("qm-inside-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Icon");
    fs::create_directories(root / "Icons");
    std::ofstream(root / "Icon" / "AppIcon.icns") << "icon";
    std::ofstream(root / "Icons" / "AppIcon.icns") << "icon";
    fs::create_directory_symlink(root / "Icon", root / "LinkToIcon");

    struct Case {
        fs::path path, folder;
        bool inside;
    };
    const Case cases[] = {
        {root / "Icon" / "AppIcon.icns", root / "Icon", true},
        {root / "Icon" / "Missing.icns", root / "Icon", true}, // need not exist
        {root / "Icon", root / "Icon", false},
        {root / "Icon" / "", root / "Icon", false},
        {root / "Icons" / "AppIcon.icns", root / "Icon", false},
        {root / "LinkToIcon" / "AppIcon.icns", root / "Icon", true},
        {root / "Icon" / "AppIcon.icns", root / "LinkToIcon", true},
        {root / "Icon" / ".." / "Icons" / "AppIcon.icns", root / "Icon", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPathInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
    fs::remove_all(root);
}

} // namespace
} // namespace qm
