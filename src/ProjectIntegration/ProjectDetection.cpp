// Project detection: what xcodebuild doesn't tell, read from the project's folder and files. Nothing here fails:
// a missing, unreadable or odd file counts as not found, and so does one the project file rule refuses.
#include "ProjectIntegration/ProjectInspector.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Plist/PlistReader.hpp"
#include "Platform/Plist/PlistSerialization.hpp"
#include "Platform/Text/Regex.hpp"
#include "Platform/Text/Text.hpp"
#include "ProjectIntegration/FolderWalk.hpp"
#include "ProjectIntegration/ProjectFileText.hpp"
#include "ProjectIntegration/SourceCode.hpp"
#include "ReleaseCore/Records/SparkleSandbox.hpp"

#include <algorithm>
#include <array>
#include <set>

namespace qm {
namespace fs = std::filesystem;
using json::Json;

namespace {

const Regex& settingNamePattern() {
    static const Regex pattern("[A-Za-z_][A-Za-z0-9_]*");
    return pattern;
}

// Group 1 holds the bare setting name. A modifier after a colon is matched but stays outside the
// group, so "$(NAME:lower)" is looked up as NAME.
const Regex& referencePattern() {
    static const Regex pattern(R"(\$[({]([A-Za-z_][A-Za-z0-9_]*)(?::[^)}]*)?[)}])");
    return pattern;
}

// Group 1 is the name of the app's struct. Attributes without arguments may stand between @main
// and struct, and App may follow other conformances: "@main struct Tally: Scene, App" gives Tally.
// The closing \b keeps a type such as AppBase from counting as App.
const Regex& swiftUIEntryPattern() {
    static const Regex pattern(R"(@main\s+(?:@\w+\s+)*struct\s+(\w+)\s*:\s*(?:[\w.]+\s*,\s*)*App\b)");
    return pattern;
}

// Holds build output and fetched dependencies, matched by exact name at any depth. startsUpdater
// leaves them out because a dependency's own code can name the updater classes without the app
// starting one.
bool isSkippedFolder(const std::string& name) {
    static const std::set<std::string> skip{"build", ".build", "DerivedData", "Pods", "Carthage", "node_modules"};
    return skip.contains(name);
}

// The extension without its dot, so "Icon.PNG" gives "png" and a name without an extension gives
// an empty string.
std::string lowercaseExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    // std::tolower is undefined for negative values, so the parameter is unsigned char to keep
    // bytes above 127 in range.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

/// Every reference to a known setting replaced by its value, in one pass over the text as read: a value is not
/// read again for references, so a setting that names itself (X = "$(X)$(X)") can't make the text grow without end.
std::string expandReferences(const std::string& text, const std::map<std::string, std::string>& settings) {
    std::string out;
    std::size_t from = 0;
    for (const auto& match : referencePattern().searchAll(text)) {
        const auto& name = match.groups.at(1);
        const auto it = name ? settings.find(*name) : settings.end();
        // An unknown name leaves `from` where it is, so the next append copies the reference as
        // written. With only A = "x" known, "$(A)-$(B)" becomes "x-$(B)".
        if (it == settings.end())
            continue;
        out.append(text, from, match.begin - from).append(it->second);
        from = match.end;
    }
    out.append(text, from, std::string::npos);
    return out;
}

} // namespace

// No path, a refused file, a broken list and a list whose root isn't a dictionary all give an
// empty dictionary, so callers look keys up without checking first. The price is that they can't
// tell these cases from a file that lacks the key.
ProjectInspector::Dictionary ProjectInspector::readDictionary(const std::optional<std::string>& path) {
    if (!path)
        return {};
    const auto bytes = projectfile::readIfUsable(*path, projectfile::Kind::propertyList);
    if (!bytes)
        return {};
    try {
        PlistNode node = PlistReader::read(*bytes);
        if (auto* d = std::get_if<PlistNodeDict>(&node.value))
            return std::move(*d);
    } catch (const PlistError&) {
    }
    return {};
}

// Drops whatever a tool printed before its JSON by cutting at the first brace or bracket:
// "note\n{}" becomes "{}". Output with neither comes back whole.
std::string ProjectInspector::jsonPayload(const std::string& output) {
    const auto at = output.find_first_of("{[");
    return at == std::string::npos ? output : output.substr(at);
}

// Looks beside the container, not inside it. The markers are tried in order, so a folder with both
// Project.swift and project.yml counts as Tuist. The error_code form of exists keeps an unreadable
// folder from throwing.
std::optional<std::string> ProjectInspector::projectGenerator(const fs::path& container) {
    const fs::path folder = container.parent_path();
    static const std::array<std::pair<const char*, const char*>, 4> markers{{
        {"Project.swift", "Tuist"}, {"Tuist", "Tuist"}, {"project.yml", "XcodeGen"}, {"project.yaml", "XcodeGen"}}};
    for (const auto& [file, generator] : markers) {
        std::error_code ec;
        if (fs::exists(folder / file, ec))
            return generator;
    }
    return std::nullopt;
}

// An empty setting counts the same as a missing one. A relative path is joined to the source root,
// and nothing here checks that the file exists; readDictionary copes with one that doesn't.
std::optional<std::string> ProjectInspector::entitlementsPath(const std::map<std::string, std::string>& settings,
                                                              const std::string& sourceRoot) {
    auto it = settings.find("CODE_SIGN_ENTITLEMENTS");
    if (it == settings.end() || it->second.empty())
        return std::nullopt;
    if (it->second.starts_with("/"))
        return it->second;
    return (fs::path(sourceRoot) / it->second).string();
}

// SparkleSandbox::isOn decides what counts as on, and also what an absent key means, which is why
// it is called with null instead of returning early.
bool ProjectInspector::infoPlistFlag(std::string_view key, const Dictionary& infoPlist, const AppTargetInfo& app) {
    const PlistNode* value = infoPlist.find(key);
    if (value == nullptr)
        return SparkleSandbox::isOn(nullptr);
    if (const auto* s = value->string()) {
        // A plist as read from the project still holds build setting references, so "$(FLAG)" with
        // FLAG = "YES" has to be judged as "YES".
        const PlistValue expanded(expandReferences(*s, app.settings));
        return SparkleSandbox::isOn(&expanded);
    }
    const PlistValue plain = value->toPlistValue();
    return SparkleSandbox::isOn(&plain);
}

// The first place that parses to a dictionary settles the answer. An unreadable or broken list
// passes to the next place, but a dictionary without a version string ends the search with none.
// The last path goes through neither the Resources nor the Current link, so it still works in a
// copy that lost them.
std::optional<std::string> ProjectInspector::frameworkVersion(const fs::path& framework) {
    for (const char* place :
         {"Resources/Info.plist", "Versions/Current/Resources/Info.plist", "Versions/B/Resources/Info.plist"}) {
        const auto bytes = projectfile::readIfUsable(framework / place, projectfile::Kind::propertyList);
        if (!bytes)
            continue;
        try {
            const PlistNode node = PlistReader::read(*bytes);
            if (node.dict() == nullptr)
                continue;
            const PlistNode* version = node.find("CFBundleShortVersionString");
            if (version == nullptr || version->string() == nullptr)
                return std::nullopt;
            return *version->string();
        } catch (const PlistError&) {
            continue;
        }
    }
    return std::nullopt;
}

// Gives the setting's name only when the whole value, apart from spaces and tabs around it, is one
// reference: " $(MARKETING_VERSION) " gives MARKETING_VERSION, while "1.$(BUILD)" gives none.
std::optional<std::string> ProjectInspector::settingReference(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    // Trying the brackets in pairs refuses a mixed "$(NAME}".
    for (const auto& [open, close] : {std::pair{"$(", ")"}, std::pair{"${", "}"}}) {
        if (!value.starts_with(open) || !value.ends_with(close))
            continue;
        // Two characters go from the front and one from the back: "$(NAME)" has 7, so 4 are kept
        // from index 2. "$()" leaves an empty name, which the next test refuses.
        const std::string inner = value.size() >= 3 ? std::string(value.substr(2, value.size() - 3)) : "";
        // The whole inner text must be a name. "$(A)$(B)" also starts and ends with the right
        // brackets, but its inner text "A)$(B" fails here.
        if (!inner.empty() && settingNamePattern().matchesWhole(inner))
            return inner;
    }
    return std::nullopt;
}

// The container's own list is asked before the one in the project's embedded workspace. A file
// that is missing, broken or has no Sparkle version passes the question on to the next.
std::optional<std::string> ProjectInspector::resolvedSparkleVersion(const fs::path& container,
                                                                    const fs::path& xcodeproj) {
    for (const fs::path& file : {container / "xcshareddata/swiftpm/Package.resolved",
                                 xcodeproj / "project.xcworkspace/xcshareddata/swiftpm/Package.resolved"}) {
        const auto bytes = projectfile::readIfUsable(file, projectfile::Kind::packageList);
        if (!bytes)
            continue;
        // With exceptions turned off, a syntax error gives a discarded value, which the next line
        // tests for.
        const Json json = Json::parse(*bytes, nullptr, false);
        if (json.is_discarded() || !json.is_object())
            continue;
        // The pin loop calls find on each element and expects an object there, so a list with one
        // element of another type is dropped as a whole.
        auto isListOfObjects = [](const Json& j) {
            return j.is_array() && std::all_of(j.begin(), j.end(), [](const Json& e) { return e.is_object(); });
        };
        // The pins stand either at the top level or inside "object". With neither, the list stays
        // empty and the loop below does nothing.
        Json pins = Json::array();
        if (auto it = json.find("pins"); it != json.end() && isListOfObjects(*it))
            pins = *it;
        else if (auto object = json.find("object"); object != json.end() && object->is_object())
            if (auto inner = object->find("pins"); inner != object->end() && isListOfObjects(*inner))
                pins = *inner;
        for (const auto& pin : pins) {
            std::string name;
            if (auto id = pin.find("identity"); id != pin.end() && id->is_string())
                name = id->get<std::string>();
            else if (auto package = pin.find("package"); package != pin.end() && package->is_string())
                name = package->get<std::string>();
            // The name comes from "identity" or "package", which may differ in case, so "Sparkle"
            // and "sparkle" both count.
            if (text::lowercased(name) != "sparkle")
                continue;
            auto state = pin.find("state");
            if (state == pin.end() || !state->is_object())
                continue;
            // A pin to a branch or a bare revision has no version string. The search then goes on
            // to the remaining pins and the next file.
            auto version = state->find("version");
            if (version != state->end() && version->is_string())
                return version->get<std::string>();
        }
    }
    return std::nullopt;
}

// The checks run in a fixed order and the first hit decides: Swift package, framework reference,
// Podfile, Cartfile. A project with both the package and a leftover framework is therefore
// reported as using the package.
SparklePresence ProjectInspector::sparklePresence(const PBXProj& project, const std::optional<PBXProj::Target>& target,
                                                  const AppTargetInfo& app, const fs::path& container) {
    for (const auto& package : project.remotePackages()) {
        if (text::lowercased(package.repositoryURL).find("sparkle-project/sparkle") == std::string::npos)
            continue;
        // A package can be added to the project without being linked to this target. Both the
        // product name and the package ID must match, so a Sparkle product of another package
        // doesn't count, and without a target this stays false.
        bool linked = false;
        if (target)
            for (const auto& dependency : project.productDependencies(*target))
                if (dependency.productName == "Sparkle" && dependency.packageID == package.id)
                    linked = true;
        return SparklePresence::swiftPackage(package.minimumVersion,
                                             resolvedSparkleVersion(container, app.projectFilePath), linked);
    }
    const auto frameworks = project.fileReferences("Sparkle.framework");
    if (!frameworks.empty()) {
        std::optional<std::string> version;
        // Only the first reference is asked for its version. The framework is still reported,
        // without a version, when its location or its Info.plist can't be found.
        if (const auto location = project.fileURL(frameworks.front(), app.sourceRoot))
            version = frameworkVersion(*location);
        return SparklePresence::framework(version);
    }
    const fs::path root(app.sourceRoot);
    if (const auto podfile = projectfile::readIfUsable(root / "Podfile", projectfile::Kind::packageList);
        podfile && podfile->find("Sparkle") != std::string::npos)
        return SparklePresence::cocoaPods();
    if (const auto cartfile = projectfile::readIfUsable(root / "Cartfile", projectfile::Kind::packageList);
        cartfile && cartfile->find("Sparkle") != std::string::npos)
        return SparklePresence::carthage();
    return SparklePresence::absent();
}

// Combines three sources: the entitlements file, the Info.plist and the build settings. Without a
// usable entitlements file the dictionary is empty, so every entitlement reads as absent.
SandboxInspection ProjectInspector::sandboxInspection(const AppTargetInfo& app, const Dictionary& infoPlist) {
    SandboxInspection out;
    out.entitlementsPath = entitlementsPath(app.settings, app.sourceRoot);
    const Dictionary entitlements = readDictionary(out.entitlementsPath);
    out.state.installerLauncher = infoPlistFlag(SparkleSandbox::installerLauncherKey, infoPlist, app);
    out.state.downloader = infoPlistFlag(SparkleSandbox::downloaderKey, infoPlist, app);
    out.state.installerConnection = infoPlistFlag(SparkleSandbox::installerConnectionKey, infoPlist, app);
    out.state.installerStatus = infoPlistFlag(SparkleSandbox::installerStatusKey, infoPlist, app);

    // Declared outside the if because lookupNames takes a pointer to it, which has to stay valid
    // after the branch ends.
    std::optional<PlistValue> lookup;
    if (const PlistNode* value = entitlements.find(SparkleSandbox::machLookupEntitlement))
        lookup = value->toPlistValue();
    // Names in the file may hold references, so "$(PRODUCT_BUNDLE_IDENTIFIER)-spks" is stored with
    // the app's actual identifier in it.
    for (const auto& name : SparkleSandbox::lookupNames(lookup ? &*lookup : nullptr))
        out.state.lookupNames.push_back(expandReferences(name, app.settings));

    // Only a real boolean counts. A string such as "YES" gives none, and the callers below turn
    // none into false.
    auto booleanEntitlement = [&](std::string_view key) -> std::optional<bool> {
        const PlistNode* value = entitlements.find(key);
        if (value == nullptr)
            return std::nullopt;
        if (const auto* b = value->get<bool>())
            return *b;
        return std::nullopt;
    };
    auto setting = [&](const char* key) {
        auto it = app.settings.find(key);
        return it == app.settings.end() ? std::optional<std::string>() : it->second;
    };
    // The build setting can turn the connection on but not off: with any other value, the
    // entitlement decides.
    if (setting("ENABLE_OUTGOING_NETWORK_CONNECTIONS") == "YES")
        out.state.outgoingNetwork = true;
    else
        out.state.outgoingNetwork = booleanEntitlement(SparkleSandbox::networkClientEntitlement).value_or(false);

    const bool sandboxEntitlement = booleanEntitlement(SparkleSandbox::sandboxEntitlement).value_or(false);
    const bool sandboxSetting = setting("ENABLE_APP_SANDBOX") == "YES";
    // The entitlement is tested first, then whether the setting agrees. buildSetting is what
    // remains without the entitlement, whatever the setting says, so this value alone doesn't show
    // that a sandbox is on.
    out.declaration = sandboxEntitlement ? (sandboxSetting ? SandboxInspection::Declaration::both
                                                           : SandboxInspection::Declaration::entitlementsFile)
                                         : SandboxInspection::Declaration::buildSetting;
    // Has to come last, since it is worked out from the state filled in above.
    out.missing = out.state.missing(app.bundleIdentifier);
    return out;
}

// A synchronized folder wins, since it needs no file list. Otherwise the group of the first Swift
// file in the target's sources phase that can be placed on disk is taken.
SourceLocation ProjectInspector::sourceLocation(const PBXProj& project, const PBXProj::Target& target,
                                                const fs::path& sourceRoot) {
    const auto folders = project.synchronizedFolderPaths(target);
    if (!folders.empty())
        return SourceLocation::synchronizedFolder((sourceRoot / folders.front().second).string());
    const auto parents = project.groupParents();
    const auto phase = project.buildPhaseID(target, "PBXSourcesBuildPhase");
    if (!phase)
        return SourceLocation::unknown();
    for (const auto& ref : project.sourceFileReferenceIDs(*phase)) {
        const auto* object = project.object(ref);
        if (object == nullptr)
            continue;
        const auto path = PBXProj::textAttribute(*object, "path");
        if (!path || !path->ends_with(".swift"))
            continue;
        auto parent = parents.find(ref);
        if (parent == parents.end())
            continue;
        // The parent map is built once above and handed in for each lookup. A group whose folder
        // can't be worked out leaves the search to the next file.
        if (const auto folder = project.fileURL(parent->second, sourceRoot, &parents))
            return SourceLocation::group(parent->second, folder->string());
    }
    return SourceLocation::unknown();
}

bool ProjectInspector::startsUpdater(const fs::path& sourceRoot) {
    static const std::set<std::string> extensions{"swift", "m", "mm", "xib", "storyboard"};
    // The framework's own classes start an updater by themselves; the class of our updater file only with its
    // menu line (AppKit) or its menu command (SwiftUI) pasted too.
    static const std::array<const char*, 3> updaterNames{"SPUStandardUpdaterController", "SPUUpdater", "SUUpdater"};
    static const std::array<const char*, 2> menuLines{"installMenuItem(", "CheckForUpdatesView("};
    // Both flags live outside the walk because the two halves may stand in different files:
    // "AppUpdater(" in one and "installMenuItem(" in another count together.
    bool startsOurs = false;
    bool addsMenu = false;
    bool found = false;
    FolderWalk::walk(sourceRoot, [&](const FolderWalk::Entry& entry) {
        if (isSkippedFolder(entry.path.filename().string()))
            return FolderWalk::Step::skipDescendants;
        const auto extension = lowercaseExtension(entry.path);
        if (!extensions.contains(extension))
            return FolderWalk::Step::descend;
        // A folder named like a source file is refused here as not regular, and the walk still
        // descends into it.
        auto text = projectfile::readIfUsable(entry.path, projectfile::Kind::source);
        // Has to look at the text as read: codeOnly below drops comments, and the marker with them
        // if it stands in one.
        if (!text || text->find("Added by Quillmark.") != std::string::npos)
            return FolderWalk::Step::descend;
        // Lines in comments or strings start nothing.
        if (const auto language = SourceCode::languageOf(extension))
            text = SourceCode::codeOnly(*text, *language);
        const auto holds = [&](const char* name) { return text->find(name) != std::string::npos; };
        startsOurs = startsOurs || holds("AppUpdater(");
        addsMenu = addsMenu || std::any_of(menuLines.begin(), menuLines.end(), holds);
        // One framework class is enough, while our own needs both flags. The walk stops at the
        // first proof.
        found = std::any_of(updaterNames.begin(), updaterNames.end(), holds) || (startsOurs && addsMenu);
        return found ? FolderWalk::Step::stop : FolderWalk::Step::descend;
    });
    return found;
}

std::vector<fs::path> ProjectInspector::swiftFiles(const SourceLocation& location, std::size_t limit) {
    std::vector<fs::path> out;
    // The limit is tested after a file is added, so a limit of 0 would still return one file
    // without this check.
    if (location.kind == SourceLocation::Kind::unknown || limit == 0)
        return out;
    FolderWalk::walk(
        location.folder(),
        [&](const FolderWalk::Entry& entry) {
            if (entry.path.extension() == ".swift" && !entry.isFolder) {
                out.push_back(entry.path);
                if (out.size() >= limit)
                    return FolderWalk::Step::stop;
            }
            return FolderWalk::Step::descend;
        },
        {.enterPackages = false});
    return out;
}

// A SwiftUI entry in any of the files read wins over an AppKit delegate, so the first delegate
// file is only remembered until the loop ends. An unknown location gives no files and so AppKit
// without a file.
AppLifecycle ProjectInspector::appLifecycle(const SourceLocation& location) {
    std::optional<std::string> appKitFile;
    for (const auto& file : swiftFiles(location, 400)) {
        const auto text = projectfile::readIfUsable(file, projectfile::Kind::source);
        if (!text)
            continue;
        try {
            if (const auto match = swiftUIEntryPattern().search(*text); match && match->groups.at(1))
                return AppLifecycle::swiftUI(*match->groups.at(1), file.string());
        } catch (const RegexError&) {
            // A file the pattern can't finish on within its limits counts as no match.
        }
        if (!appKitFile && text->find("NSApplicationDelegate") != std::string::npos)
            appKitFile = file.string();
    }
    return AppLifecycle::appKit(appKitFile);
}

std::optional<std::string> ProjectInspector::appIconPath(const SourceLocation& location, const fs::path& sourceRoot) {
    const fs::path folder = location.kind == SourceLocation::Kind::unknown ? sourceRoot : fs::path(location.folder());
    std::optional<fs::path> kept;
    std::uintmax_t keptSize = 0;
    FolderWalk::walk(folder, [&](const FolderWalk::Entry& entry) {
        // Only PNGs directly inside an .appiconset folder count, so other images of the asset
        // catalog are passed over.
        if (entry.isFolder || lowercaseExtension(entry.path) != "png" ||
            !entry.path.parent_path().filename().string().ends_with(".appiconset"))
            return FolderWalk::Step::descend;
        std::error_code ec;
        const auto size = fs::file_size(entry.path, ec);
        if (ec)
            return FolderWalk::Step::descend;
        // An empty file is never kept, and of two files of equal size the first one found stays.
        if ((!kept && size > 0) || (kept && size > keptSize)) {
            kept = entry.path;
            keptSize = size;
        }
        return FolderWalk::Step::descend;
    });
    if (!kept)
        return std::nullopt;
    return kept->string();
}

} // namespace qm
