/*
 * Checks how a built app is compared with what the release expects, and the exact issue texts that
 * come out. The tests write a small app bundle to disk, hand the verifier a canned inspector in
 * place of the real signature tool, and compare the issues, the recorded app facts and the
 * signature. Most tests start from a bundle and signature that pass and change only what they are
 * about, so an unexpected issue points to that change. The last test swaps in the real inspector
 * to see a launch failure come through.
 */
#include "BundleInspection/AppVerifier.hpp"

#include "BundleInspection/CodesignInspector.hpp"
#include "Platform/Files/Files.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "ReleaseCore/Tools/ToolLaunchError.hpp"
#include "fakes/FixtureApp.hpp"
#include "fakes/FixtureAppExpectations.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

namespace fs = std::filesystem;
using fakes::expectationsFor;
using fakes::FixtureApp;
using Kind = VerificationIssue::Kind;

/// Answers with a fixed verification result and fixed details, counting calls.
class CannedInspector final : public CodeSignatureInspecting {
public:
    // No value means that the signature verifies; a value is the tool's failure text. A fresh
    // inspector therefore passes verification but holds blank details, which a test must fill in
    // if it expects no signature issues.
    std::optional<std::string> failure;
    SignatureDetails details;
    // The counters let a test prove that a step was skipped, which the list of issues alone
    // wouldn't show.
    int verifyCalls = 0;
    int detailCalls = 0;

    std::optional<std::string> verify(const fs::path&, std::stop_token) override {
        ++verifyCalls;
        return failure;
    }
    SignatureDetails readDetails(const fs::path&, std::stop_token) override {
        ++detailCalls;
        return details;
    }
};

// A signature that meets the default expectations, with the signer's own certificate first in the
// chain. Tests copy it and spoil single fields.
SignatureDetails developerID() {
    SignatureDetails d;
    d.identifier = "com.example.app";
    d.authorities = {"Developer ID Application: Example Maker (ABCDE12345)", "Developer ID Certification Authority",
                     "Apple Root CA"};
    d.teamID = "ABCDE12345";
    d.hasSecureTimestamp = true;
    d.hardenedRuntime = true;
    return d;
}

class AppVerifierTest : public ::testing::Test {
protected:
    TemporaryFolder folder_{"app-verifier-"};
    CannedInspector inspector_;

    // Writes the fixture into a new numbered folder on each call. Tests that verify several apps
    // would otherwise write over an earlier bundle and could pick up files left from it.
    AppVerifier::Result verify(const FixtureApp& fixture, const AppExpectations& expected = expectationsFor()) {
        const fs::path where = folder_.path() / std::to_string(count_++);
        return AppVerifier(inspector_).verify(fixture.writeInto(where), expected);
    }

private:
    int count_ = 0;
};

// The baseline for the other tests: if this one fails, look here first. It also pins the complete
// record, where the authority and team come from the signature and the signing authority is the
// first entry of the chain.
TEST_F(AppVerifierTest, AMatchingDeveloperIDAppHasNoIssues) {
    inspector_.details = developerID();
    const auto result = verify(FixtureApp{});
    EXPECT_EQ(result.issues, std::vector<VerificationIssue>{});
    VerifiedApp app;
    app.bundleIdentifier = "com.example.app";
    app.version = "1.2.0";
    app.build = "42";
    app.bundleName = "Example";
    app.minimumSystemVersion = "11.0";
    app.architectures = {"x86_64", "arm64"};
    app.sparkleVersion = "2.6.4";
    app.feedURL = "https://updates.example.com/appcast.xml";
    app.publicKey = "pfIShU4dEXqPd5ObYNfDBiQWcXozk7estwzTnF9BamQ=";
    app.signingAuthority = "Developer ID Application: Example Maker (ABCDE12345)";
    app.teamID = "ABCDE12345";
    EXPECT_EQ(result.app, app);
    EXPECT_EQ(result.signature, developerID());
}

TEST_F(AppVerifierTest, IssueTexts) {
    // `setUp` receives a passing app, signature and expectations and changes what the case needs.
    // The issues are compared in full, so their number, order and wording all count.
    struct Case {
        std::string name;
        std::function<void(FixtureApp&, SignatureDetails&, AppExpectations&)> setUp;
        std::vector<VerificationIssue> issues;
    };
    // The cases run from mismatched values through Sparkle and the signature to the sandbox. Two
    // kinds appear: those that expect issues, and those with an empty list that show where a check
    // must stay quiet, such as Sparkle at exactly 2.4 or sandbox switches in an app that has no
    // sandbox.
    const std::vector<Case> cases{
        {"identifier, version and build",
         [](auto& app, auto&, auto&) {
             // Versions are compared as text: 1.2 isn't accepted for 1.2.0, although both name the
             // same release number.
             app.bundleIdentifier = "com.example.other";
             app.version = "1.2";
             app.build = "41";
         },
         {{Kind::mismatch, "The built app's bundle identifier is com.example.other, not com.example.app."},
          {Kind::mismatch, "The built app's version is 1.2, not 1.2.0."},
          {Kind::mismatch, "The built app's build number is 41, not 42."}}},
        {"missing feed and key",
         [](auto& app, auto&, auto&) {
             // A missing key and a wrong value are worded differently: the first is reported as
             // "missing", the second is quoted.
             app.feedURL.reset();
             app.publicKey = "other";
         },
         {{Kind::mismatch,
           "The built app's update address (SUFeedURL) is missing, not https://updates.example.com/appcast.xml."},
          {Kind::mismatch, "The built app's update key (SUPublicEDKey) is other, not "
                           "pfIShU4dEXqPd5ObYNfDBiQWcXozk7estwzTnF9BamQ=."}}},
        {"signed feed",
         [](auto& app, auto&, auto&) { app.extraInfo["SURequireSignedFeed"] = true; },
         {{Kind::unsupported,
           "The app requires a signed feed (SURequireSignedFeed), which Quillmark doesn't make yet."}}},
        {"old Sparkle",
         [](auto& app, auto&, auto&) { app.sparkleVersion = "2.3.2"; },
         {{Kind::sparkle, "The app embeds Sparkle 2.3.2; Quillmark needs 2.4 or later."}}},
        {"Sparkle at the minimum", [](auto& app, auto&, auto&) { app.sparkleVersion = "2.4"; }, {}},
        {"no Sparkle",
         [](auto& app, auto&, auto&) { app.sparkleVersion.reset(); },
         {{Kind::sparkle, "Sparkle.framework isn't inside the built app."}}},
        {"not Developer ID, no timestamp, no runtime, debug",
         [](auto&, auto& sig, auto&) {
             // The four faults don't hide one another: each has its own issue.
             sig.authorities = {"Apple Development: Someone (ABCDE12345)"};
             sig.hasSecureTimestamp = false;
             sig.hardenedRuntime = false;
             sig.getTaskAllow = true;
         },
         {{Kind::signature, "The app isn't signed with a Developer ID Application certificate."},
          {Kind::signature, "The signature has no secure timestamp."},
          {Kind::signature, "Hardened runtime is off in the built app."},
          {Kind::signature, "The app carries the get-task-allow entitlement (a debug build)."}}},
        {"other team",
         [](auto&, auto&, auto& expected) { expected.teamID = "ZZZZZ99999"; },
         {{Kind::signature, "The app is signed by team ABCDE12345, not ZZZZZ99999."}}},
        {"no team",
         [](auto&, auto& sig, auto&) { sig.teamID.reset(); },
         {{Kind::signature, "The app is signed by team none, not ABCDE12345."}}},
        {"any team accepted",
         [](auto&, auto& sig, auto& expected) {
             // With no expected team the comparison is dropped altogether, so even a signature
             // without a team passes.
             sig.teamID.reset();
             expected.teamID.reset();
         },
         {}},
        {"simulated Developer ID skips certificate checks only",
         [](auto&, auto& sig, auto& expected) {
             // Clears the authorities, timestamp and team along with everything else. None of them
             // is reported in simulation, but hardened runtime still is, because an ad-hoc
             // signature can have it too.
             sig = SignatureDetails{};
             sig.isAdHoc = true;
             expected.simulateDeveloperID = true;
         },
         {{Kind::signature, "Hardened runtime is off in the built app."}}},
        {"sandbox without services",
         [](auto&, auto& sig, auto&) { sig.sandboxed = true; },
         {{Kind::sandbox, "SUEnableInstallerLauncherService isn't on, so Sparkle can't start its installer."},
          {Kind::sandbox, "The entitlements don't list $(PRODUCT_BUNDLE_IDENTIFIER)-spki, so the app can't reach "
                          "Sparkle's installer."},
          {Kind::sandbox, "The entitlements don't list $(PRODUCT_BUNDLE_IDENTIFIER)-spks, so the app can't see the "
                          "installer's progress."},
          {Kind::sandbox, "The app has no outgoing network access and SUEnableDownloaderService isn't on, so it "
                          "can't download updates."}}},
        {"sandbox with a switch whose service is missing",
         [](auto& app, auto& sig, auto&) {
             // Only the downloader is inside the framework, so its switch is fine and also makes
             // up for the missing network access. The lookup names are expected with the bundle
             // identifier filled in: com.example.app-spki and com.example.app-spks. That leaves
             // the installer switch as the sole issue.
             app.xpcServices = {"Downloader"};
             app.extraInfo["SUEnableInstallerLauncherService"] = true;
             app.extraInfo["SUEnableDownloaderService"] = true;
             sig.sandboxed = true;
             sig.machLookupNames = {"com.example.app-spki", "com.example.app-spks"};
         },
         {{Kind::sandbox, "SUEnableInstallerLauncherService is on, but Sparkle.framework has no Installer.xpc, so "
                          "Sparkle won't start."}}},
        {"sandbox with every switch on and no services, in the switches' order",
         [](auto& app, auto& sig, auto&) {
             // The switches are set in another order than the issues are expected in, so the
             // verifier's own order is what counts. Though the signature lists no lookup names and
             // no network access, neither is reported, since the switches for those services are
             // on.
             app.xpcServices = {};
             for (const char* key : {"SUEnableInstallerStatusService", "SUEnableInstallerConnectionService",
                                     "SUEnableDownloaderService", "SUEnableInstallerLauncherService"})
                 app.extraInfo[key] = true;
             sig.sandboxed = true;
         },
         {{Kind::sandbox, "SUEnableInstallerLauncherService is on, but Sparkle.framework has no Installer.xpc, so "
                          "Sparkle won't start."},
          {Kind::sandbox, "SUEnableDownloaderService is on, but Sparkle.framework has no Downloader.xpc, so Sparkle "
                          "won't start."},
          {Kind::sandbox, "SUEnableInstallerConnectionService is on, but Sparkle.framework has no "
                          "InstallerConnection.xpc, so Sparkle won't start."},
          {Kind::sandbox, "SUEnableInstallerStatusService is on, but Sparkle.framework has no InstallerStatus.xpc, so "
                          "Sparkle won't start."}}},
        {"sandbox without Sparkle names only requirements",
         [](auto& app, auto& sig, auto&) {
             // With no framework there is nowhere to look for Installer.xpc, so the switch that is
             // on draws no complaint about a missing service. The entitlement requirements still
             // apply, and here just the -spks name is absent.
             app.sparkleVersion.reset();
             app.extraInfo["SUEnableInstallerLauncherService"] = true;
             sig.sandboxed = true;
             sig.networkClient = true;
             sig.machLookupNames = {"com.example.app-spki"};
         },
         {{Kind::sparkle, "Sparkle.framework isn't inside the built app."},
          {Kind::sandbox, "The entitlements don't list $(PRODUCT_BUNDLE_IDENTIFIER)-spks, so the app can't see the "
                          "installer's progress."}}},
        {"switches don't matter outside the sandbox",
         [](auto& app, auto&, auto&) {
             app.xpcServices = {};
             app.extraInfo["SUEnableInstallerLauncherService"] = true;
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureApp app;
        // Each case starts from fresh copies, so a change made by one can't leak into the next.
        SignatureDetails signature = developerID();
        AppExpectations expected = expectationsFor();
        c.setUp(app, signature, expected);
        // Must come after setUp, because the inspector keeps its own copy of the details.
        inspector_.details = signature;
        EXPECT_EQ(verify(app, expected).issues, c.issues);
    }
}

// Gives each group of checks something to report, so that the order of the groups shows. It calls
// the verifier directly because the bundle is changed after being written, which the helper
// doesn't allow.
TEST_F(AppVerifierTest, IssuesComeInTheirFixedOrder) {
    FixtureApp app;
    app.version = "9.9";
    app.sparkleVersion = "2.0";
    // The text "YES" is meant to count as true here, as the boolean does in the cases above; it
    // accounts for the first of the two unsupported issues.
    app.extraInfo["SURequireSignedFeed"] = "YES";
    const fs::path where = folder_.path() / "ordered";
    const fs::path bundle = app.writeInto(where);
    fs::create_directories(bundle / "Contents/Library/SystemExtensions/Driver.systemextension");
    inspector_.details = developerID();
    // Just one signature fault and one sandbox fault are left in. Network access and both lookup
    // names are granted, so only the installer launcher service is missing.
    inspector_.details.hardenedRuntime = false;
    inspector_.details.sandboxed = true;
    inspector_.details.networkClient = true;
    inspector_.details.machLookupNames = {"com.example.app-spki", "com.example.app-spks"};

    const auto result = AppVerifier(inspector_).verify(bundle, expectationsFor());
    std::vector<Kind> kinds;
    for (const auto& issue : result.issues)
        kinds.push_back(issue.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::mismatch, Kind::unsupported, Kind::unsupported, Kind::sparkle,
                                        Kind::signature, Kind::sandbox}));
    EXPECT_EQ(result.issues[2].message, "The app contains a system extension, which needs an installer.");
}

// After a failed verification the details aren't read at all, so nothing taken from them may
// appear in the result. The sandbox flag is set on purpose: if the details were used, sandbox
// issues would follow.
TEST_F(AppVerifierTest, ASignatureThatDoesntVerifyStopsTheSignatureChecks) {
    // Of this output only the last line with text is quoted in the issue, so the trailing blank
    // lines must be skipped.
    inspector_.failure =
        "App.app: a sealed resource is missing or invalid\nfile modified: /x/App.app/Contents/PkgInfo\n\n";
    inspector_.details.sandboxed = true;
    const auto result = verify(FixtureApp{});
    EXPECT_EQ(result.issues, (std::vector<VerificationIssue>{{Kind::signature,
                                                              "The app's code signature doesn't verify: file modified: "
                                                              "/x/App.app/Contents/PkgInfo"}}));
    EXPECT_EQ(inspector_.detailCalls, 0);
    EXPECT_EQ(result.signature, std::nullopt);
    EXPECT_EQ(result.app.signingAuthority, std::nullopt);
    EXPECT_EQ(result.app.teamID, std::nullopt);

    inspector_.failure = "";
    EXPECT_EQ(verify(FixtureApp{}).issues,
              (std::vector<VerificationIssue>{{Kind::signature, "The app's code signature doesn't verify: "}}));
}

// A simulated signature has no certificate chain to name a signer, so a fixed text is recorded in
// its place. Hardened runtime is set because simulation doesn't excuse its absence.
TEST_F(AppVerifierTest, AnAdHocSignatureIsRecordedAsSimulated) {
    inspector_.details.isAdHoc = true;
    inspector_.details.hardenedRuntime = true;
    AppExpectations expected = expectationsFor();
    expected.simulateDeveloperID = true;
    const auto result = verify(FixtureApp{}, expected);
    EXPECT_EQ(result.issues, std::vector<VerificationIssue>{});
    EXPECT_EQ(result.app.signingAuthority, "Ad-hoc (simulated Developer ID)");
}

// The folder has Contents but no Info.plist. That is noticed before the signature is checked, so
// the inspector isn't called, and the record is filled with the expected identifier, version and
// build instead of being left blank.
TEST_F(AppVerifierTest, AFolderThatIsNoAppIsOneIssueAndRunsNoTool) {
    const fs::path bundle = folder_.path() / "Broken.app";
    fs::create_directories(bundle / "Contents");
    const auto result = AppVerifier(inspector_).verify(bundle, expectationsFor());
    EXPECT_EQ(result.issues, (std::vector<VerificationIssue>{{Kind::unsupported, "Broken.app isn't an app bundle."}}));
    VerifiedApp app;
    app.bundleIdentifier = "com.example.app";
    app.version = "1.2.0";
    app.build = "42";
    app.bundleName = "App";
    EXPECT_EQ(result.app, app);
    EXPECT_EQ(result.signature, std::nullopt);
    EXPECT_EQ(inspector_.verifyCalls, 0);
}

TEST_F(AppVerifierTest, MissingValuesFallBackToTheExpectations) {
    FixtureApp fixture;
    // Both values have the wrong type: a number and an array where text belongs. The number equals
    // the expected build, yet it is reported as missing. The 42 in the record therefore comes from
    // the expectations, while the minimum system version has no such fallback and stays empty.
    fixture.extraInfo = {{"CFBundleVersion", 42}, {"LSMinimumSystemVersion", PlistArray{}}};
    inspector_.details = developerID();
    const auto result = verify(fixture);
    EXPECT_EQ(result.app.build, "42");
    EXPECT_EQ(result.app.minimumSystemVersion, "");
    EXPECT_EQ(result.issues,
              (std::vector<VerificationIssue>{{Kind::mismatch, "The built app's build number is missing, not 42."}}));
}

// Uses the real inspector with a tools folder that doesn't exist. A tool that can't start says
// nothing about the app, so the error must reach the caller and not turn into a signature issue.
TEST_F(AppVerifierTest, ALaunchFailureOfTheInspectorIsPassedOn) {
    ProcessToolRunner runner(ProcessToolRunner::processEnvironment());
    CodesignInspector inspector(runner, ToolPaths("/nonexistent-tools"));
    const fs::path bundle = FixtureApp{}.writeInto(folder_.path());
    EXPECT_THROW(AppVerifier(inspector).verify(bundle, expectationsFor()), ToolLaunchError);
}

} // namespace
} // namespace qm
