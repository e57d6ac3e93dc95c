/*
 * Checks the steps a user is given for setting up Sparkle by hand. The tests start from an
 * inspection that needs nothing, take something away or change it, and look at which steps appear,
 * in what order and with what text. steps() covers the whole setup, while sandboxSteps() returns
 * the sandbox part by itself. No project on disk is set up: the inspection is filled in by hand
 * and passed along with the upload location and an optional key.
 */
#include "ProjectIntegration/SetupInstructions.hpp"
#include "ProjectIntegration/UpdaterFile.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

// The feed address is derived from this folder by adding appcast.xml. setUpProject() takes its
// feed address from here as well, so the two agree and no address step is due.
const UploadLocation location = UploadLocation::forFolder(*Url::parse("https://updates.example.com/app/"));

// The baseline for which steps() returns an empty list. A test that changes one field can
// therefore put the step it sees down to that field.
ProjectInspection setUpProject() {
    ProjectInspection inspection;
    AppTargetInfo app;
    app.targetName = "Target";
    app.productName = "App";
    app.hardenedRuntime = true;
    inspection.app = app;
    // The last argument says whether the package is linked to the app; the unlinked row of the
    // version table passes false.
    inspection.sparkle.presence = SparklePresence::swiftPackage("2.6", "2.6", true);
    inspection.sparkle.version = "2.6";
    inspection.sparkle.feedURL = location.feedURL.text();
    inspection.sparkle.publicKey = "a2V5";
    inspection.sparkle.startsUpdater = true;
    return inspection;
}

std::vector<std::string> titles(const std::vector<SetupInstructions::Step>& steps) {
    std::vector<std::string> out;
    for (const auto& step : steps)
        out.push_back(step.title);
    return out;
}

TEST(SetupInstructionsTest, AProjectSetUpOrWithoutAppNeedsNoSteps) {
    EXPECT_TRUE(SetupInstructions::steps(setUpProject(), location, std::nullopt).empty());
    auto noApp = setUpProject();
    noApp.app.reset();
    // A missing requirement is filled in on purpose: the empty results then come from the absent
    // app and not from a complete sandbox.
    noApp.sandbox = SandboxInspection{};
    noApp.sandbox->missing = {SparkleSandboxRequirement::downloader};
    EXPECT_TRUE(SetupInstructions::steps(noApp, location, std::nullopt).empty());
    EXPECT_TRUE(SetupInstructions::sandboxSteps(noApp).empty());
}

TEST(SetupInstructionsTest, ThePackageStepFollowsTheVersion) {
    struct Case {
        std::string name;
        SparklePresence presence;
        std::optional<std::string> version;
        bool step;
        // Defaults to false, so a row has to name it just where an old framework must go.
        bool removesTheFramework = false;
    };
    // The version limit lies above 2.3.2 and no higher than 2.4: 2.3 and 2.3.2 get the step, 2.4
    // doesn't. An unknown version counts as good enough when the package is linked, while an
    // unlinked 2.6 still needs the step.
    const std::vector<Case> cases{
        {"linked, version unknown", SparklePresence::swiftPackage(std::nullopt, std::nullopt, true), std::nullopt, false},
        {"linked at 2.3", SparklePresence::swiftPackage("2.3", "2.3", true), "2.3", true},
        {"unlinked", SparklePresence::swiftPackage("2.6", "2.6", false), "2.6", true},
        {"absent", SparklePresence::absent(), std::nullopt, true},
        {"framework 2.3.2", SparklePresence::framework("2.3.2"), "2.3.2", true, true},
        {"framework 2.4", SparklePresence::framework("2.4"), "2.4", false},
    };
    const std::string removal = " Then remove the old Sparkle.framework from the project, so only the package's "
                                "Sparkle goes into App.";
    for (const auto& c : cases) {
        auto inspection = setUpProject();
        inspection.sparkle.presence = c.presence;
        inspection.sparkle.version = c.version;
        const auto steps = SetupInstructions::steps(inspection, location, std::nullopt);
        // The emptiness test goes first because a list without steps has no steps[0]. Looking just
        // at index 0 also demands that the package step leads the list.
        EXPECT_EQ(!steps.empty() && steps[0].title == "Add the Sparkle package", c.step) << c.name;
        if (c.step) {
            // Rows with a package, or with no Sparkle at all, must not end with this sentence,
            // since they have no framework to remove.
            EXPECT_EQ(steps[0].detail.ends_with(removal), c.removesTheFramework) << c.name << ": " << steps[0].detail;
        }
    }
}

TEST(SetupInstructionsTest, TheKeyStepShowsTheKeyOrWhereToMakeIt) {
    auto inspection = setUpProject();
    inspection.sparkle.publicKey.reset();
    // With no key in the project and none passed in, the code field holds an instruction in place
    // of a value.
    EXPECT_EQ(SetupInstructions::steps(inspection, location, std::nullopt).at(0).code, "Click Create Key below first.");
    EXPECT_EQ(SetupInstructions::steps(inspection, location, std::string("a2V5")).at(0).code, "a2V5");
    // The inspection already has a public key here, so the key passed in brings no step.
    EXPECT_TRUE(SetupInstructions::steps(setUpProject(), location, std::string("a2V5")).empty());
}

TEST(SetupInstructionsTest, ASandboxedAppMissingEverything) {
    auto inspection = setUpProject();
    inspection.app->hardenedRuntime = false;
    inspection.sparkle.startsUpdater = false;
    inspection.sparkle.feedURL.reset();
    inspection.sandbox = SandboxInspection{};
    inspection.sandbox->missing = {SparkleSandboxRequirement::installerLauncher,
                                   SparkleSandboxRequirement::installerConnection,
                                   SparkleSandboxRequirement::installerStatus, SparkleSandboxRequirement::downloader};
    const auto steps = SetupInstructions::steps(inspection, location, std::nullopt);
    // The four missing requirements collapse into two steps followed by the guide, and the updater
    // file comes last.
    EXPECT_EQ(titles(steps), (std::vector<std::string>{"Add your update address to the Info.plist",
                                                       "Turn on hardened runtime",
                                                       "Allow Sparkle's installer in the sandbox",
                                                       "Let Sparkle download updates", "Sparkle's sandboxing guide",
                                                       "Add CheckForUpdates.swift"}));
    EXPECT_EQ(steps[0].code, "https://updates.example.com/app/appcast.xml");
    const auto& installer = steps[2];
    EXPECT_EQ(installer.detail,
              "Add SUEnableInstallerLauncherService (Boolean, YES) to App's Info.plist. Add an entitlements file to "
              "Target, and set Code Signing Entitlements to it. In the entitlements, add "
              "com.apple.security.temporary-exception.mach-lookup.global-name (Array) with these items, written just "
              "like this so they follow the bundle identifier:");
    // The code puts the two names on separate lines, while plainText() joins them with a comma so
    // the step stays on one line.
    EXPECT_EQ(installer.code, "$(PRODUCT_BUNDLE_IDENTIFIER)-spks\n$(PRODUCT_BUNDLE_IDENTIFIER)-spki");
    EXPECT_TRUE(installer.plainText().ends_with(
        "identifier: $(PRODUCT_BUNDLE_IDENTIFIER)-spks, $(PRODUCT_BUNDLE_IDENTIFIER)-spki"));
    // Here the plain text is just the title, a colon and the detail, with nothing appended.
    EXPECT_EQ(steps[1].plainText(), "Turn on hardened runtime: In Target's Signing & Capabilities, add Hardened Runtime.");
    EXPECT_EQ(steps.back().code, std::string(UpdaterFile::appKitTemplate));
}

TEST(SetupInstructionsTest, OnlyTheDownloaderMissing) {
    auto inspection = setUpProject();
    inspection.sandbox = SandboxInspection{};
    inspection.sandbox->missing = {SparkleSandboxRequirement::downloader};
    // The guide follows even a single missing requirement, while the installer step stays away
    // because nothing about the installer is missing.
    EXPECT_EQ(titles(SetupInstructions::sandboxSteps(inspection)),
              (std::vector<std::string>{"Let Sparkle download updates", "Sparkle's sandboxing guide"}));
}

} // namespace
} // namespace qm
