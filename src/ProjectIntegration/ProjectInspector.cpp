/*
 * Turns a container path into a ProjectInspection by running xcodebuild through the injected
 * runner and reading its JSON replies. inspect drives the rest: it lists the schemes, asks for
 * build settings one scheme at a time until it has enough candidates, and chooses an app among
 * them. Only with an app chosen do the readiness, git and icon steps run, each adding to the same
 * inspection. A failed listing, a licence complaint or a tool that won't start ends the work with
 * an InspectionError, while a scheme whose settings can't be read is passed over.
 */
#include "ProjectIntegration/ProjectInspector.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Platform/Text/Text.hpp"
#include "ProjectIntegration/AppIconCompiler.hpp"
#include "ProjectIntegration/GitState.hpp"
#include "ReleaseCore/Tools/ToolLaunchError.hpp"

#include <algorithm>

namespace qm {
namespace fs = std::filesystem;
using json::Json;

namespace {

constexpr double listTimeout = 120;
constexpr double settingsTimeout = 300;
// Caps the schemes inspect asks for build settings, since each costs an xcodebuild run of its own
// that may last up to settingsTimeout.
constexpr std::size_t searchLimit = 8;

/// The last six non-empty lines: what a failing tool said last.
std::string failureTail(const std::string& text) {
    const auto parts = text::nonEmptyParts(text, '\n');
    // Nine lines start at index 3 and keep 3 to 8. The size test stops the unsigned subtraction
    // from wrapping when there are fewer than six.
    const std::size_t from = parts.size() > 6 ? parts.size() - 6 : 0;
    std::string out;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (!out.empty())
            out += '\n';
        out += parts[i];
    }
    return out;
}

// Callers ask only after a failed run, because the word counts wherever it stands, even inside a
// scheme name or a path.
bool mentionsLicense(const ToolOutput& output) {
    return text::lowercased(output.combinedText()).find("license") != std::string::npos;
}

// A missing key, a value that is no array and an array with one non-string item all give an empty
// list, so a caller never gets part of a list.
std::vector<std::string> stringList(const Json& object, const char* key) {
    std::vector<std::string> out;
    auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return out;
    for (const auto& item : *it) {
        if (!item.is_string())
            return {};
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Brings scalar settings to text so that later tests compare strings only. Nulls, arrays and
// objects are dropped and so look like settings that were never there.
std::map<std::string, std::string> stringMap(const Json& settings) {
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : settings.items()) {
        if (value.is_string())
            out.emplace(key, value.get<std::string>());
        else if (value.is_boolean())
            out.emplace(key, value.get<bool>() ? "1" : "0");
        else if (value.is_number_integer())
            out.emplace(key, value.dump());
        else if (value.is_number())
            out.emplace(key, value.dump());
    }
    return out;
}

// Keeps an absent key apart from one set to empty text: the value_or fallbacks in
// showBuildSettings apply to absent keys only.
std::optional<std::string> setting(const std::map<std::string, std::string>& settings, const std::string& key) {
    auto it = settings.find(key);
    return it == settings.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// An absent setting equals no text, so an entry without a product type or platform is refused,
// while one that doesn't mention Catalyst passes.
bool isAppEntry(const std::map<std::string, std::string>& settings) {
    return setting(settings, "PRODUCT_TYPE") == "com.apple.product-type.application" &&
           setting(settings, "PLATFORM_NAME") == "macosx" && setting(settings, "IS_MACCATALYST") != "YES";
}

/// A path against the source root: absolute values as they are.
std::string againstSourceRoot(const std::string& value, const std::string& sourceRoot) {
    if (value.starts_with("/"))
        return value;
    // With the root /work/App, the value Support/Info.plist becomes /work/App/Support/Info.plist.
    return (fs::path(sourceRoot) / value).string();
}

// Takes a true boolean or the integer 1 as sandboxed. A missing or unreadable file reads as an
// empty dictionary and so gives false.
bool sandboxEntitlement(const std::optional<std::string>& entitlements) {
    const auto dictionary = ProjectInspector::readDictionary(entitlements);
    const PlistNode* value = dictionary.find("com.apple.security.app-sandbox");
    if (value == nullptr)
        return false;
    if (const auto* b = value->get<bool>())
        return *b;
    if (const auto* n = value->get<std::int64_t>())
        return *n == 1;
    return false;
}

} // namespace

ProjectInspector::ProjectInspector(ToolRunning& runner, std::optional<std::string> developerDir,
                                   std::optional<std::string> derivedDataPath, ToolPaths paths, DiagnosticLog log)
    : runner_(&runner), developerDir_(std::move(developerDir)), derivedDataPath_(std::move(derivedDataPath)),
      paths_(std::move(paths)), log_(std::move(log)) {}

// The runner must not be null: it is dereferenced for the delegated constructor before ownership
// is taken.
ProjectInspector::ProjectInspector(std::shared_ptr<ToolRunning> runner, std::optional<std::string> developerDir,
                                   std::optional<std::string> derivedDataPath, ToolPaths paths, DiagnosticLog log)
    : ProjectInspector(*runner, std::move(developerDir), std::move(derivedDataPath), std::move(paths), std::move(log)) {
    // Moving the pointer leaves the runner itself where it is, so the address already in runner_
    // stays valid. Copies of the inspector copy both members and keep it alive.
    ownedRunner_ = std::move(runner);
}

ProjectInspector& ProjectInspector::withIconCacheFolder(fs::path folder) {
    iconCacheFolder_ = std::move(folder);
    return *this;
}

// Whatever isn't a workspace is passed as a project, so a caller that must refuse other paths
// checks the extension first, as inspect does.
std::vector<std::string> ProjectInspector::containerArguments(const fs::path& container) {
    if (container.extension() == ".xcworkspace")
        return {"-workspace", container.string()};
    return {"-project", container.string()};
}

// The executable is xcrun, so the caller's arguments must begin with the tool's name, xcodebuild.
// DEVELOPER_DIR decides which Xcode xcrun picks and is left alone when no folder was given.
CommandPlan ProjectInspector::xcodebuildPlan(std::vector<std::string> arguments, double timeout) const {
    CommandPlan plan;
    plan.executable = paths_.xcrun();
    plan.arguments = std::move(arguments);
    if (developerDir_)
        plan.environment["DEVELOPER_DIR"] = *developerDir_;
    plan.timeout = timeout;
    return plan;
}

SchemeListing ProjectInspector::listSchemes(const fs::path& container, std::stop_token stop) const {
    std::vector<std::string> arguments{"xcodebuild", "-list", "-json"};
    for (auto& a : containerArguments(container))
        arguments.push_back(std::move(a));
    ToolOutput output;
    try {
        output = runner_->runCollectingOutput(xcodebuildPlan(std::move(arguments), listTimeout), std::move(stop));
    } catch (const ToolLaunchError& e) {
        throw InspectionError::xcodeFailed(e.what());
    }
    if (!output.succeeded()) {
        // Tested before the general failure so that a licence complaint gets its own error instead
        // of a tail of tool output.
        if (mentionsLicense(output))
            throw InspectionError::xcodeLicense();
        throw InspectionError::xcodeFailed(failureTail(output.combinedText()));
    }
    // The last argument turns parse exceptions off: bad JSON comes back as a discarded value,
    // which the next test catches.
    const Json json = Json::parse(jsonPayload(output.stdoutText()), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        throw InspectionError::xcodeFailed("Unexpected output from xcodebuild -list.");
    // The lists sit under "project" or "workspace", depending on the container. If neither is
    // there, or it is no object, the body stays empty and both lists come back empty without an
    // error.
    Json body = Json::object();
    if (auto it = json.find("project"); it != json.end())
        body = it->is_object() ? *it : Json::object();
    else if (auto ws = json.find("workspace"); ws != json.end())
        body = ws->is_object() ? *ws : Json::object();
    return {stringList(body, "schemes"), stringList(body, "configurations")};
}

std::optional<AppTargetInfo> ProjectInspector::showBuildSettings(const fs::path& container, const std::string& scheme,
                                                                 const std::string& configuration,
                                                                 std::stop_token stop) const {
    std::vector<std::string> arguments{"xcodebuild", "-showBuildSettings", "-json"};
    for (auto& a : containerArguments(container))
        arguments.push_back(std::move(a));
    // The generic destination asks for macOS settings without tying them to one particular Mac.
    for (const auto& a : {std::string("-scheme"), scheme, std::string("-configuration"), configuration,
                          std::string("-destination"), std::string("generic/platform=macOS")})
        arguments.push_back(a);
    if (derivedDataPath_) {
        arguments.push_back("-derivedDataPath");
        arguments.push_back(*derivedDataPath_);
    }
    ToolOutput output;
    try {
        output = runner_->runCollectingOutput(xcodebuildPlan(std::move(arguments), settingsTimeout), std::move(stop));
    } catch (const ToolLaunchError& e) {
        throw InspectionError::xcodeFailed(e.what());
    }
    // Apart from a licence complaint, a failed run is only logged and the scheme counts as having
    // no app, which lets inspect go on to the next one.
    if (!output.succeeded()) {
        if (mentionsLicense(output))
            throw InspectionError::xcodeLicense();
        // The message names Release whatever configuration was asked for; the logs have always read so.
        log_.info("scheme " + scheme + " has no Release build settings",
                  {{"output", failureTail(output.combinedText())}});
        return std::nullopt;
    }
    const Json json = Json::parse(jsonPayload(output.stdoutText()), nullptr, false);
    if (json.is_discarded() || !json.is_array())
        return std::nullopt;
    // Checked ahead of the search, so one malformed entry rejects the whole reply even if an
    // earlier entry describes an app.
    for (const auto& entry : json)
        if (!entry.is_object())
            return std::nullopt;
    // The first macOS app entry wins; a scheme that builds two apps reports only the one listed
    // first.
    for (const auto& entry : json) {
        auto settingsIt = entry.find("buildSettings");
        if (settingsIt == entry.end() || !settingsIt->is_object())
            continue;
        const auto settings = stringMap(*settingsIt);
        if (settings.empty() || !isAppEntry(settings))
            continue;

        AppTargetInfo app;
        app.scheme = scheme;
        // Without SRCROOT the container's folder stands in: /work/App.xcodeproj gives /work. It is
        // set early because the entitlements and Info.plist paths below need it.
        app.sourceRoot = setting(settings, "SRCROOT").value_or(container.parent_path().string());
        if (auto name = setting(settings, "TARGET_NAME"))
            app.targetName = *name;
        else if (auto target = entry.find("target"); target != entry.end() && target->is_string())
            app.targetName = target->get<std::string>();
        else
            app.targetName = scheme;
        app.productName = setting(settings, "PRODUCT_NAME").value_or(scheme);
        app.bundleIdentifier = setting(settings, "PRODUCT_BUNDLE_IDENTIFIER").value_or("");
        app.marketingVersion = setting(settings, "MARKETING_VERSION");
        app.buildVersion = setting(settings, "CURRENT_PROJECT_VERSION");
        app.deploymentTarget = setting(settings, "MACOSX_DEPLOYMENT_TARGET");
        app.teamID = setting(settings, "DEVELOPMENT_TEAM");
        // An empty team counts as none, so users of the record need to test only the optional.
        if (app.teamID && app.teamID->empty())
            app.teamID.reset();
        app.codeSignStyle = setting(settings, "CODE_SIGN_STYLE");
        app.hardenedRuntime = setting(settings, "ENABLE_HARDENED_RUNTIME") == "YES";
        // The entitlements file is read only when the build setting doesn't already say YES.
        app.sandboxed = setting(settings, "ENABLE_APP_SANDBOX") == "YES" ||
                        sandboxEntitlement(entitlementsPath(settings, app.sourceRoot));
        if (auto info = setting(settings, "INFOPLIST_FILE"); info && !info->empty())
            app.infoPlistPath = againstSourceRoot(*info, app.sourceRoot);
        app.generatesInfoPlist = setting(settings, "GENERATE_INFOPLIST_FILE") == "YES";
        app.projectFilePath = setting(settings, "PROJECT_FILE_PATH").value_or(container.string());
        app.settings = settings;
        return app;
    }
    return std::nullopt;
}

// If no candidate carries the asked-for scheme, a sole candidate is still chosen, so the result
// can belong to another scheme. Several candidates without a match give none, which makes
// needsAppChoice true.
std::optional<AppTargetInfo> ProjectInspector::chooseApp(const std::optional<std::string>& scheme,
                                                         const std::vector<AppTargetInfo>& candidates) {
    if (scheme)
        for (const auto& c : candidates)
            if (c.scheme == *scheme)
                return c;
    if (candidates.size() == 1)
        return candidates.front();
    return std::nullopt;
}

ProjectInspection ProjectInspector::inspect(const fs::path& container, const std::optional<std::string>& scheme,
                                            const std::string& configuration, std::stop_token stop) const {
    const auto extension = container.extension();
    if (extension != ".xcodeproj" && extension != ".xcworkspace")
        throw InspectionError::notAProject();
    // With an error code, a lookup that fails counts as a missing container instead of throwing a
    // filesystem error past the InspectionError contract.
    std::error_code ec;
    if (!fs::exists(container, ec))
        throw InspectionError::notAProject();
    const bool isProject = extension == ".xcodeproj";

    const SchemeListing listing = listSchemes(container, stop);
    std::vector<std::string> ordered;
    // The asked-for scheme is tried even when the listing doesn't name it; the loop below leaves
    // it out so that it isn't tried twice.
    if (scheme)
        ordered.push_back(*scheme);
    for (const auto& s : listing.schemes)
        if (!scheme || s != *scheme)
            ordered.push_back(s);

    std::vector<std::string> appNames;
    if (isProject) {
        try {
            for (const auto& t : PBXProj::load(container / "project.pbxproj").appTargets())
                appNames.push_back(t.name);
        } catch (const PBXProjError&) {
            // Without the project file only the search order and the early stop change.
        }
    }
    std::vector<std::string> searchOrder = ordered;
    // Schemes named like an app target move forward, where the search limit is less likely to cut
    // them off. Schemes Lib, App, Tests with the target App become App, Lib, Tests. Being stable,
    // it keeps an asked-for scheme first.
    std::stable_partition(searchOrder.begin(), searchOrder.end(), [&](const std::string& s) {
        return (scheme && s == *scheme) || std::find(appNames.begin(), appNames.end(), s) != appNames.end();
    });

    std::vector<AppTargetInfo> candidates;
    // The limit counts schemes tried, not apps found.
    for (std::size_t i = 0; i < searchOrder.size() && i < searchLimit; ++i) {
        const auto& name = searchOrder[i];
        auto record = showBuildSettings(container, name, configuration, stop);
        if (!record)
            continue;
        // Two schemes may build one target. The project file is compared too, because a workspace
        // can hold projects with targets of the same name.
        const bool known = std::any_of(candidates.begin(), candidates.end(), [&](const AppTargetInfo& c) {
            return c.targetName == record->targetName && c.projectFilePath == record->projectFilePath;
        });
        if (!known)
            candidates.push_back(std::move(*record));
        // Reached only after a scheme gave an app. The asked-for scheme settles the search, and so
        // does a project with fewer than two known app targets. A workspace without an asked-for
        // scheme goes on to the limit, since its other projects may hold more apps.
        if ((scheme && name == *scheme) || (isProject && appNames.size() < 2))
            break;
    }
    if (candidates.empty())
        throw InspectionError::noApp();

    ProjectInspection inspection;
    inspection.containerPath = container.string();
    inspection.containerKind = isProject ? ContainerKind::project : ContainerKind::workspace;
    // Reports the listing's order, not the search order, which only serves to find apps sooner.
    inspection.schemes = ordered;
    inspection.candidates = candidates;
    inspection.app = chooseApp(scheme, candidates);
    inspection.generator = projectGenerator(container);
    // Without a chosen app the candidates are returned for the user to pick from, and readiness
    // keeps its needsSetup default.
    if (!inspection.app)
        return inspection;

    // A copy, so the steps below don't lean on a member of the inspection while evaluate is
    // writing to it.
    const AppTargetInfo app = *inspection.app;
    evaluate(app, inspection);
    inspection.gitDirty = GitState::read(app.sourceRoot, *runner_, stop).dirty;

    if (inspection.appIconSource) {
        std::map<std::string, std::string> environment;
        if (developerDir_)
            environment["DEVELOPER_DIR"] = *developerDir_;
        // The path is assigned only once compiling succeeds, so an Error from the cache folder
        // lookup or the compiler leaves the value evaluate settled on.
        try {
            const fs::path cache = iconCacheFolder_ ? *iconCacheFolder_ : Paths::current().cachesFolder();
            const AppIconCompiler compiler(*runner_, paths_, cache);
            inspection.appIconPath =
                compiler
                    .compile(*inspection.appIconSource, inspection.appIconName, app.deploymentTarget, environment, stop)
                    .string();
        } catch (const Error&) {
            // The icon found in the sources stays.
        }
    }
    return inspection;
}

} // namespace qm
