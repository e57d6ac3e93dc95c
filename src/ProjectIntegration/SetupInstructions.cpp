/*
 * Turns an inspection into an ordered list of things to do in Xcode, adding a step where the
 * inspection shows something missing. steps goes through the package, the update address, the key,
 * hardened runtime, the sandbox and the updater file, and takes its sandbox part from
 * sandboxSteps, which can also be called alone. Both give an empty list when the inspection has no
 * app. Nothing is kept between calls, so a new inspection gives a fresh list.
 */
#include "ProjectIntegration/SetupInstructions.hpp"

#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/UpdaterFile.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/SparkleSandbox.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"

#include <algorithm>

namespace qm::SetupInstructions {
namespace {

bool holds(const std::vector<SparkleSandboxRequirement>& missing, SparkleSandboxRequirement requirement) {
    return std::find(missing.begin(), missing.end(), requirement) != missing.end();
}

// The separator goes between parts, not after the last: "a" and "b" with ", " give "a, b", and no
// parts give an empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? separator : "") + parts[i];
    return out;
}

} // namespace

std::string Step::plainText() const {
    std::string out = title + ": " + detail;
    // Returning here keeps a step without code free of a trailing space.
    if (!code)
        return out;
    out += " ";
    for (char c : *code) {
        if (c == '\n')
            out += ", ";
        else
            out += c;
    }
    return out;
}

// The order is the order to work in. The app is checked first because everything below reads it.
std::vector<Step> steps(const ProjectInspection& inspection, const UploadLocation& location,
                        const std::optional<std::string>& publicKey) {
    std::vector<Step> out;
    if (!inspection.app)
        return out;
    const auto& app = *inspection.app;
    const auto& sparkle = inspection.sparkle;
    const std::string& target = app.targetName;

    const bool absent = sparkle.presence.kind == SparklePresence::Kind::absent;
    // linked is looked at for a Swift package alone; Sparkle brought in another way isn't called
    // unlinked.
    const bool unlinked = sparkle.presence.kind == SparklePresence::Kind::swiftPackage && !sparkle.presence.linked;
    const bool outdated =
        sparkle.version && SparkleVersionComparator::compare(*sparkle.version, Constants::minimumSparkleVersion) < 0;
    // Three different lacks share one step, because adding the package at the current version
    // answers them all. An unknown version doesn't count as outdated.
    if (absent || unlinked || outdated) {
        std::string detail = text::sentence("In Xcode, choose File → Add Package Dependencies…, enter the address "
                                            "below, choose Up to Next Major Version from {}, and add the Sparkle "
                                            "library to {}.",
                                            Constants::sparklePackageVersion, target);
        // The old framework would still be copied into the app beside the package's.
        if (sparkle.presence.kind == SparklePresence::Kind::framework)
            detail += text::sentence(" Then remove the old Sparkle.framework from the project, so only the package's "
                                     "Sparkle goes into {}.",
                                     app.productName);
        out.push_back({"Add the Sparkle package", detail, std::string(Constants::sparklePackageURL)});
    }

    const std::string feed = location.feedURL.text();
    // Compared as exact text, so a different address already in the project gets this step too.
    if (!(sparkle.feedURL && *sparkle.feedURL == feed))
        out.push_back(
            {"Add your update address to the Info.plist",
             text::sentence("Add the key SUFeedURL (type String) to {}'s Info.plist with this value.", app.productName),
             feed});
    // Asks whether the project has a key, not whether it equals publicKey: a key already there is
    // left alone. With no key made yet, the code field tells the user to create one first.
    if (!sparkle.publicKey)
        out.push_back({"Add your update key to the Info.plist",
                       "Add the key SUPublicEDKey (type String) with this value. Quillmark keeps the private half in "
                       "your Keychain.",
                       publicKey ? *publicKey : std::string("Click Create Key below first.")});
    if (!app.hardenedRuntime)
        out.push_back({"Turn on hardened runtime",
                       text::sentence("In {}'s Signing & Capabilities, add Hardened Runtime.", target), std::nullopt});
    // These come before the updater file, and there are none when the sandbox lacks nothing.
    for (auto& step : sandboxSteps(inspection))
        out.push_back(std::move(step));
    // The code depends on how the app starts, so the template is picked by the lifecycle found in
    // the inspection.
    if (!sparkle.startsUpdater)
        out.push_back({"Add CheckForUpdates.swift",
                       text::sentence("Create {} in {} with this code, then paste the two lines Quillmark shows next.",
                                      UpdaterFile::fileName, target),
                       std::string(UpdaterFile::templateFor(inspection.lifecycle))});
    return out;
}

// Gives up to three steps: the installer's settings, the downloader's key and the guide. Returning
// early when nothing is missing also keeps the guide from standing there alone.
std::vector<Step> sandboxSteps(const ProjectInspection& inspection) {
    std::vector<Step> out;
    if (!inspection.app || !inspection.sandbox || inspection.sandbox->missing.empty())
        return out;
    const auto& missing = inspection.sandbox->missing;
    const std::string& product = inspection.app->productName;

    // The installer's needs are gathered as sentences of one step, since the launcher key and the
    // lookup names serve the same purpose and either can be missing without the other.
    std::vector<std::string> sentences;
    if (holds(missing, SparkleSandboxRequirement::installerLauncher))
        sentences.push_back(
            text::sentence("Add {} (Boolean, YES) to {}'s Info.plist.", SparkleSandbox::installerLauncherKey, product));
    const std::vector<std::string> names = missingLookupNames(missing);
    if (!names.empty()) {
        // Without an entitlements file there is nowhere to put the names, so making one has to
        // come before the sentence that adds them.
        if (!inspection.sandbox->entitlementsPath)
            sentences.push_back(text::sentence("Add an entitlements file to {}, and set Code Signing Entitlements to "
                                               "it.",
                                               inspection.app->targetName));
        sentences.push_back("In the entitlements, add " + std::string(SparkleSandbox::machLookupEntitlement) +
                            " (Array) with these items, written just like this so they follow the bundle identifier:");
    }
    // The names become the code, one on a line. When just the launcher key is missing there are no
    // names, and the step has no code.
    if (!sentences.empty())
        out.push_back({"Allow Sparkle's installer in the sandbox", joined(sentences, " "),
                       names.empty() ? std::nullopt : std::optional<std::string>(joined(names, "\n"))});
    // Kept apart from the installer step because the user has a choice here: add the key, or give
    // the app network access instead.
    if (holds(missing, SparkleSandboxRequirement::downloader))
        out.push_back({"Let Sparkle download updates",
                       product + " has no outgoing network access, so add " +
                           std::string(SparkleSandbox::downloaderKey) +
                           " (Boolean, YES) to the Info.plist. Sparkle then downloads updates for it, and its sandbox "
                           "stays as it is. If " +
                           product +
                           " needs the network anyway, turn on Outgoing Connections in Signing & Capabilities instead "
                           "of adding this key.",
                       std::nullopt});
    // Closes the list whenever something was missing, whichever settings those were.
    out.push_back({"Sparkle's sandboxing guide", "It explains each setting, if you want the details.",
                   std::string(SparkleSandbox::guideURL)});
    return out;
}

} // namespace qm::SetupInstructions
