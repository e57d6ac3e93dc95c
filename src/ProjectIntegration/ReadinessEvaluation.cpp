// Readiness evaluation: how Sparkle is included and configured, the sandbox, sources, icon and the verdict,
// read from the project's own files for the chosen app target. Runs no tool and never fails.
#include "ProjectIntegration/ProjectInspector.hpp"

#include "ProjectIntegration/AppIconCompiler.hpp"
#include "ProjectIntegration/ReadinessTexts.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"

#include <algorithm>

namespace qm {
namespace fs = std::filesystem;

namespace {

// Matches part of the address in lower case, so the owner and name count in any letter case, with
// or without a ".git" ending. A copy kept under another owner's name isn't taken for Sparkle.
bool isSparklePackage(const PBXProj::RemotePackage& package) {
    return text::lowercased(package.repositoryURL).find("sparkle-project/sparkle") != std::string::npos;
}

// Accepts the ways a plist can say yes: a real boolean, the integer 1, or exactly "YES", "1" or
// "true" as a string. Strings are compared as they stand, so "yes" gives false, and so does a
// missing key or a value of another type.
bool requiresSignedFeed(const ProjectInspector::Dictionary& infoPlist) {
    const PlistNode* value = infoPlist.find("SURequireSignedFeed");
    if (value == nullptr)
        return false;
    if (const auto* b = value->get<bool>())
        return *b;
    if (const auto* n = value->get<std::int64_t>())
        return *n == 1;
    if (const auto* s = value->string())
        return *s == "YES" || *s == "1" || *s == "true";
    return false;
}

// Gives an empty string when nothing but spaces and tabs is there. evaluate uses it to turn
// "Sparkle " with no known version into "Sparkle".
std::string trimSpacesAndTabs(std::string s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

} // namespace

// Finds a key's value and the place it comes from, so that a later edit can go to the same place.
// The Info.plist's own string wins over a generated INFOPLIST_KEY_ setting. If SUFeedURL refers to
// SPARKLE_FEED_URL, the value is that setting's and the location names the setting, not the plist.
std::pair<std::optional<std::string>, SettingLocation> ProjectInspector::infoPlistValue(std::string_view key,
                                                                                       const Dictionary& infoPlist,
                                                                                       const AppTargetInfo& app) {
    if (const PlistNode* value = infoPlist.find(key); value != nullptr && value->string() != nullptr) {
        const auto name = settingReference(*value->string());
        if (!name)
            return {*value->string(), SettingLocation::infoPlistLiteral()};
        auto it = app.settings.find(*name);
        // A reference to a setting the app doesn't have gives no value but still its location: the
        // setup planner then fills in the named setting instead of adding another one.
        return {it == app.settings.end() ? std::nullopt : std::optional<std::string>(it->second),
                SettingLocation::buildSetting(*name)};
    }
    // Reached when the key is missing and also when its value isn't a string. SUFeedURL is looked
    // up here as INFOPLIST_KEY_SUFeedURL.
    const std::string generated = "INFOPLIST_KEY_" + std::string(key);
    if (auto it = app.settings.find(generated); it != app.settings.end())
        return {it->second, SettingLocation::buildSetting(generated)};
    return {std::nullopt, SettingLocation::none()};
}

// Fills the inspection in place: facts first, then the verdict. The two unsupported cases return
// early, leaving the setup reasons, the instructions-only reason and the passing checks as they
// came. The app is taken by value because its configurations are replaced before it is stored.
void ProjectInspector::evaluate(AppTargetInfo app, ProjectInspection& inspection) {
    std::optional<PBXProj> project;
    // A project file that can't be read leaves project empty instead of ending the evaluation:
    // Sparkle then counts as absent, and the source, icon and extension checks are skipped.
    try {
        project = PBXProj::load(fs::path(app.projectFilePath) / "project.pbxproj");
    } catch (const PBXProjError&) {
    }
    std::optional<PBXProj::Target> target;
    if (project) {
        target = project->target(app.targetName);
        if (target) {
            // The project file's configurations replace the ones passed in, but not before the
            // target is found; otherwise the caller's list stays.
            app.configurations.clear();
            for (const auto& c : project->buildConfigurations(*target))
                app.configurations.push_back(c.name);
        }
    }
    inspection.app = app;

    const Dictionary infoPlist = readDictionary(app.infoPlistPath);
    auto [feedURL, feedLocation] = infoPlistValue("SUFeedURL", infoPlist, app);
    auto [publicKey, publicKeyLocation] = infoPlistValue("SUPublicEDKey", infoPlist, app);
    const bool signedFeed = requiresSignedFeed(infoPlist);

    SparklePresence presence = project ? sparklePresence(*project, target, app, inspection.containerPath)
                                       : SparklePresence::absent();
    std::optional<std::string> version;
    // The resolved version goes before the minimum because it is what gets built: resolved 2.6.4
    // with minimum 2.0.0 gives 2.6.4. For the other kinds the version stays unknown.
    if (presence.kind == SparklePresence::Kind::swiftPackage)
        version = presence.resolved ? presence.resolved : presence.minimum;
    else if (presence.kind == SparklePresence::Kind::framework)
        version = presence.version;
    // An empty value counts as missing, but its location is kept, so the new value goes where the
    // empty one was.
    if (feedURL && feedURL->empty())
        feedURL.reset();
    if (publicKey && publicKey->empty())
        publicKey.reset();
    // Filled by position, so the order here must follow the struct's fields. startsUpdater gets
    // its value below, once the source root is known.
    inspection.sparkle = {presence, version, feedURL, feedLocation, publicKey, publicKeyLocation, signedFeed, false};

    if (app.sandboxed)
        inspection.sandbox = sandboxInspection(app, infoPlist);

    // One literal is enough to set the flag: "42" for CFBundleVersion does, a reference to a build
    // setting doesn't.
    for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
        const PlistNode* value = infoPlist.find(key);
        if (value != nullptr && value->string() != nullptr && !settingReference(*value->string()))
            inspection.literalVersionsInInfoPlist = true;
    }

    if (project && target) {
        const fs::path sourceRoot = app.sourceRootURL();
        inspection.sourceLocation = sourceLocation(*project, *target, sourceRoot);
        inspection.sparkle.startsUpdater = startsUpdater(sourceRoot);
        inspection.lifecycle = appLifecycle(inspection.sourceLocation);
        inspection.appIconPath = appIconPath(inspection.sourceLocation, sourceRoot);
        auto iconName = app.settings.find("ASSETCATALOG_COMPILER_APPICON_NAME");
        // A missing or empty setting falls back to "AppIcon", the name Xcode gives the icon set of
        // a new app.
        inspection.appIconName =
            iconName != app.settings.end() && !iconName->second.empty() ? iconName->second : "AppIcon";
        // Without a known source folder the icon search starts at the source root.
        const fs::path iconFolder = inspection.sourceLocation.kind == SourceLocation::Kind::unknown
                                        ? sourceRoot
                                        : fs::path(inspection.sourceLocation.folder());
        if (const auto source = AppIconCompiler::findIconSource(iconFolder, inspection.appIconName))
            inspection.appIconSource = source->string();
        // Looks through all the project's targets, not just the chosen one: one extension of these
        // types makes the project unsupported.
        for (const auto& t : project->targets())
            if (t.productType == "com.apple.product-type.system-extension" ||
                t.productType == "com.apple.product-type.driver-extension") {
                inspection.readiness = Readiness::unsupported(std::string(ReadinessTexts::systemExtension));
                return;
            }
    }

    // Checked after the facts are gathered, so an unsupported project is still described in the
    // inspection.
    if (signedFeed) {
        inspection.readiness = Readiness::unsupported(std::string(ReadinessTexts::signedFeed));
        return;
    }

    const std::string minimum(Constants::minimumSparkleVersion);
    // An unknown version doesn't count as old, and a version equal to the minimum passes.
    const bool older = version && SparkleVersionComparator::compare(*version, minimum) < 0;
    std::vector<std::string> reasons;
    // A package the project knows but the target doesn't link is as good as missing for this app.
    if (presence.kind == SparklePresence::Kind::absent ||
        (presence.kind == SparklePresence::Kind::swiftPackage && !presence.linked))
        reasons.emplace_back(ReadinessTexts::sparkleMissing);
    if (older)
        reasons.push_back(ReadinessTexts::outdated(*version, minimum));
    if (!feedURL)
        reasons.emplace_back(ReadinessTexts::noFeed);
    if (!publicKey)
        reasons.emplace_back(ReadinessTexts::noKey);
    if (!app.hardenedRuntime)
        reasons.emplace_back(ReadinessTexts::hardenedRuntimeOff);
    if (inspection.literalVersionsInInfoPlist)
        reasons.emplace_back(ReadinessTexts::fixedVersions);
    if (inspection.sandbox && !inspection.sandbox->missing.empty())
        reasons.emplace_back(ReadinessTexts::sandboxReason);
    inspection.readiness = reasons.empty() ? Readiness::ready() : Readiness::needsSetup();
    inspection.setupReasons = reasons;

    // The first match wins, so a generated project is explained by its generator even when it also
    // uses CocoaPods. This doesn't depend on the verdict above. In the last case older also
    // guarantees that version holds a value to read.
    if (inspection.generator)
        inspection.instructionsOnlyReason = ReadinessTexts::generated(*inspection.generator);
    else if (presence.kind == SparklePresence::Kind::cocoaPods)
        inspection.instructionsOnlyReason = std::string(ReadinessTexts::cocoaPods);
    else if (presence.kind == SparklePresence::Kind::carthage)
        inspection.instructionsOnlyReason = std::string(ReadinessTexts::carthage);
    else if (presence.kind == SparklePresence::Kind::framework && older)
        inspection.instructionsOnlyReason = ReadinessTexts::embeddedOutdated(*version, minimum);

    std::vector<std::string> passing;
    if (app.teamID || app.codeSignStyle == "Automatic")
        passing.emplace_back("signing");
    if (app.hardenedRuntime)
        passing.emplace_back("hardened runtime");
    // An empty list passes too; otherwise one configuration must be named exactly "Release".
    if (app.configurations.empty() ||
        std::find(app.configurations.begin(), app.configurations.end(), "Release") != app.configurations.end())
        passing.emplace_back("Release build");
    if (presence.isIncluded() && !older)
        passing.push_back(trimSpacesAndTabs("Sparkle " + version.value_or("")));
    if (inspection.sandbox && inspection.sandbox->missing.empty())
        passing.emplace_back("sandbox settings");
    inspection.passingChecks = passing;
}

// Reads the version without a full evaluation. A package reference decides the answer even when it
// has neither a pinned nor a minimum version; the framework is looked at when no package matches.
std::optional<std::string> ProjectInspector::sparkleVersion(const fs::path& container,
                                                            const fs::path& projectFilePath) {
    std::optional<PBXProj> project;
    try {
        project = PBXProj::load(projectFilePath / "project.pbxproj");
    } catch (const PBXProjError&) {
        return std::nullopt;
    }
    for (const auto& package : project->remotePackages())
        if (isSparklePackage(package)) {
            if (auto pinned = resolvedSparkleVersion(container, projectFilePath))
                return pinned;
            return package.minimumVersion;
        }
    const auto frameworks = project->fileReferences("Sparkle.framework");
    if (frameworks.empty())
        return std::nullopt;
    // The first reference is the one used, and its path is worked out from the folder that holds
    // the project.
    const auto location = project->fileURL(frameworks.front(), projectFilePath.parent_path());
    if (!location)
        return std::nullopt;
    return frameworkVersion(*location);
}

} // namespace qm
