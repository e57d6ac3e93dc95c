/*
 * Compares what a built app says about itself, and what its code signature says, with the expected
 * release, and collects each difference as an issue. Bundle facts are checked first, then the
 * signature is verified, and its details are read only if it does verify. An unreadable bundle or
 * a failed signature ends the check early, but the result still carries a filled-in app record and
 * the issues found so far. The sandbox check joins both sources, since it needs the Info.plist
 * switches as well as the entitlements.
 */
#include "BundleInspection/AppVerifier.hpp"

#include "BundleInspection/BundleReader.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/SparkleSandbox.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"

#include <algorithm>

namespace qm {
namespace {

// Gives an empty string when the text has no non-empty line, so the caller can append the result
// without a check.
std::string lastLine(std::string_view text) {
    const auto lines = text::nonEmptyParts(text, '\n');
    return lines.empty() ? std::string() : std::string(lines.back());
}

using Kind = VerificationIssue::Kind;

// A missing value is a mismatch too and is shown as "missing". The texts must be identical, so
// "1.0" against an expected "1.0.0" is reported.
void compare(std::vector<VerificationIssue>& issues, const std::optional<std::string>& actual,
             const std::string& expected, const std::string& label) {
    if (actual && *actual == expected)
        return;
    issues.push_back({Kind::mismatch, text::sentence("The built app's {} is {}, not {}.", label,
                                                     actual.value_or("missing"), expected)});
}

// Identifier, version and build fall back to the expected values when the bundle lacks them. The
// record alone therefore doesn't show that a value was missing; the issue from compare does.
VerifiedApp verifiedApp(const BundleInfo& bundle, const AppExpectations& expected,
                        const std::optional<SignatureDetails>& signature) {
    VerifiedApp app;
    app.bundleIdentifier = bundle.bundleIdentifier.value_or(expected.bundleIdentifier);
    app.version = bundle.shortVersion.value_or(expected.version);
    app.build = bundle.build.value_or(expected.build);
    app.bundleName = bundle.displayName();
    app.minimumSystemVersion = bundle.minimumSystemVersion.value_or("");
    app.architectures = bundle.architectures;
    app.sparkleVersion = bundle.sparkleVersion;
    app.feedURL = bundle.feedURL;
    app.publicKey = bundle.publicKey;
    if (signature) {
        // A Developer ID authority takes precedence. The ad-hoc label depends on the signature
        // alone, not on whether the expectations ask for simulation.
        app.signingAuthority = signature->developerIDAuthority();
        if (!app.signingAuthority && signature->isAdHoc)
            app.signingAuthority = "Ad-hoc (simulated Developer ID)";
        app.teamID = signature->teamID;
    }
    return app;
}

} // namespace

AppVerifier::Result AppVerifier::verify(const std::filesystem::path& path, const AppExpectations& expected,
                                        std::stop_token stop) const {
    BundleInfo bundle;
    try {
        // Nothing else can be checked without the bundle's facts, so a read error returns at once
        // with a single issue and an app record built from the expectations.
        bundle = BundleReader::read(path);
    } catch (const BundleReadError& error) {
        Result result;
        result.app.bundleIdentifier = expected.bundleIdentifier;
        result.app.version = expected.version;
        result.app.build = expected.build;
        result.app.bundleName = std::string(Constants::fallbackAppName);
        result.issues.push_back({Kind::unsupported, error.what()});
        return result;
    }

    Result result;
    auto& issues = result.issues;
    compare(issues, bundle.bundleIdentifier, expected.bundleIdentifier, "bundle identifier");
    compare(issues, bundle.shortVersion, expected.version, "version");
    compare(issues, bundle.build, expected.build, "build number");
    compare(issues, bundle.feedURL, expected.feedURL, "update address (SUFeedURL)");
    compare(issues, bundle.publicKey, expected.publicKey, "update key (SUPublicEDKey)");

    if (bundle.requiresSignedFeed)
        issues.push_back({Kind::unsupported,
                          "The app requires a signed feed (SURequireSignedFeed), which Quillmark doesn't make yet."});
    if (bundle.hasSystemExtensions)
        issues.push_back({Kind::unsupported, "The app contains a system extension, which needs an installer."});

    if (!bundle.sparkleVersion) {
        issues.push_back({Kind::sparkle, "Sparkle.framework isn't inside the built app."});
    } else if (SparkleVersionComparator::compare(*bundle.sparkleVersion, Constants::minimumSparkleVersion) < 0) {
        // Only a version that compares below the minimum is reported; one equal to it passes.
        issues.push_back({Kind::sparkle, "The app embeds Sparkle " + *bundle.sparkleVersion + "; Quillmark needs " +
                                             std::string(Constants::minimumSparkleVersion) + " or later."});
    }

    // The inspector returns the failure text, or none when the signature verifies. On failure the
    // issues gathered above are kept, but no signing details are read, so the certificate,
    // runtime, entitlement and sandbox checks below don't run.
    if (auto failure = inspector_.verify(path, stop)) {
        issues.push_back(
            {Kind::signature, "The app's code signature doesn't verify: " + lastLine(*failure)});
        result.app = verifiedApp(bundle, expected, std::nullopt);
        return result;
    }

    SignatureDetails signature = inspector_.readDetails(path, stop);
    // Simulation skips just the three checks in this block. Hardened runtime, get-task-allow and
    // the sandbox are still checked.
    if (!expected.simulateDeveloperID) {
        if (!signature.developerIDAuthority())
            issues.push_back({Kind::signature, "The app isn't signed with a Developer ID Application certificate."});
        // A signature without a team differs from any expected team and is reported as team
        // "none".
        if (expected.teamID && signature.teamID != expected.teamID)
            issues.push_back({Kind::signature, "The app is signed by team " + signature.teamID.value_or("none") +
                                                   ", not " + *expected.teamID + "."});
        if (!signature.hasSecureTimestamp)
            issues.push_back({Kind::signature, "The signature has no secure timestamp."});
    }
    if (!signature.hardenedRuntime)
        issues.push_back({Kind::signature, "Hardened runtime is off in the built app."});
    if (signature.getTaskAllow)
        issues.push_back({Kind::signature, "The app carries the get-task-allow entitlement (a debug build)."});

    for (auto& message : sandboxIssues(bundle, signature, expected.bundleIdentifier))
        issues.push_back({Kind::sandbox, std::move(message)});

    // The record must be built before the next line moves the signature away.
    result.app = verifiedApp(bundle, expected, signature);
    result.signature = std::move(signature);
    return result;
}

// Works in two passes: first the requirements the sandbox state leaves unmet, then the services
// that are switched on but not present in the framework.
std::vector<std::string> AppVerifier::sandboxIssues(const BundleInfo& bundle, const SignatureDetails& signature,
                                                    const std::string& bundleIdentifier) {
    if (!signature.sandboxed)
        return {};
    SparkleSandboxState state;
    // The four switches come from Info.plist, while the lookup names and network access come from
    // the signature's entitlements.
    state.installerLauncher = bundle.sandboxServices.installerLauncher;
    state.downloader = bundle.sandboxServices.downloader;
    state.installerConnection = bundle.sandboxServices.installerConnection;
    state.installerStatus = bundle.sandboxServices.installerStatus;
    state.lookupNames = signature.machLookupNames;
    state.outgoingNetwork = signature.networkClient;

    std::vector<std::string> messages;
    for (auto requirement : state.missing(bundleIdentifier))
        messages.push_back(summary(requirement));
    // Without an embedded Sparkle, each enabled service would be reported as absent; verify
    // already reports the missing framework once.
    if (!bundle.sparkleVersion)
        return messages;
    // With the installer launcher on and only "Downloader" among the framework's services, the
    // search for "Installer" fails and adds a message naming that switch's key.
    for (const auto& [key, service] : bundle.sandboxServices.enabledServices()) {
        const auto& services = bundle.sparkleXPCServices;
        if (std::find(services.begin(), services.end(), service) == services.end())
            messages.push_back(key + " is on, but Sparkle.framework has no " + service +
                               ".xpc, so Sparkle won't start.");
    }
    return messages;
}

} // namespace qm
