/*
 * Builds a small Xcode project on disk and the matching inspection in memory, so a test can plan a
 * setup without running Xcode. The constructor writes the files first and then fills the
 * inspection with paths into the same folder; a test may change either one before it hands the
 * inspection to the planner. The two reading helpers pass edited text to Python scripts, which
 * gives a parse that doesn't depend on the editors being tested. The title helpers reduce a plan
 * to lists that compare in one line.
 */
#pragma once

#include "EditingTestSupport.hpp"

#include "Platform/Json/Json.hpp"
#include "ProjectIntegration/ProjectInspection.hpp"
#include "ProjectIntegration/SetupError.hpp"
#include "ProjectIntegration/SetupPlan.hpp"
#include "fakes/Thrown.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace qm::testing {

/// The entitlement a sandboxed app needs for the updater's services, and their names.
inline const std::string lookupKey = "com.apple.security.temporary-exception.mach-lookup.global-name";
inline const std::string spks = "$(PRODUCT_BUNDLE_IDENTIFIER)-spks";
inline const std::string spki = "$(PRODUCT_BUNDLE_IDENTIFIER)-spki";

/// A copy of the Tiny fixture project in a temporary folder, with an Info.plist, and the inspection of it an
/// AppKit app without the update framework would get.
class TinyProject {
public:
    TinyProject() {
        writeFile(projectFile(), readFile(QM_TEST_DATA_DIR "/fixtures/Tiny.pbxproj"));
        writeFile(infoPlist(), infoPlistText);
        inspection.containerPath = xcodeproj().string();
        AppTargetInfo app;
        app.scheme = "Tiny";
        app.targetName = "Tiny";
        app.productName = "Tiny";
        app.bundleIdentifier = "dev.example.Tiny";
        // Differs from the 3.1 in infoPlistText, so a result shows which of the two sources it was
        // taken from.
        app.marketingVersion = "1.0";
        app.infoPlistPath = infoPlist().string();
        app.projectFilePath = xcodeproj().string();
        app.sourceRoot = root().string();
        inspection.app = app;
        inspection.lifecycle = AppLifecycle::appKit((root() / "Tiny/main.swift").string());
        inspection.sourceLocation = SourceLocation::group("A10000000000000000000006", (root() / "Tiny").string());
        // Agrees with infoPlistText, where 3.1 and 7 are written out instead of referring to build
        // settings. A test that replaces the plist has to keep this flag in step by hand.
        inspection.literalVersionsInInfoPlist = true;
    }

    static constexpr const char* infoPlistText = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleName</key>
	<string>Tiny</string>
	<key>CFBundleShortVersionString</key>
	<string>3.1</string>
	<key>CFBundleVersion</key>
	<string>7</string>
</dict>
</plist>
)";

    fs::path root() const { return folder_.path() / "Tiny"; }
    fs::path xcodeproj() const { return root() / "Tiny.xcodeproj"; }
    fs::path projectFile() const { return xcodeproj() / "project.pbxproj"; }
    fs::path infoPlist() const { return root() / "Tiny/Info.plist"; }
    fs::path backups() const { return folder_.path() / "backups"; }

    // Needs inspection.app to hold a value, as it does after the constructor; a test that clears
    // it must not call this.
    AppTargetInfo& app() { return *inspection.app; }

    /// Replaces text in the project file (for variants of the fixture).
    void editProjectFile(const std::string& from, const std::string& to) {
        std::string text = readFile(projectFile());
        const auto at = text.find(from);
        // A failed ASSERT leaves only this function, so the calling test goes on with the project
        // file unchanged.
        ASSERT_NE(at, std::string::npos) << from;
        // Only the first occurrence is replaced. Text that stands in several places needs one call
        // for each.
        text.replace(at, from.size(), to);
        writeFile(projectFile(), text);
    }

    ProjectInspection inspection;

private:
    // Members are initialised before the constructor's body runs, so the paths built from this
    // folder are ready there.
    TemporaryFolder folder_{"qm-tiny-"};
};

inline UploadLocation feedLocation() {
    return UploadLocation::forFolder(*Url::parse("https://updates.example.com/tiny/"));
}

/// What plistlib makes of a property-list text.
inline json::Json plistlibRead(const std::string& text) {
    TemporaryFolder folder("qm-plist-");
    writeFile(folder.path() / "file.plist", text);
    const auto output = runPython("read_plist.py", {(folder.path() / "file.plist").string()});
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    // After a failure the caller gets a default Json instead of a parse of missing output.
    EXPECT_EQ(output.exitCode, 0) << output.combinedText() << "\n" << text;
    return output.exitCode == 0 ? json::parse(output.stdoutText()) : json::Json();
}

/// The object table python3-openstep-plist reads from a project text.
inline json::Json openstepObjects(const std::string& text) {
    TemporaryFolder folder("qm-pbx-");
    writeFile(folder.path() / "project.pbxproj", text);
    const auto output = runPython("read_pbxproj.py", {(folder.path() / "project.pbxproj").string()});
    EXPECT_EQ(output.exitCode, 0) << output.combinedText();
    return output.exitCode == 0 ? json::parse(output.stdoutText())["objects"] : json::Json();
}

inline std::vector<std::string> titlesOf(const SetupPlan& plan) {
    std::vector<std::string> out;
    for (const auto& change : plan.changes)
        out.push_back(change.title);
    return out;
}

inline std::vector<std::string> stepTitlesOf(const SetupPlan& plan) {
    std::vector<std::string> out;
    for (const auto& step : plan.steps)
        out.push_back(step.title);
    return out;
}

} // namespace qm::testing
