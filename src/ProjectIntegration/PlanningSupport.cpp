/*
 * Loads the app's project file, edits property list text and turns edits into changes that carry
 * their diffs. A loaded project seeds ProjectChanges with its text; callers edit through the
 * public editor and then record, which compares the editor's text with the last recorded one.
 * Failures leave as exceptions, so a returned text or project has passed its checks.
 */
#include "ProjectIntegration/PlanningSupport.hpp"

#include "ProjectIntegration/InfoPlistEditor.hpp"
#include "ProjectIntegration/LineDiff.hpp"
#include "ProjectIntegration/PlistOutline.hpp"
#include "ProjectIntegration/ProjectFileText.hpp"
#include "ProjectIntegration/SetupError.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"

#include <filesystem>

namespace qm::planning {

PlannedChange change(PlannedChange::Kind kind, std::string title, const std::string& path,
                     std::optional<std::string> before, std::string after, const std::string& sourceRoot,
                     std::optional<std::string> note, std::optional<std::string> label) {
    const std::string shown = label ? *label : SetupPlanner::relativePath(path, sourceRoot);
    // An absent earlier text is compared as empty, so a created file shows up as all additions.
    // The diff has to be made before both texts are moved into the result below.
    std::string diff = LineDiff::unifiedDiff(before.value_or(std::string()), after, shown);
    return PlannedChange{kind, std::move(title), path, std::move(before), std::move(after), std::move(diff),
                         std::move(note)};
}

LoadedProject loadProject(const AppTargetInfo& app) {
    const std::string path = (std::filesystem::path(app.projectFilePath) / "project.pbxproj").string();
    auto text = projectfile::readText(path, projectfile::Kind::project);
    if (!text)
        throw SetupError::projectFile("The project file couldn't be read.");
    std::optional<PBXProj> project;
    try {
        project = PBXProj::parse(*text);
    } catch (const PBXProjError& e) {
        throw SetupError::projectFile(e.what());
    }
    auto target = project->target(app.targetName);
    if (!target)
        throw SetupError::noApp();
    // Looked up before the return statement moves the project and the target away.
    auto configurations = project->buildConfigurations(*target);
    return LoadedProject{path, std::move(*text), std::move(*project), std::move(*target), std::move(configurations)};
}

std::string editableInfoPlist(const std::string& path) {
    auto text = projectfile::readText(path, projectfile::Kind::propertyList);
    // Both readers must accept the text: the outline supplies the positions that edits rely on,
    // and the parsed form is what setStrings reads back to check its result.
    if (!text || !PlistOutline::parse(*text) || !SetupPlanner::parsedPlist(*text))
        throw InfoPlistEditor::notPlainPlistError(path);
    return *text;
}

std::string setStrings(const std::string& path, std::string text,
                       const std::vector<std::pair<std::string, std::string>>& entries) {
    for (const auto& [key, value] : entries)
        text = InfoPlistEditor::setString(text, key, value);
    // One read after the last edit covers all entries, so a later edit that disturbed an earlier
    // key is noticed too. A key listed twice with different values fails, as one value can't equal
    // both.
    const auto read = SetupPlanner::parsedPlist(text);
    if (!read)
        throw InfoPlistEditor::notPlainPlistError(path);
    for (const auto& [key, value] : entries) {
        const auto found = read->find(key);
        if (found == read->end() || found->second.string() == nullptr || *found->second.string() != value)
            throw SetupError::projectFile("Quillmark couldn't set " + key + " in " +
                                          std::filesystem::path(path).filename().string() +
                                          ", because its value there isn't text. Change it in Xcode, then try again.");
    }
    return text;
}

// Editor, original and current text start out equal, so taking a change before any edit yields
// none.
ProjectChanges::ProjectChanges(const LoadedProject& loaded, std::string sourceRoot)
    : editor(loaded.text), path_(loaded.path), original_(loaded.text), current_(loaded.text),
      sourceRoot_(std::move(sourceRoot)) {}

std::optional<PlannedChange> ProjectChanges::take(PlannedChange::Kind kind, const std::string& title) {
    std::string now = editor.text();
    if (now == current_)
        return std::nullopt;
    // The last recorded text serves as the earlier side, so changes chain: if edits lead from A to
    // B to C with a take after each, the changes are A to B and B to C. They must therefore be
    // applied in that order.
    auto made = change(kind, title, path_, current_, now, sourceRoot_);
    current_ = std::move(now);
    return made;
}

// Edits made since the last call all land in this one change, so record after each group of edits
// that needs its own title.
void ProjectChanges::record(SetupPlan& plan, PlannedChange::Kind kind, const std::string& title) {
    if (auto made = take(kind, title))
        plan.changes.push_back(std::move(*made));
}

} // namespace qm::planning
