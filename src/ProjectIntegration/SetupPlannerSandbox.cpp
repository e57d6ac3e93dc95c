/*
 * Works out which Info.plist and entitlements texts a sandboxed app needs so that Sparkle can
 * install and download for it, and which build settings must point at those files. sandboxChanges
 * gathers new texts, originals, listed changes and pending settings in memory, and parses each
 * text again after editing it. The settings are returned instead of applied because they belong in
 * the project file: applySandboxSetting puts one into an editor, and sandboxPlan runs the two in
 * that order and packs the result into a SetupPlan.
 */
#include "ProjectIntegration/SetupPlanner.hpp"

#include "Platform/Plist/PlistSerialization.hpp"
#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/EntitlementsEditor.hpp"
#include "ProjectIntegration/InfoPlistEditor.hpp"
#include "ProjectIntegration/PlanningSupport.hpp"
#include "ProjectIntegration/ProjectFileText.hpp"
#include "ProjectIntegration/SetupError.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"
#include "ReleaseCore/Records/SparkleSandbox.hpp"

#include <algorithm>

namespace qm::SetupPlanner {
namespace {

namespace fs = std::filesystem;
using Kind = PlannedChange::Kind;

// One Info.plist boolean to turn on, with the kind, title and optional note that its entry in the
// change list gets.
struct Switch {
    std::string key;
    Kind kind;
    std::string title;
    std::optional<std::string> note;
};

bool holds(const std::vector<SparkleSandboxRequirement>& missing, SparkleSandboxRequirement requirement) {
    return std::find(missing.begin(), missing.end(), requirement) != missing.end();
}

// The relative name serves as the build setting's value, while this joined path is the key in the
// files, originals and createdFiles.
std::string absolute(const AppTargetInfo& app, const std::string& name) {
    return (fs::path(app.sourceRoot) / name).string();
}

} // namespace

std::optional<PlistDict> parsedPlist(std::string_view text) {
    try {
        auto value = PlistSerialization::read(text);
        if (const auto* dict = value.dict())
            return *dict;
    } catch (const std::exception&) {
    }
    // Unreadable text and a property list whose top level isn't a dictionary, such as an array,
    // both end here, so callers test a single result.
    return std::nullopt;
}

SandboxEdits sandboxChanges(const ProjectInspection& inspection, const AppTargetInfo& app,
                            const std::map<std::string, std::string>& planned) {
    SandboxEdits edits;
    // Without a sandbox, or with nothing missing from it, the result stays empty and no file is
    // read.
    if (!inspection.sandbox || inspection.sandbox->missing.empty())
        return edits;
    const auto& missing = inspection.sandbox->missing;
    const std::string& product = app.productName;
    // File names are built from this form and titles from the product name itself. A safe name of
    // "Notes" gives "Configuration/Notes-Info.plist" and "Configuration/Notes.entitlements".
    const std::string safeName = ReleaseNaming::archiveName(product);
    const std::string infoName = "Configuration/" + safeName + "-Info.plist";
    const std::string entitlementsName = "Configuration/" + safeName + ".entitlements";

    std::vector<Switch> switches;
    if (holds(missing, SparkleSandboxRequirement::installerLauncher))
        switches.push_back({std::string(SparkleSandbox::installerLauncherKey), Kind::enableInstallerService,
                            "Let Sparkle's installer run from the sandbox", std::nullopt});
    if (holds(missing, SparkleSandboxRequirement::downloader))
        switches.push_back({std::string(SparkleSandbox::downloaderKey), Kind::enableDownloaderService,
                            "Let Sparkle download updates for " + product,
                            "Quillmark doesn't widen " + product + "'s sandbox: " + product +
                                " still can't reach the network, so Sparkle's own downloader gets updates for it."});

    if (!switches.empty()) {
        // The caller may already have planned a text for the app's own Info.plist or for the
        // default one. The first candidate found in `planned` wins, so these edits build on that
        // text and not on the older one on disk.
        std::vector<std::string> candidates;
        if (app.infoPlistPath)
            candidates.push_back(*app.infoPlistPath);
        candidates.push_back(absolute(app, infoName));
        std::optional<std::string> path;
        for (const auto& candidate : candidates)
            if (planned.contains(candidate) && !path)
                path = candidate;
        const bool wasPlanned = path.has_value();
        if (!path)
            path = app.infoPlistPath ? *app.infoPlistPath : absolute(app, infoName);

        std::string current;
        // Three sources for the starting text: the caller's plan, the disk, or an empty list. Only
        // the disk case records an original and only the last records a created file; for a
        // planned text neither is recorded here.
        if (wasPlanned) {
            current = planned.at(*path);
        } else if (projectfile::exists(*path)) {
            auto text = projectfile::readText(*path, projectfile::Kind::propertyList);
            if (!text)
                throw InfoPlistEditor::notPlainPlistError(*path);
            current = *text;
            edits.originals[*path] = current;
        } else {
            current = std::string(emptyInfoPlist);
            edits.createdFiles.push_back(*path);
            // The new file is listed with its empty text first, so each switch below shows up as
            // its own small change on top of it.
            edits.changes.push_back(planning::change(Kind::createInfoPlist,
                                                     "Create " + relativePath(*path, app.sourceRoot), *path,
                                                     std::nullopt, current, app.sourceRoot));
        }
        // A target that names no Info.plist needs the setting to use this file. When the text came
        // from the caller's plan, no setting is requested here.
        if (!app.infoPlistPath && !wasPlanned)
            edits.settings.push_back(
                {"INFOPLIST_FILE", infoName, Kind::updateSettings, text::sentence("Use {} for {}", infoName, product)});

        // Each switch edits the text the previous one left, so two missing switches give two
        // consecutive diffs and one final text.
        for (const auto& s : switches) {
            std::string next = InfoPlistEditor::setBool(current, s.key, true);
            const auto read = parsedPlist(next);
            // Points into `read`, which therefore has to live until the check below is done.
            const PlistValue* value = nullptr;
            if (read)
                if (auto found = read->find(s.key); found != read->end())
                    value = &found->second;
            // The edit works on text, so its result is proved by parsing: the key must exist and
            // count as on, or the whole plan is abandoned with an exception.
            if (!read || !SparkleSandbox::isOn(value))
                throw InfoPlistEditor::notPlainPlistError(*path);
            // A switch that was already on leaves the text as it was and gets no entry.
            if (next != current)
                edits.changes.push_back(
                    planning::change(s.kind, s.title, *path, current, next, app.sourceRoot, s.note));
            current = std::move(next);
        }
        edits.files[*path] = current;
    }

    const std::vector<std::string> names = missingLookupNames(missing);
    if (!names.empty()) {
        // A declared path is used even if no file exists there yet; the file is then created at
        // that path and needs no new setting.
        const auto& declared = inspection.sandbox->entitlementsPath;
        const std::string path = declared ? *declared : absolute(app, entitlementsName);
        const bool existed = projectfile::exists(path);
        std::string start(emptyInfoPlist);
        if (existed) {
            auto text = projectfile::readText(path, projectfile::Kind::propertyList);
            if (!text)
                throw InfoPlistEditor::notPlainPlistError(path);
            start = *text;
        }
        const std::string key(SparkleSandbox::machLookupEntitlement);
        const std::string next = EntitlementsEditor::addArrayItems(start, key, names);
        const auto read = parsedPlist(next);
        const PlistValue* value = nullptr;
        if (read)
            if (auto found = read->find(key); found != read->end())
                value = &found->second;
        const auto present = SparkleSandbox::lookupNames(value);
        // Every requested name must be found in the parsed result. One absent name, or a text that
        // no longer parses, throws before anything is recorded for this file.
        for (const auto& name : names)
            if (!read || std::find(present.begin(), present.end(), name) == present.end())
                throw InfoPlistEditor::notPlainPlistError(path);
        const std::string note =
            "These names reach only Sparkle's own installer. Nothing else in " + product + "'s sandbox changes.";
        // An existing file is recorded only if its text changed, together with its original. A new
        // one has no original and is listed as created, with all names already in its first text.
        if (existed) {
            if (next != start) {
                edits.originals[path] = start;
                edits.changes.push_back(planning::change(Kind::addInstallerEntitlement,
                                                         "Let " + product + " reach Sparkle's installer", path, start,
                                                         next, app.sourceRoot, note));
                edits.files[path] = next;
            }
        } else {
            edits.createdFiles.push_back(path);
            edits.changes.push_back(planning::change(Kind::createEntitlements,
                                                     "Create " + relativePath(path, app.sourceRoot), path, std::nullopt,
                                                     next, app.sourceRoot, note));
            edits.files[path] = next;
        }
        // Depends on the declaration, not on whether the file was created: a file already lying at
        // the default path still has to be linked.
        if (!declared)
            edits.settings.push_back({"CODE_SIGN_ENTITLEMENTS", entitlementsName, Kind::linkEntitlements,
                                      text::sentence("Use {} for {}", entitlementsName, product)});
    }

    // Lookup names and the installer switch serve the same purpose, so they share one step even
    // when both are missing.
    if (!names.empty() || holds(missing, SparkleSandboxRequirement::installerLauncher))
        edits.steps.push_back(
            {"Updates in the sandbox", "Lets Sparkle's installer work from " + product + "'s sandbox"});
    if (holds(missing, SparkleSandboxRequirement::downloader))
        edits.steps.push_back({"Downloads for " + product, product + " has no network access, so Sparkle downloads "
                                                                     "updates for it. Its sandbox stays as it is."});
    return edits;
}

void applySandboxSetting(const SandboxSetting& setting, PBXProjEditor& editor, const PBXProj& project,
                         const std::vector<PBXProj::BuildConfiguration>& configurations) {
    const auto projectConfigurations = project.projectBuildConfigurations();
    for (const auto& configuration : configurations) {
        if (setting.key == "CODE_SIGN_ENTITLEMENTS") {
            // An empty value counts as not set, so a configuration with a blank entitlements
            // setting still receives the new path.
            auto named = [](const std::optional<std::string>& value) { return value && !value->empty(); };
            bool alreadySet = named(configuration.stringSetting(setting.key));
            // Project and target configurations are paired by name, since the target inherits from
            // the project's one of the same name. If the project's Debug names a file and Release
            // doesn't, only Release is written.
            for (const auto& projectConfiguration : projectConfigurations) {
                if (projectConfiguration.name == configuration.name) {
                    alreadySet = alreadySet || named(projectConfiguration.stringSetting(setting.key));
                    break;
                }
            }
            if (alreadySet)
                continue;
        }
        // Keys other than the entitlements one get here unchecked and replace what the
        // configuration had. sandboxChanges asks for INFOPLIST_FILE only when the app has no
        // Info.plist path.
        editor.setBuildSetting(configuration.id, setting.key, PBXValue::string(setting.value));
    }
}

SetupPlan sandboxPlan(const ProjectInspection& inspection) {
    if (!inspection.app)
        throw SetupError::noApp();
    const AppTargetInfo& app = *inspection.app;
    const auto loaded = planning::loadProject(app);
    // The empty map means no text was planned before, so every existing file is read from disk.
    auto edits = sandboxChanges(inspection, app, {});
    SetupPlan plan = SetupPlan::empty(placeholderLocation());
    plan.changes = std::move(edits.changes);
    plan.steps = std::move(edits.steps);
    plan.files = std::move(edits.files);
    plan.originals = std::move(edits.originals);
    plan.createdFiles = std::move(edits.createdFiles);

    planning::ProjectChanges project(loaded, app.sourceRoot);
    try {
        // Only `settings` is still read from `edits` here; the other members were moved into the
        // plan above. Recording after each setting lists it under its own kind and title.
        for (const auto& setting : edits.settings) {
            applySandboxSetting(setting, project.editor, loaded.project, loaded.configurations);
            project.record(plan, setting.kind, setting.title);
        }
    } catch (const PBXProjEditor::EditError& e) {
        throw SetupError::projectFile(e.what());
    }
    // All settings end up in one project text, stored once after the loop beside the text it was
    // loaded from. If each configuration was skipped, the project file stays out of the plan.
    if (project.changed()) {
        plan.files[loaded.path] = project.editor.text();
        plan.originals[loaded.path] = loaded.text;
    }
    return plan;
}

} // namespace qm::SetupPlanner
