// Where the updater's two lines are pasted: the sample projects, and small trees made to show each rule.
#include "ProjectIntegration/PasteTargetFinder.hpp"

#include "Platform/Files/Files.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace qm {
namespace {

namespace fs = std::filesystem;

void writeSourceFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

const fs::path sampleProjects = fs::path(QM_SOURCE_DIR) / "tests" / "data" / "projects";

Project connected(const fs::path& container, bool swiftUI) {
    Project project = Project::make(Uuid::random(), "App", container.string(), ContainerKind::project, "App", "Release",
                                    "App", "com.example.App", std::nullopt, SigningSetup{}, ArchiveFormat::zip,
                                    Readiness::ready(), Timestamp{});
    project.usesSwiftUILifecycle = swiftUI;
    return project;
}

TEST(PasteTargetFinder, FindsTheEntryPointOfTheSampleProjects) {
    struct Case {
        const char* container;
        bool swiftUI;
        std::optional<const char*> found;
    };
    const std::vector<Case> cases = {
        {"Pebble/Pebble.xcodeproj", true, "Pebble/Pebble/PebbleApp.swift"},
        {"Inkwell/Inkwell.xcodeproj", true, "Inkwell/Inkwell/InkwellApp.swift"},
        {"Tally/Tally.xcodeproj", false, "Tally/Tally/AppDelegate.swift"},
        {"Beacon/Beacon.xcodeproj", true, "Beacon/Sources/BeaconApp.swift"},
        // An AppKit search in a SwiftUI app finds no delegate; a SwiftUI search in an AppKit app finds no App.
        {"Pebble/Pebble.xcodeproj", false, std::nullopt},
        {"Tally/Tally.xcodeproj", true, std::nullopt},
        {"Missing/Missing.xcodeproj", true, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = findPasteTarget(connected(sampleProjects / c.container, c.swiftUI));
        if (c.found)
            EXPECT_EQ(found, (sampleProjects / *c.found).string()) << c.container;
        else
            EXPECT_EQ(found, std::nullopt) << c.container;
    }
    // A container written with a trailing slash still searches the folder around it.
    EXPECT_EQ(findPasteTarget(connected(sampleProjects.string() + "/Tally/Tally.xcodeproj/", false)),
              (sampleProjects / "Tally/Tally/AppDelegate.swift").string());
}

TEST(PasteTargetFinder, TellsAnAppDeclarationFromItsParts) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"@main\nstruct NotesApp: App {}", true},
        {"@main struct NotesApp : SwiftUI.App {}", false},
        {"@main\nstruct NotesApp:\n\tApp, Sendable {}", true},
        {"struct NotesApp: App {}", false}, // no @main
        {"@main\nenum Entry { static func main() {} }", false},
        {"@main\nstruct NotesApp: AppDelegate {}", false}, // App must be a whole word
        {"", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(PasteTargetFinder::declaresSwiftUIApp(text), expected) << text;
}

TEST(PasteTargetFinder, PassesOverWhatCantHoldTheAppsOwnCode) {
    TemporaryFolder root("qm-paste-");
    const auto& r = root.path();
    writeSourceFile(r / ".hidden/Hidden.swift", "@main struct A: App {}");
    writeSourceFile(r / "build/DerivedData/Gen.swift", "@main struct A: App {}");
    writeSourceFile(r / "Kit.framework/Headers/Inside.swift", "@main struct A: App {}");
    writeSourceFile(r / "Binary.swift", std::string("@main struct A: App {} \xff\xfe"));
    writeSourceFile(r / "Notes.swift.txt", "@main struct A: App {}");
    fs::create_directories(r / "Folder.swift");
    EXPECT_EQ(PasteTargetFinder::find(r, true), std::nullopt);

    writeSourceFile(r / "Sources/Real.swift", "@main struct A: App {}");
    EXPECT_EQ(PasteTargetFinder::find(r, true), (r / "Sources/Real.swift").string());
}

TEST(PasteTargetFinder, TheFirstDelegateInNameOrderWins) {
    TemporaryFolder root("qm-paste-");
    const auto& r = root.path();
    // Written in the reverse of name order, so a walk in the file system's order would likely meet "b" first.
    writeSourceFile(r / "b/Later.swift", "class D: NSObject, NSApplicationDelegate {}");
    writeSourceFile(r / "a/Z.swift", "class D: NSObject, NSApplicationDelegate {}");
    writeSourceFile(r / "a/Y.swift", "import AppKit");
    EXPECT_EQ(PasteTargetFinder::find(r, false), (r / "a/Z.swift").string());
}

TEST(PasteTargetFinder, StopsAtItsLimits) {
    TemporaryFolder root("qm-paste-");
    const auto& r = root.path();
    // "a/" holds 3 Swift files and 3 other files; the entry point comes after them in "b/".
    for (int i = 0; i < 3; ++i) {
        writeSourceFile(r / "a" / ("File" + std::to_string(i) + ".swift"), "import Foundation");
        writeSourceFile(r / "a" / ("Note" + std::to_string(i) + ".txt"), "text");
    }
    writeSourceFile(r / "b/Main.swift", "@main struct A: App {}\nclass D: NSApplicationDelegate {}");
    writeSourceFile(r / "c/Delegate.swift", "class D: NSApplicationDelegate {}");

    struct Case {
        PasteTargetFinder::Limits limits;
        bool swiftUI;
        std::optional<std::string> found;
    };
    // Entries visited: a, 6 files, b, Main.swift (9), c, Delegate.swift (11).
    const std::vector<Case> cases = {
        {{.swiftFiles = 4, .entries = 100}, true, "b/Main.swift"},
        {{.swiftFiles = 3, .entries = 100}, true, std::nullopt},
        {{.swiftFiles = 600, .entries = 9}, true, "b/Main.swift"},
        {{.swiftFiles = 600, .entries = 8}, true, std::nullopt},
        // AppKit keeps the first delegate found before the limit.
        {{.swiftFiles = 4, .entries = 100}, false, "b/Main.swift"},
        {{.swiftFiles = 600, .entries = 8}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = PasteTargetFinder::find(r, c.swiftUI, c.limits);
        const auto expected = c.found ? std::optional<std::string>((r / *c.found).string()) : std::nullopt;
        EXPECT_EQ(found, expected) << c.limits.swiftFiles << " files, " << c.limits.entries << " entries";
    }
}

} // namespace
} // namespace qm
