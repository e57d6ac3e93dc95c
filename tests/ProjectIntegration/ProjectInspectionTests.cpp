// Inspection end to end: each sample project through the real tool runner, the stand-in xcodebuild and actool,
// and the real git.
#include "ProjectIntegration/ProjectInspector.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"

#include "StandinSupport.hpp"
#include "fakes/CommandOutput.hpp"
#include "fakes/GeneratedXcodeProject.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace qm {
namespace {

namespace fs = std::filesystem;

// One sample and the verdict it must get. The lists are compared whole and in order, so an extra
// reason fails just like a missing one. The function in more holds the checks that apply to this
// sample alone; it runs after the shared checks, which have by then made sure that an app was
// found.
struct Row {
    std::string sample;
    std::string container; ///< inside the sample folder
    Readiness readiness;
    std::vector<std::string> reasons;
    std::vector<std::string> passing;
    std::optional<std::string> instructionsOnly;
    std::function<void(const ProjectInspection&, const fs::path& root)> more;
};


// The samples differ in how far along they are: Pebble is ready, Inkwell lacks only sandbox
// settings, Tally needs nearly everything, and Studio and Beacon get instructions instead of
// edits. A new row needs a sample folder of that name.
TEST(ProjectInspectionEndToEnd, EverySampleProjectGetsItsVerdict) {
    const std::vector<Row> rows{
        {"Tally", "Tally.xcodeproj", Readiness::needsSetup(),
         {"Sparkle isn't added yet", "No update address", "No update key", "Hardened runtime is off",
          "The Info.plist has fixed version numbers"},
         {"signing", "Release build"}, std::nullopt,
         [](const ProjectInspection& i, const fs::path& root) {
             EXPECT_EQ(i.sparkle.presence, SparklePresence::absent());
             // This is the fact behind the last reason in the row, the fixed version numbers.
             EXPECT_TRUE(i.literalVersionsInInfoPlist);
             EXPECT_EQ(i.lifecycle, AppLifecycle::appKit((root / "Tally/AppDelegate.swift").string()));
             // A failed ASSERT inside this function leaves the function only; the loop then goes
             // on with the next sample.
             ASSERT_EQ(i.sourceLocation.kind, SourceLocation::Kind::group);
             EXPECT_EQ(i.sourceLocation.directory, (root / "Tally").string());
             EXPECT_EQ(i.appIconSource, (root / "Tally/Assets.xcassets").string());
             ASSERT_TRUE(i.app);
             EXPECT_EQ(i.app->configurations, (std::vector<std::string>{"Debug", "Release"}));
             EXPECT_EQ(i.app->bundleIdentifier, "com.example.Tally");
             EXPECT_EQ(i.app->marketingVersion, "2.3");
             EXPECT_EQ(i.app->deploymentTarget, "14.0");
             // The row still lists signing as passing, so a missing team alone doesn't fail that
             // check.
             EXPECT_FALSE(i.app->teamID);
             EXPECT_EQ(i.app->infoPlistPath, (root / "Tally/Info.plist").string());
             EXPECT_FALSE(i.sparkle.startsUpdater);
         }},
        {"Pebble", "Pebble.xcodeproj", Readiness::ready(), {},
         {"signing", "hardened runtime", "Release build", "Sparkle 2.10.1"}, std::nullopt,
         [](const ProjectInspection& i, const fs::path& root) {
             // The first version differs from the second, and it is the second, 2.10.1, that the
             // row's passing check names.
             EXPECT_EQ(i.sparkle.presence, SparklePresence::swiftPackage("2.10.0", "2.10.1", true));
             EXPECT_EQ(i.sparkle.feedURL, "https://updates.example.com/pebble/appcast.xml");
             EXPECT_EQ(i.sparkle.feedLocation, SettingLocation::infoPlistLiteral());
             EXPECT_TRUE(i.sparkle.isComplete());
             EXPECT_TRUE(i.sparkle.startsUpdater);
             EXPECT_EQ(i.lifecycle, AppLifecycle::swiftUI("PebbleApp", (root / "Pebble/PebbleApp.swift").string()));
             // Tally's sources are in a group and Pebble's in a synchronized folder, so the two
             // rows cover both kinds of location.
             EXPECT_EQ(i.sourceLocation, SourceLocation::synchronizedFolder((root / "Pebble").string()));
             EXPECT_FALSE(i.sandbox);
             EXPECT_EQ(i.app->teamID, "7QX2L9K4MB");
         }},
        {"Inkwell", "Inkwell.xcodeproj", Readiness::needsSetup(),
         {"Sparkle can't install updates from the sandbox yet"},
         {"signing", "hardened runtime", "Release build", "Sparkle 2.5.2"}, std::nullopt,
         [](const ProjectInspection& i, const fs::path& root) {
             ASSERT_TRUE(i.sandbox);
             EXPECT_EQ(i.sandbox->declaration, SandboxInspection::Declaration::both);
             EXPECT_EQ(i.sandbox->entitlementsPath, (root / "Inkwell/Inkwell.entitlements").string());
             EXPECT_TRUE(i.sandbox->state.outgoingNetwork);
             // The order counts in this comparison. Outgoing network is already allowed, as
             // checked above, and so it isn't in the list.
             EXPECT_EQ(i.sandbox->missing,
                       (std::vector<SparkleSandboxRequirement>{SparkleSandboxRequirement::installerLauncher,
                                                               SparkleSandboxRequirement::installerConnection,
                                                               SparkleSandboxRequirement::installerStatus}));
             // Goes with the single reason in this row. With a second reason, such as a missing
             // update key, the sandbox settings alone would no longer be enough.
             EXPECT_TRUE(i.onlyNeedsSandboxSettings());
             EXPECT_TRUE(i.canAddSandboxSettings());
             EXPECT_EQ(i.sparkle.feedURL, "https://updates.example.com/inkwell/appcast.xml");
             // The address above is the final one, although it is reached through a build setting;
             // in Pebble the same kind of address stands in the Info.plist itself.
             EXPECT_EQ(i.sparkle.feedLocation, SettingLocation::buildSetting("INKWELL_FEED_URL"));
             EXPECT_EQ(i.lifecycle.kind, AppLifecycle::Kind::swiftUI);
         }},
        {"Studio", "Studio.xcworkspace", Readiness::needsSetup(), {"Sparkle 2.3.2 is older than 2.4"},
         {"signing", "hardened runtime", "Release build"},
         "This project embeds Sparkle 2.3.2 as a framework; Quillmark needs 2.4 or later and doesn't replace "
         "frameworks you added.",
         [](const ProjectInspection& i, const fs::path& root) {
             EXPECT_EQ(i.containerKind, ContainerKind::workspace);
             EXPECT_EQ(i.schemes, (std::vector<std::string>{"Studio", "StudioKit"}));
             // There are two schemes but one candidate, because StudioKit doesn't build an app.
             ASSERT_EQ(i.candidates.size(), 1u);
             EXPECT_EQ(i.app->projectFilePath, (root / "Studio/Studio.xcodeproj").string());
             EXPECT_EQ(i.sparkle.presence, SparklePresence::framework("2.3.2"));
             // 2.3.2 is below the 2.4 that the row's reason names. Since the framework was added
             // by hand, the row expects instructions and no edits.
             EXPECT_TRUE(i.sparkle.isOutdated());
             EXPECT_TRUE(i.sparkle.startsUpdater);
             EXPECT_FALSE(i.appIconPath);
         }},
        {"Beacon", "Beacon.xcodeproj", Readiness::needsSetup(),
         {"Sparkle isn't added yet", "No update address", "No update key"},
         {"signing", "hardened runtime", "Release build"},
         "This project is generated by XcodeGen, which would overwrite Quillmark's edits.",
         [](const ProjectInspection& i, const fs::path&) {
             EXPECT_EQ(i.generator, "XcodeGen");
             // Inkwell may get its sandbox settings added, but a generated project may not, as the
             // generator would overwrite them.
             EXPECT_FALSE(i.canAddSandboxSettings());
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sample);
        // Each row works on its own copy, so derived data and cached icons can't pass from one
        // sample to the next.
        testing::SampleCopy copy(row.sample);
        ProcessToolRunner runner(testing::testEnvironment(copy.folder.path()));
        ProjectInspector inspector(runner, std::nullopt, (copy.folder.path() / "DerivedData").string(),
                                   testing::standinPaths());
        // Keeps the icons inside the copy's folder. The path check below relies on this, and it
        // has to be set before inspect runs.
        inspector.withIconCacheFolder(copy.folder.path() / "Caches");
        const auto inspection = inspector.inspect(copy.root / row.container, std::nullopt, "Release");
        EXPECT_EQ(inspection.readiness, row.readiness);
        EXPECT_EQ(inspection.setupReasons, row.reasons);
        EXPECT_EQ(inspection.passingChecks, row.passing);
        EXPECT_EQ(inspection.instructionsOnlyReason, row.instructionsOnly);
        EXPECT_FALSE(inspection.gitDirty); // not a repository
        // The checks below read through app, so a missing one stops here. This ASSERT stands in
        // the test itself, so it also skips the samples that come after.
        ASSERT_TRUE(inspection.app);
        // The icon comes out of the stand-in actool when the sources hold one.
        if (inspection.appIconSource) {
            // A source without a finished icon is a failure, while a sample without a source skips
            // the whole block.
            ASSERT_TRUE(inspection.appIconPath);
            EXPECT_TRUE(inspection.appIconPath->starts_with((copy.folder.path() / "Caches/Icons").string()))
                << *inspection.appIconPath;
            EXPECT_EQ(fs::path(*inspection.appIconPath).extension(), ".icns");
            // The listing comes from a separate program, so the icon file is judged by a reader
            // other than the code that made it. Error output is dropped, which means that a
            // missing program shows up as an empty listing and fails the check below. The path
            // stands in single quotes and so must not contain one.
            const auto listing = fakes::runCommand("icns2png -l '" + *inspection.appIconPath + "' 2>/dev/null");
            EXPECT_NE(listing.text.find("'icp4'"), std::string::npos) << listing.text;
        }
        row.more(inspection, copy.root);
    }
}

TEST(ProjectInspectionEndToEnd, AnIosAppIsNoMacApp) {
    testing::SampleCopy copy("Pocket");
    ProcessToolRunner runner(testing::testEnvironment(copy.folder.path()));
    ProjectInspector inspector(runner, std::nullopt, std::nullopt, testing::standinPaths());
    try {
        inspector.inspect(copy.root / "Pocket.xcodeproj", std::nullopt, "Release");
        // Reached only when inspect returns without throwing. An exception of another type isn't
        // caught here, and GoogleTest reports it as a failure.
        ADD_FAILURE();
    } catch (const InspectionError& e) {
        EXPECT_EQ(e, InspectionError::noApp());
    }
}

TEST(ProjectInspectionEndToEnd, SettingsEndingInASemicolonReadAsXcodeReadsThem) {
    // Tally keeping its SDK in its base configuration file, written with a ";" after every value (some projects
    // write theirs so).
    testing::SampleCopy copy("Tally");
    const fs::path projectFile = copy.root / "Tally.xcodeproj/project.pbxproj";
    std::string text = files::read(projectFile);
    // Each pass removes one matching line and searches again from the start, so the loop ends when
    // none is left. The match includes the four tabs and the line break, so no blank line stays
    // behind. These lines have to go because a setting in the project overrides the same one in
    // its base configuration file, and the file's value would never be used.
    for (std::size_t at; (at = text.find("\t\t\t\tSDKROOT = macosx;\n")) != std::string::npos;)
        text.erase(at, std::string("\t\t\t\tSDKROOT = macosx;\n").size());
    files::writeAtomically(projectFile, text);
    // Opened for appending, so the settings already in the file stay. The stream is a temporary
    // and is closed at the end of the statement, before the inspector reads the file.
    std::ofstream(copy.root / "Configuration/Base.xcconfig", std::ios::app)
        << files::read(fs::path(QM_TEST_DATA_DIR) / "fixtures/xcconfig/Semicolons.xcconfig");
    ProcessToolRunner runner(testing::testEnvironment(copy.folder.path()));
    ProjectInspector inspector(runner, std::nullopt, std::nullopt, testing::standinPaths());
    const auto inspection = inspector.inspect(copy.root / "Tally.xcodeproj", std::nullopt, "Release");
    ASSERT_TRUE(inspection.app) << "a macOS app";
    EXPECT_EQ(inspection.app->bundleIdentifier, "com.example.Tally");
    // The value must come without the semicolon that follows it in the file; "macosx;" would not
    // name the SDK.
    EXPECT_EQ(inspection.app->settings.at("SDKROOT"), "macosx");
}

TEST(ProjectInspectionEndToEnd, XcodeFailuresBecomeInspectionErrors) {
    testing::SampleCopy copy("Tally");
    auto environment = testing::testEnvironment(copy.folder.path());
    environment["QM_STANDIN_XCODE_STATE"] = "license";
    ProcessToolRunner licenseRunner(environment);
    ProjectInspector pending(licenseRunner, std::nullopt, std::nullopt, testing::standinPaths());
    // The inner catch checks which error it is and throws it again, because EXPECT_THROW sees only
    // the type and needs the exception to reach it.
    EXPECT_THROW(
        try { pending.inspect(copy.root / "Tally.xcodeproj", std::nullopt, "Release"); } catch (const InspectionError& e) {
            EXPECT_EQ(e, InspectionError::xcodeLicense());
            throw;
        },
        InspectionError);

    ProcessToolRunner runner(testing::testEnvironment(copy.folder.path()));
    ProjectInspector inspector(runner, std::nullopt, std::nullopt, testing::standinPaths());
    // Opening the file this way empties it first, so the broken text is all it holds. The stream
    // closes at the end of the statement, before the inspection starts.
    std::ofstream(copy.root / "Tally.xcodeproj/project.pbxproj") << "{ damaged";
    // Shared schemes are kept in this folder, so none can be found there once it is gone.
    fs::remove_all(copy.root / "Tally.xcodeproj/xcshareddata");
    try {
        inspector.inspect(copy.root / "Tally.xcodeproj", std::nullopt, "Release");
        ADD_FAILURE();
    } catch (const InspectionError& e) {
        EXPECT_EQ(e.kind(), InspectionError::Kind::xcodeFailed);
        // The tool's own message has to survive in the detail, since the kind alone wouldn't tell
        // the user which project failed.
        EXPECT_NE(e.detail().find("Unable to read project 'Tally.xcodeproj'"), std::string::npos) << e.what();
    }

    // The folder no-tools isn't created here, so starting a tool from it fails. That is a
    // different case from the one above, where the tool ran and reported an error.
    ProjectInspector missingTools(runner, std::nullopt, std::nullopt, ToolPaths(copy.folder.path() / "no-tools"));
    fs::create_directories(copy.root / "Other.xcodeproj");
    try {
        missingTools.inspect(copy.root / "Other.xcodeproj", std::nullopt, "Release");
        ADD_FAILURE();
    } catch (const InspectionError& e) {
        EXPECT_EQ(e.kind(), InspectionError::Kind::xcodeFailed);
        // Only the beginning is compared, because the text after the colon gives the cause and may
        // differ between systems.
        EXPECT_TRUE(e.detail().starts_with("Couldn't run xcrun: ")) << e.what();
    }
}

TEST(ProjectInspectionEndToEnd, SchemeReadersAnswerFromTheStandIns) {
    testing::SampleCopy copy("Studio");
    ProcessToolRunner runner(testing::testEnvironment(copy.folder.path()));
    ProjectInspector inspector(runner, std::nullopt, std::nullopt, testing::standinPaths());
    const fs::path workspace = copy.root / "Studio.xcworkspace";
    const auto targets = inspector.appTargets(workspace);
    // This must stop the test on failure, since the next line reads the first element.
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].bundleIdentifier, "com.example.Studio");
    // The bundle identifier says which app is meant: the scheme that builds it is marked as this
    // app, and StudioKit, which builds none, is still listed but marked as not an app.
    const auto choices = inspector.schemeChoices(workspace, copy.root / "Studio/Studio.xcodeproj", "com.example.Studio");
    EXPECT_EQ(choices.schemes, (std::vector<SchemeChoice>{{"Studio", SchemeChoice::Kind::thisApp},
                                                          {"StudioKit", SchemeChoice::Kind::notAnApp}}));
    EXPECT_EQ(choices.configurations, (std::vector<std::string>{"Debug", "Release"}));
}

// Runs the same project twice, first without a scheme and then with one, to show that the
// inspector leaves the choice open instead of taking the first app it finds.
TEST(ProjectInspectionEndToEnd, TwoAppTargetsNeedAChoice) {
    TemporaryFolder folder{"qm-twins-"};
    const fs::path project = folder.path() / "Twins.xcodeproj";
    fs::create_directories(project);
    std::ofstream(project / "project.pbxproj")
        << fakes::generatedProjectText({.name = "Twins", .sourceFiles = 3, .appTargets = 2, .crlf = true});
    ProcessToolRunner runner(testing::testEnvironment(folder.path()));
    ProjectInspector inspector(runner, std::nullopt, std::nullopt, testing::standinPaths());
    const auto open = inspector.inspect(project, std::nullopt, "Release");
    EXPECT_EQ(open.schemes, (std::vector<std::string>{"Twins", "Twins2"}));
    ASSERT_EQ(open.candidates.size(), 2u);
    // With two candidates and no scheme asked for, app stays empty, so code that uses an
    // inspection has to check it before reading through it.
    EXPECT_FALSE(open.app);
    EXPECT_TRUE(open.needsAppChoice());
    EXPECT_EQ(open.readiness, Readiness::needsSetup()); // nothing evaluated yet

    const auto chosen = inspector.inspect(project, "Twins2", "Release");
    ASSERT_TRUE(chosen.app);
    // The identifier belongs to the second target, which shows that the scheme asked for decides
    // and not the order in the project.
    EXPECT_EQ(chosen.app->bundleIdentifier, "com.example.Twins2");
    EXPECT_EQ(chosen.candidates.size(), 1u); // the asked-for scheme ends the search
}

} // namespace
} // namespace qm
