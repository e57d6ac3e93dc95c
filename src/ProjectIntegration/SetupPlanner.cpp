/*
 * Turns an inspection into a setup plan: whole new file texts, with the changes and steps that
 * describe them, instead of edits made on the spot. plan checks that there is an app and runs a
 * Planner once. Its methods share one project editor and one plan, and their order matters:
 * versions and sandbox start from texts that earlier methods may have put in the plan. At the end
 * the edited project text is added if it differs, and originals without a new text are dropped.
 * The functions after the class insert the project objects that tie Sparkle to a target.
 */
#include "ProjectIntegration/SetupPlanner.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "ProjectIntegration/InfoPlistEditor.hpp"
#include "ProjectIntegration/PlanningSupport.hpp"
#include "ProjectIntegration/PlistOutline.hpp"
#include "ProjectIntegration/ProjectFileText.hpp"
#include "ProjectIntegration/SetupError.hpp"
#include "ProjectIntegration/UpdaterFile.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"

#include <algorithm>
#include <utility>

namespace qm::SetupPlanner {
namespace {

namespace fs = std::filesystem;
using Kind = PlannedChange::Kind;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Goes beside the package's ID wherever it is written. It is there for people reading the project
// file; the ID is what connects the objects.
const std::string packageComment = "XCRemoteSwiftPackageReference \"Sparkle\"";

// No version means false: what isn't known isn't raised.
bool olderThanMinimum(const std::optional<std::string>& version) {
    return version && SparkleVersionComparator::compare(*version, Constants::minimumSparkleVersion) < 0;
}

// Gives the first package whose address matches in any letter case, or nothing when there is none.
std::optional<PBXProj::RemotePackage> sparklePackage(const PBXProj& project) {
    for (auto& package : project.remotePackages())
        if (text::lowercased(package.repositoryURL).find("sparkle-project/sparkle") != std::string::npos)
            return package;
    return std::nullopt;
}

/// A build-setting reference such as $(MARKETING_VERSION) is not a version of its own.
bool isLiteral(const std::string& value) {
    return value.find("$(") == std::string::npos && value.find("${") == std::string::npos;
}

// Gives a value just when it can stand alone as a setting: "1.4" is returned, while a missing key,
// an empty string, a value that isn't a string and "$(MARKETING_VERSION)" give nothing. Without
// the last rule, MARKETING_VERSION could be set to a reference to itself.
std::optional<std::string> literalString(const std::optional<PlistDict>& plist, const std::string& key) {
    if (!plist)
        return std::nullopt;
    const auto found = plist->find(key);
    if (found == plist->end() || found->second.string() == nullptr || !isLiteral(*found->second.string()) ||
        found->second.string()->empty())
        return std::nullopt;
    return *found->second.string();
}

// Good for one run, since run moves the plan out. The methods pass data on through plan_ and the
// editor in project_, not through return values.
class Planner {
public:
    // The inspection must have an app: it is read here without a check, and plan makes sure of it.
    // Without a public key a placeholder stands in, and needsNewKey tells the caller that a real
    // one is due.
    Planner(const ProjectInspection& inspection, const UploadLocation& location,
            const std::optional<std::string>& publicKey)
        : inspection_(inspection), app_(*inspection.app), loaded_(planning::loadProject(app_)),
          project_(loaded_, app_.sourceRoot), plan_(SetupPlan::empty(location)),
          key_(publicKey ? *publicKey : std::string(placeholderKey)) {
        // Stored before it is known whether the project file will change; run takes it out again
        // if it doesn't.
        plan_.originals[loaded_.path] = loaded_.text;
    }

    SetupPlan run() {
        // An edit the project file can't take ends the whole plan and reaches the caller as a
        // SetupError, so no half-made plan is returned.
        try {
            package();
            // Adds a line for the user and no edit; feedAndKey writes the key itself.
            if (!inspection_.sparkle.publicKey)
                step("A key that signs your updates", "Made in your Keychain. You'll save a backup next.");
            feedAndKey();
            hardenedRuntime();
            versions();
            sandbox();
            updaterFile();
        } catch (const PBXProjEditor::EditError& e) {
            throw SetupError::projectFile(e.what());
        }
        // All the methods edit the same project text, so it goes into the plan once, after the
        // last of them, and not at all when it comes out as it was read.
        const std::string finalText = project_.editor.text();
        if (finalText != loaded_.text)
            plan_.files[loaded_.path] = finalText;
        // Leaves originals just for files that get a new text. A file that was read but stays the
        // same is no part of the plan.
        std::erase_if(plan_.originals, [&](const auto& entry) { return !plan_.files.contains(entry.first); });
        plan_.needsNewKey = !inspection_.sparkle.publicKey;
        return std::move(plan_);
    }

private:
    void step(std::string title, std::string detail) { plan_.steps.push_back({std::move(title), std::move(detail)}); }
    void record(Kind kind, const std::string& title) { project_.record(plan_, kind, title); }

    // Covers all the loaded configurations, so that a Debug build and a Release build don't end up
    // with different values.
    void setEverywhere(const std::string& key, const std::string& value) {
        for (const auto& configuration : loaded_.configurations)
            project_.editor.setBuildSetting(configuration.id, key, PBXValue::string(value));
    }

    // Acts on a Swift package or on no Sparkle at all. Sparkle brought in as a framework or by
    // another tool passes through unchanged.
    void package() {
        const auto& presence = inspection_.sparkle.presence;
        if (presence.kind == SparklePresence::Kind::swiftPackage) {
            // The project already has the package, so the target is linked to it and no second
            // reference is added.
            if (!presence.linked) {
                sparkleLinkText(project_.editor, loaded_.project, loaded_.target);
                record(Kind::addSparklePackage, text::sentence("Link Sparkle to {}", app_.targetName));
                step("Sparkle updates", text::sentence("Links Sparkle to {}", app_.productName));
            }
            // Either one is enough. The resolved version can be new while the requirement still
            // allows an old one, and a later resolve could go back to it.
            if (olderThanMinimum(inspection_.sparkle.version) || olderThanMinimum(presence.minimum)) {
                if (auto reference = sparklePackage(loaded_.project)) {
                    // The kind is set along with the minimum, since a requirement for a branch or
                    // an exact version doesn't go by a minimum version.
                    project_.editor.setNestedValue(reference->id, "requirement", "kind", "upToNextMajorVersion");
                    project_.editor.setNestedValue(reference->id, "requirement", "minimumVersion",
                                                   Constants::sparklePackageVersion);
                    const std::string version(Constants::sparklePackageVersion);
                    record(Kind::raiseSparkleRequirement, "Require Sparkle " + version + " or later");
                    step("A newer Sparkle", "Raises the Sparkle requirement to " + version);
                }
            }
        } else if (presence.kind == SparklePresence::Kind::absent) {
            sparklePackageText(project_.editor, loaded_.project, loaded_.project.rootObjectID(), loaded_.target);
            record(Kind::addSparklePackage, "Add the Sparkle package");
            step("Sparkle updates", text::sentence("Adds the Sparkle package to {}", app_.productName));
        }
    }

    // Sorts what is missing into Info.plist entries and build settings, then writes the two
    // groups. An address that differs is replaced; a public key already in the project is kept.
    void feedAndKey() {
        const auto& sparkle = inspection_.sparkle;
        const std::string feed = plan_.location.feedURL.text();
        const bool feedMatches = sparkle.feedURL && *sparkle.feedURL == feed;
        if (feedMatches && sparkle.publicKey)
            return;
        step("Your update address", text::sentence("Written into {} so it knows where to look", app_.productName));
        Entries entries;
        Entries settings;
        // Puts a value where the project already keeps it. With no place yet it makes both halves:
        // SPARKLE_FEED_URL holds the address and the Info.plist's SUFeedURL becomes
        // "$(SPARKLE_FEED_URL)".
        auto place = [&](const SettingLocation& location, const std::string& plistKey, const std::string& setting,
                         const std::string& value) {
            switch (location.kind) {
            case SettingLocation::Kind::infoPlistLiteral:
                entries.emplace_back(plistKey, value);
                break;
            case SettingLocation::Kind::buildSetting:
                // Uses the name found by the inspection, which may be a setting of the project's
                // own or a generated INFOPLIST_KEY_ one, so the existing reference keeps working.
                settings.emplace_back(location.name, value);
                break;
            case SettingLocation::Kind::none:
                settings.emplace_back(setting, value);
                entries.emplace_back(plistKey, "$(" + setting + ")");
                break;
            }
        };
        if (!feedMatches)
            place(sparkle.feedLocation, "SUFeedURL", "SPARKLE_FEED_URL", feed);
        if (!sparkle.publicKey)
            place(sparkle.publicKeyLocation, "SUPublicEDKey", "SPARKLE_PUBLIC_ED_KEY", key_);

        // Empty when both values live in build settings; the Info.plist is then left alone.
        if (!entries.empty()) {
            if (app_.infoPlistPath && projectfile::exists(*app_.infoPlistPath)) {
                // An Info.plist that exists but can't be edited as text is refused, never replaced.
                const std::string& path = *app_.infoPlistPath;
                const std::string read = planning::editableInfoPlist(path);
                const std::string result = planning::setStrings(path, read, entries);
                // Entries that are already there give the same text, and then no change is listed
                // for this file.
                if (result != read) {
                    plan_.originals[path] = read;
                    plan_.files[path] = result;
                    plan_.changes.push_back(planning::change(Kind::editInfoPlist,
                                                             "Add the update address to the Info.plist", path, read,
                                                             result, app_.sourceRoot));
                }
            } else {
                // Reached when the app names no Info.plist and also when the named one doesn't
                // exist. For a product whose archive name is "Notes" the file is
                // "Configuration/Notes-Info.plist" under the source root.
                const std::string name =
                    "Configuration/" + ReleaseNaming::archiveName(app_.productName) + "-Info.plist";
                const std::string path = (fs::path(app_.sourceRoot) / name).string();
                const std::string result = planning::setStrings(path, std::string(emptyInfoPlist), entries);
                plan_.files[path] = result;
                plan_.createdFiles.push_back(path);
                plan_.changes.push_back(planning::change(Kind::createInfoPlist, "Create " + name, path, std::nullopt,
                                                         result, app_.sourceRoot, std::nullopt, name));
                // Without this setting the build wouldn't use the new file. The name is relative
                // to the source root, and it has to be added before the loop below writes the
                // settings.
                settings.emplace_back("INFOPLIST_FILE", name);
            }
        }
        for (const auto& configuration : loaded_.configurations)
            for (const auto& [key, value] : settings)
                project_.editor.setBuildSetting(configuration.id, key, PBXValue::string(value));
        record(Kind::updateSettings, "Add the update settings to the project");
    }

    void hardenedRuntime() {
        if (app_.hardenedRuntime)
            return;
        // Notarization needs the hardened runtime, so it is turned on for all configurations.
        setEverywhere("ENABLE_HARDENED_RUNTIME", "YES");
        record(Kind::enableHardenedRuntime, "Turn on hardened runtime");
    }

    // Moves literal versions out of the Info.plist. With "1.4" and "42" there and no such settings
    // in the project, the plist comes to name MARKETING_VERSION and CURRENT_PROJECT_VERSION, and
    // the configurations get 1.4 and 42.
    void versions() {
        if (!inspection_.literalVersionsInInfoPlist || !app_.infoPlistPath)
            return;
        const std::string& path = *app_.infoPlistPath;
        std::string start;
        // The planned text goes first because feedAndKey may have edited this same file; starting
        // from the file on disk would lose the address and key.
        if (auto planned = plan_.files.find(path); planned != plan_.files.end())
            start = planned->second;
        else if (projectfile::exists(path))
            start = planning::editableInfoPlist(path);
        if (start.empty())
            return;
        // What each setting will hold: the project's own value, else the Info.plist's literal one. A key is pointed
        // only at a setting that will hold something, so the built app never loses a version it had.
        const auto literals = parsedPlist(start);
        const auto marketing =
            app_.marketingVersion ? app_.marketingVersion : literalString(literals, "CFBundleShortVersionString");
        const auto build = app_.buildVersion ? app_.buildVersion : literalString(literals, "CFBundleVersion");
        Entries entries;
        // Each key is handled alone, so a project with just a marketing version keeps its build
        // number as it is.
        if (marketing)
            entries.emplace_back("CFBundleShortVersionString", "$(MARKETING_VERSION)");
        if (build)
            entries.emplace_back("CFBundleVersion", "$(CURRENT_PROJECT_VERSION)");
        const std::string result = planning::setStrings(path, start, entries);
        // The settings below are needed because the plist now points at them. If it didn't change,
        // they are left alone too.
        if (result == start)
            return;
        // Keeps an original that is already stored. After feedAndKey, start is a planned text and
        // not what the file holds on disk, so it must not replace that one.
        plan_.originals.try_emplace(path, start);
        plan_.files[path] = result;
        plan_.changes.push_back(planning::change(Kind::convertVersions, "Let Xcode fill in the version numbers", path,
                                                 start, result, app_.sourceRoot));

        // A setting the project doesn't have yet gets the Info.plist's own value, so the app never ships without one.
        auto holds = [](const PBXProj::BuildConfiguration& configuration, const std::string& key) {
            const PlistNode* existing = configuration.buildSettings.find(key);
            return existing && (existing->string() || existing->array());
        };
        // Configurations are judged one by one: when Debug lacks MARKETING_VERSION and Release has
        // it, Debug gets the value and Release keeps its own.
        for (const auto& configuration : loaded_.configurations) {
            if (!holds(configuration, "MARKETING_VERSION")) {
                if (marketing)
                    project_.editor.setBuildSetting(configuration.id, "MARKETING_VERSION",
                                                    PBXValue::string(*marketing));
                if (build)
                    project_.editor.setBuildSetting(configuration.id, "CURRENT_PROJECT_VERSION",
                                                    PBXValue::string(*build));
            } else if (build && !app_.buildVersion && !holds(configuration, "CURRENT_PROJECT_VERSION")) {
                // The version is the configuration's own, but the build number the key now names is defined
                // nowhere: it gets the Info.plist's.
                project_.editor.setBuildSetting(configuration.id, "CURRENT_PROJECT_VERSION", PBXValue::string(*build));
            }
        }
        record(Kind::convertVersions, "Keep the version numbers in the project");
    }

    // Gets the files planned so far, so that its edits can build on them, and merges the result
    // into the plan.
    void sandbox() {
        auto edits = sandboxChanges(inspection_, app_, plan_.files);
        for (auto& change : edits.changes)
            plan_.changes.push_back(std::move(change));
        for (auto& s : edits.steps)
            plan_.steps.push_back(std::move(s));
        // The new text takes the place of an earlier one for the same path, while the original
        // below stays the first one stored: the pair then runs from the file as read to its final
        // text.
        for (auto& [path, text] : edits.files)
            plan_.files[path] = std::move(text);
        for (auto& [path, text] : edits.originals)
            plan_.originals.try_emplace(path, std::move(text));
        for (auto& path : edits.createdFiles)
            plan_.createdFiles.push_back(std::move(path));
        // Build settings go through the shared editor instead of coming back as a file text,
        // because the project file has one text that all the methods edit.
        for (const auto& setting : edits.settings) {
            applySandboxSetting(setting, project_.editor, loaded_.project, loaded_.configurations);
            record(setting.kind, setting.title);
        }
    }

    // Picks a place for the new source file by how the project lists its sources. A file of that
    // name already there isn't overwritten, and with an unknown source location no file is
    // planned.
    void updaterFile() {
        const auto& sparkle = inspection_.sparkle;
        if (sparkle.isComplete() || sparkle.startsUpdater)
            return;
        const auto& source = inspection_.sourceLocation;
        std::optional<std::string> path;
        // Xcode takes in the files of a synchronized folder by itself, so the file alone is enough
        // and the project text needs no entry.
        if (source.kind == SourceLocation::Kind::synchronizedFolder) {
            const auto candidate = (fs::path(source.path) / UpdaterFile::fileName).string();
            if (!projectfile::exists(candidate))
                path = candidate;
        } else if (source.kind == SourceLocation::Kind::group) {
            const auto candidate = (fs::path(source.directory) / UpdaterFile::fileName).string();
            if (!projectfile::exists(candidate)) {
                updaterFileText(project_.editor, loaded_.project, loaded_.target, source.id, UpdaterFile::fileName);
                path = candidate;
            }
        }
        record(Kind::addUpdaterFile, "Add CheckForUpdates.swift to the project");
        if (!path)
            return;
        const std::string text(UpdaterFile::templateFor(inspection_.lifecycle));
        plan_.files[*path] = text;
        plan_.createdFiles.push_back(*path);
        plan_.changes.push_back(updaterFileChange(*path, text, app_));
        plan_.updaterFilePath = *path;
    }

    // Both are references, so the inspection must outlive the planner. The order of the members
    // matters as they are set up in it: loaded_ is made from app_, and project_ from loaded_.
    const ProjectInspection& inspection_;
    const AppTargetInfo& app_;
    planning::LoadedProject loaded_;
    planning::ProjectChanges project_;
    SetupPlan plan_;
    std::string key_;
};

} // namespace

// The check comes before the Planner is made, because its constructor already reads the app.
// Problems with the edits themselves surface from run.
SetupPlan plan(const ProjectInspection& inspection, const UploadLocation& location,
               const std::optional<std::string>& publicKey) {
    if (!inspection.app)
        throw SetupError::noApp();
    return Planner(inspection, location, publicKey).run();
}

// True when Sparkle is outdated and no planned change raises its requirement. An old embedded
// framework is such a case, since package leaves it alone.
bool leavesSparkleOutdated(const ProjectInspection& inspection, const SetupPlan& plan) {
    const auto raises = [](const PlannedChange& change) { return change.kind == Kind::raiseSparkleRequirement; };
    return inspection.sparkle.isOutdated() && std::none_of(plan.changes.begin(), plan.changes.end(), raises);
}

// Adds the package in three moves: the reference object, its entry in the root object's list, and
// the product that the target links. The lines carry their own tabs, as Xcode indents them,
// because they are given to the editor as finished text.
void sparklePackageText(PBXProjEditor& editor, const PBXProj& project, const std::string& rootObjectID,
                        const PBXProj::Target& target) {
    const std::string id = editor.newObjectID();
    editor.insertObject(
        {"\t\t" + id + " /* " + packageComment + " */ = {", "\t\t\tisa = XCRemoteSwiftPackageReference;",
         "\t\t\trepositoryURL = " + PBXProjEditor::quote(Constants::sparklePackageURL) + ";", "\t\t\trequirement = {",
         "\t\t\t\tkind = upToNextMajorVersion;",
         "\t\t\t\tminimumVersion = " + std::string(Constants::sparklePackageVersion) + ";", "\t\t\t};", "\t\t};"},
        id, "XCRemoteSwiftPackageReference");
    editor.appendToList(rootObjectID, "packageReferences", id + " /* " + packageComment + " */");
    sparkleProductText(editor, project, target, id, packageComment);
}

// Ties the product to the target in two ways: as a dependency of the target, and through a build
// file in the frameworks phase. The chain is build file to product by productRef, then product to
// package by packageID, so the package reference must have its ID before this runs.
void sparkleProductText(PBXProjEditor& editor, const PBXProj& project, const PBXProj::Target& target,
                        const std::string& packageID, const std::string& comment) {
    const std::string id = editor.newObjectID();
    editor.insertObject({"\t\t" + id + " /* Sparkle */ = {", "\t\t\tisa = XCSwiftPackageProductDependency;",
                         "\t\t\tpackage = " + packageID + " /* " + comment + " */;", "\t\t\tproductName = Sparkle;",
                         "\t\t};"},
                        id, "XCSwiftPackageProductDependency");
    editor.appendToList(target.id, "packageProductDependencies", id + " /* Sparkle */");
    const auto frameworks = project.buildPhaseID(target, "PBXFrameworksBuildPhase");
    // With no frameworks phase there is no list for a build file, so the work ends at the
    // dependency.
    if (!frameworks)
        return;
    // The build file is an object of its own and needs a second ID: the phase lists this one,
    // while the target's dependencies list the product's.
    const std::string buildFile = editor.newObjectID();
    editor.insertObject({"\t\t" + buildFile + " /* Sparkle in Frameworks */ = {isa = PBXBuildFile; productRef = " + id +
                         " /* Sparkle */; };"},
                        buildFile, "PBXBuildFile");
    editor.appendToList(*frameworks, "files", buildFile + " /* Sparkle in Frameworks */");
}

// Links a package the project already has by using its existing ID. When no reference matches, the
// text stays as it is.
void sparkleLinkText(PBXProjEditor& editor, const PBXProj& project, const PBXProj::Target& target) {
    if (auto reference = sparklePackage(project))
        sparkleProductText(editor, project, target, reference->id, packageComment);
}

} // namespace qm::SetupPlanner
