/*
 * Plans a release's version and build number as edits to the places that define them, then hands
 * the plan to the project writer. Each of the two settings is searched for on its own, so one may
 * come from the project file and the other from an .xcconfig file. Project edits gather in one
 * editor and .xcconfig edits in the plan's file map, so the second setting builds on the first
 * one's text. plan writes nothing; apply passes on the texts together with the originals they were
 * made from.
 */
#include "ProjectIntegration/VersionWriter.hpp"

#include "ProjectIntegration/PBXProj.hpp"
#include "ProjectIntegration/PBXProjEditor.hpp"
#include "ProjectIntegration/ProjectFileText.hpp"
#include "ProjectIntegration/SetupError.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"
#include "ProjectIntegration/Xcconfig.hpp"

#include <set>

namespace qm::VersionWriter {
namespace {

namespace fs = std::filesystem;

/// A text setting as it is, a list joined with single spaces.
std::optional<std::string> currentValue(const PlistNode& value) {
    if (const auto* text = value.string())
        return *text;
    if (const auto* list = value.array()) {
        std::string joined;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const auto* item = (*list)[i].string();
            // One item that isn't text makes the whole list unreadable as a value; the caller then
            // sees a difference and overwrites it.
            if (item == nullptr)
                return std::nullopt;
            // The items "1" and "2" give "1 2"; an empty list gives the empty text.
            joined += (i ? " " : "") + *item;
        }
        return joined;
    }
    return std::nullopt;
}

/// The file whose assignment of `key` Xcode reads last when it reads `file` with its #include files (each named
/// relative to the file that includes it, read in place of its line); none when no line assigns the key. A file
/// that can't be read, or one already being read (an include loop), is passed over.
std::optional<fs::path> definingFile(const fs::path& file, const std::string& key, std::set<fs::path>& open) {
    std::error_code error;
    // Two spellings of one path must compare equal here, or an include loop could go unnoticed.
    const fs::path canonical = fs::weakly_canonical(file, error);
    // The set holds the chain of files being read, not every file seen. The size check bounds the
    // recursion even when no file repeats.
    if (error || open.size() > 64 || !open.insert(canonical).second)
        return std::nullopt;
    std::optional<fs::path> last;
    if (const auto text = projectfile::readText(file, projectfile::Kind::buildSettings)) {
        std::size_t start = 0;
        // "<=" lets the empty line after a final line end through; start then becomes size + 1 and
        // the loop ends.
        while (start <= text->size()) {
            auto end = text->find('\n', start);
            if (end == std::string::npos)
                end = text->size();
            const std::string_view line = std::string_view(*text).substr(start, end - start);
            start = end + 1;
            // Includes are followed at their place among the lines, so a later assignment in this
            // file still overrides an included one, and a later include overrides an earlier
            // assignment. An include that never assigns the key leaves the previous answer alone.
            if (const auto included = Xcconfig::includedFile(line)) {
                fs::path path = *included;
                if (path.is_relative())
                    path = file.parent_path() / path;
                if (auto found = definingFile(path.lexically_normal(), key, open))
                    last = std::move(found);
            } else if (Xcconfig::value(line, key)) {
                last = file;
            }
        }
    }
    // Leaving the chain lets the same file be included again from another branch, where its
    // assignment may be the last one read.
    open.erase(canonical);
    return last;
}

} // namespace

Plan plan(const fs::path& xcodeprojPath, const std::string& targetName, const std::string& version,
          const std::string& build) {
    const std::string projectPath = (xcodeprojPath / "project.pbxproj").string();
    const fs::path base = xcodeprojPath.parent_path();
    const auto text = projectfile::readText(projectPath, projectfile::Kind::project);
    std::optional<PBXProj> project;
    try {
        // A missing text and a text that doesn't parse both leave the project empty and end in the
        // same error below.
        if (text)
            project = PBXProj::parse(*text);
    } catch (const PBXProjError&) {
    }
    if (!project)
        throw SetupError::projectFile("The project file couldn't be read.");
    const auto target = project->target(targetName);
    if (!target)
        throw SetupError::noApp();

    PBXProjEditor editor(*text);
    Plan result;
    // Computed once and passed to each path lookup below.
    const auto parents = project->groupParents();
    const auto targetConfigurations = project->buildConfigurations(*target);
    const auto projectConfigurations = project->projectBuildConfigurations();

    // This order is also the order of the names in the plan's undefined list.
    for (const auto& setting : {std::pair<std::string, std::string>{"MARKETING_VERSION", version},
                                std::pair<std::string, std::string>{"CURRENT_PROJECT_VERSION", build}}) {
        // Named copies rather than a structured binding: lambdas below capture them.
        const std::string& key = setting.first;
        const std::string& value = setting.second;
        auto defining = [&](const std::vector<PBXProj::BuildConfiguration>& configurations) {
            std::vector<PBXProj::BuildConfiguration> out;
            for (const auto& configuration : configurations)
                if (configuration.buildSettings.find(key) != nullptr)
                    out.push_back(configuration);
            return out;
        };
        // Only configurations that already hold the key are edited. The project's own are
        // considered when no target configuration has it.
        auto toEdit = defining(targetConfigurations);
        if (toEdit.empty())
            toEdit = defining(projectConfigurations);
        if (!toEdit.empty()) {
            for (const auto& configuration : toEdit) {
                // Skipping an equal value keeps its present form in the file: a list with the
                // single item "1.2" stays a list when the version is "1.2".
                if (currentValue(*configuration.buildSettings.find(key)) == value)
                    continue;
                try {
                    editor.setBuildSetting(configuration.id, key, PBXValue::string(value));
                } catch (const PBXProjEditor::EditError& e) {
                    throw SetupError::projectFile(e.what());
                }
            }
            // A value in the project file settles the setting, so .xcconfig files aren't searched
            // for it.
            continue;
        }

        // Defined in no configuration: the base configuration files decide, each with the files it includes.
        std::set<std::string> baseFiles;
        for (const auto* configurations : {&targetConfigurations, &projectConfigurations}) {
            for (const auto& configuration : *configurations) {
                std::optional<fs::path> file;
                // A base file is named either by its own reference or by an anchor object and a
                // path below it; the reference is tried first.
                if (configuration.baseConfigurationReferenceID)
                    file = project->fileURL(*configuration.baseConfigurationReferenceID, base, &parents);
                else if (configuration.baseConfigurationAnchorID && configuration.baseConfigurationRelativePath)
                    if (auto anchor = project->fileURL(*configuration.baseConfigurationAnchorID, base, &parents))
                        file = *anchor / *configuration.baseConfigurationRelativePath;
                // The normalized path makes a file shared by Debug and Release count once.
                if (file)
                    baseFiles.insert(file->lexically_normal().string());
            }
        }
        std::set<std::string> definingFiles;
        for (const auto& file : baseFiles) {
            // Each base file starts with a fresh chain. Two base files that include the same
            // Version.xcconfig both lead to it, and the outer set keeps it once.
            std::set<fs::path> open;
            if (const auto defining = definingFile(file, key, open))
                definingFiles.insert(defining->string());
        }
        bool found = false;
        for (const auto& file : definingFiles) {
            std::string disk;
            // A file met for the first setting keeps the text read then, so both settings are
            // compared with the same original.
            if (auto known = result.originals.find(file); known != result.originals.end()) {
                disk = known->second;
            } else if (auto read = projectfile::readText(file, projectfile::Kind::buildSettings)) {
                disk = *read;
            } else {
                continue;
            }
            const auto planned = result.files.find(file);
            // Starts from the planned text if there is one. When one file defines both settings,
            // the build number is thus added to the text that already has the new version, instead
            // of replacing it.
            const std::string current = planned != result.files.end() ? planned->second : disk;
            auto changed = Xcconfig::setValue(current, key, value);
            if (!changed)
                continue;
            // Set even if the new text equals the old: the setting is defined and merely up to
            // date, so it mustn't be listed as undefined.
            found = true;
            result.originals[file] = disk;
            if (*changed == disk)
                result.files.erase(file);
            else
                result.files[file] = *changed;
        }
        if (!found)
            result.undefined.push_back(key);
    }

    const std::string edited = editor.text();
    if (edited != *text) {
        result.files[projectPath] = edited;
        result.originals[projectPath] = *text;
    }
    // Drops files that were read but already held the right values.
    std::erase_if(result.originals, [&](const auto& entry) { return !result.files.contains(entry.first); });
    return result;
}

std::optional<BackupRecord> apply(const Plan& plan, const ProjectWriter& writer, const std::string& version,
                                  const std::string& build) {
    if (plan.files.empty())
        return std::nullopt;
    // The writer takes a SetupPlan, so the two maps are carried in one whose upload location is
    // only a placeholder.
    SetupPlan setup = SetupPlan::empty(SetupPlanner::placeholderLocation());
    setup.files = plan.files;
    setup.originals = plan.originals;
    // Version 1.2 with build 34 gives the label "Version 1.2 (34)". The label comes from the
    // arguments alone and isn't compared with the plan.
    return writer.apply(setup, "Version " + version + " (" + build + ")");
}

} // namespace qm::VersionWriter
