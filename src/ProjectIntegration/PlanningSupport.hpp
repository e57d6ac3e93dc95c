#pragma once

#include "ProjectIntegration/AppTargetInfo.hpp"
#include "ProjectIntegration/PBXProj.hpp"
#include "ProjectIntegration/PBXProjEditor.hpp"
#include "ProjectIntegration/PlannedChange.hpp"
#include "ProjectIntegration/SetupPlan.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Pieces every planner shares: loading the app's project file, making changes with their diffs, and recording
// project-file changes as the editor goes.
namespace qm::planning {

/// A change of one file with its diff, labelled with the path relative to the source root (or `label`).
PlannedChange change(PlannedChange::Kind kind, std::string title, const std::string& path,
                     std::optional<std::string> before, std::string after, const std::string& sourceRoot,
                     std::optional<std::string> note = std::nullopt, std::optional<std::string> label = std::nullopt);

/// The app's project file, read and parsed, with its app target.
struct LoadedProject {
    std::string path; ///< …/project.pbxproj
    std::string text;
    PBXProj project;
    PBXProj::Target target;
    std::vector<PBXProj::BuildConfiguration> configurations; ///< the target's, in list order
};

/// Throws SetupError: "The project file couldn't be read." for unreadable or non-UTF-8 text, the reader's
/// sentence for a file that doesn't parse, noApp when no target has the app's name.
LoadedProject loadProject(const AppTargetInfo& app);

/// The text of an existing Info.plist that can be edited as XML text; throws the refusal naming the file for a
/// binary, UTF-16 or otherwise unreadable one.
std::string editableInfoPlist(const std::string& path);
/// Sets string keys and proves, by reading the result back, that every one took; throws SetupError naming the
/// file when one did not (its value is not text, or the text is no XML property list).
std::string setStrings(const std::string& path, std::string text,
                       const std::vector<std::pair<std::string, std::string>>& entries);

/// One editor over the project text; each record() adds a change when the text moved since the last one.
class ProjectChanges {
public:
    ProjectChanges(const LoadedProject& loaded, std::string sourceRoot);

    PBXProjEditor editor;

    /// Appends a project-file change when the editor's text differs from the last recorded text.
    void record(SetupPlan& plan, PlannedChange::Kind kind, const std::string& title);
    /// The same, returning the change instead of appending it.
    std::optional<PlannedChange> take(PlannedChange::Kind kind, const std::string& title);
    const std::string& original() const { return original_; }
    bool changed() const { return editor.text() != original_; }

private:
    std::string path_;
    std::string original_;
    std::string current_;
    std::string sourceRoot_;
};

} // namespace qm::planning
