/*
 * Plans the addition of one Swift source file to the user's project. updaterFilePlan picks the
 * folder, stops early if the file is already there, and otherwise collects the template text and
 * any project-file edit in a SetupPlan. Only a source location that is a group needs
 * updaterFileText, which registers the file by editing the project text through the editor. Its
 * edit errors are turned into SetupError by updaterFilePlan.
 */
#include "ProjectIntegration/SetupPlanner.hpp"

#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/PlanningSupport.hpp"
#include "ProjectIntegration/ProjectFileText.hpp"
#include "ProjectIntegration/SetupError.hpp"
#include "ProjectIntegration/UpdaterFile.hpp"

namespace qm::SetupPlanner {

void updaterFileText(PBXProjEditor& editor, const PBXProj& project, const PBXProj::Target& target,
                     const std::string& groupID, std::string_view fileName) {
    const std::string name(fileName);
    // This ID ties the entries together: the group's children list it, and the build file names it
    // as its fileRef.
    const std::string reference = editor.newObjectID();
    // With sourceTree "<group>" the path is resolved against the group's own folder, so the bare
    // file name is enough.
    editor.insertObject({"\t\t" + reference + " /* " + name +
                         " */ = {isa = PBXFileReference; lastKnownFileType = sourcecode.swift; path = " +
                         PBXProjEditor::quote(name) + "; sourceTree = \"<group>\"; };"},
                        reference, "PBXFileReference");
    editor.appendToList(groupID, "children", reference + " /* " + name + " */");
    // Without a sources phase the file sits in its group uncompiled; the user adds it to the target in Xcode.
    const auto sources = project.buildPhaseID(target, "PBXSourcesBuildPhase");
    if (!sources)
        return;
    // A sources phase lists build files, not file references, so compiling the file takes this
    // second object with its own ID.
    const std::string buildFile = editor.newObjectID();
    editor.insertObject({"\t\t" + buildFile + " /* " + name +
                         " in Sources */ = {isa = PBXBuildFile; fileRef = " + reference + " /* " + name + " */; };"},
                        buildFile, "PBXBuildFile");
    editor.appendToList(*sources, "files", buildFile + " /* " + name + " in Sources */");
}

PlannedChange updaterFileChange(const std::string& path, const std::string& text, const AppTargetInfo& app) {
    return planning::change(PlannedChange::Kind::addUpdaterFile, "Add CheckForUpdates.swift", path, std::nullopt, text,
                            app.sourceRoot);
}

SetupPlan updaterFilePlan(const ProjectInspection& inspection, const UploadLocation& location) {
    if (!inspection.app)
        throw SetupError::noApp();
    const AppTargetInfo& app = *inspection.app;
    const auto loaded = planning::loadProject(app);
    const auto& source = inspection.sourceLocation;
    // Checked before the search for an existing file, because without a known folder there is no
    // path to look at.
    if (source.kind == SourceLocation::Kind::unknown)
        throw SetupError::projectFile(text::sentence(
            "Quillmark couldn't find {}'s source files. Add CheckForUpdates.swift in Xcode instead.", app.targetName));
    SetupPlan plan = SetupPlan::empty(location);
    planning::ProjectChanges project(loaded, app.sourceRoot);
    const std::string path = (std::filesystem::path(source.folder()) / UpdaterFile::fileName).string();
    // Returning before the project edit keeps a second run from registering the same file twice,
    // and leaves the user's own version alone.
    if (projectfile::exists(path))
        return plan;
    // For other kinds of location the editor gets no edit here, and only the new source file is
    // planned.
    if (source.kind == SourceLocation::Kind::group) {
        try {
            updaterFileText(project.editor, loaded.project, loaded.target, source.id, UpdaterFile::fileName);
        } catch (const PBXProjEditor::EditError& e) {
            throw SetupError::projectFile(e.what());
        }
    }
    // The project-file change is listed like every other, so nothing is written that the user wasn't shown.
    project.record(plan, PlannedChange::Kind::addUpdaterFile, "Add CheckForUpdates.swift to the project");
    const std::string text(UpdaterFile::templateFor(inspection.lifecycle));
    plan.files[path] = text;
    // The source file is new, so it is listed as created and has no original; the project file
    // below exists already and keeps its loaded text as the original.
    plan.createdFiles = {path};
    plan.updaterFilePath = path;
    plan.changes.push_back(updaterFileChange(path, text, app));
    if (project.changed()) {
        plan.files[loaded.path] = project.editor.text();
        plan.originals[loaded.path] = loaded.text;
    }
    return plan;
}

} // namespace qm::SetupPlanner
