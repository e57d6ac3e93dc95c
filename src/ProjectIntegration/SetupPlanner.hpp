#pragma once

#include "Platform/Plist/PlistValue.hpp"
#include "ProjectIntegration/PBXProj.hpp"
#include "ProjectIntegration/PBXProjEditor.hpp"
#include "ProjectIntegration/PlannedChange.hpp"
#include "ProjectIntegration/ProjectInspection.hpp"
#include "ProjectIntegration/SetupPlan.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// Plans the edits that set the update framework up in a user's project. Nothing here writes a file: every
/// planner returns whole new texts in a SetupPlan, and only the ProjectWriter writes.
namespace SetupPlanner {

/// Written wherever the public key goes in a plan made for review before the key exists.
inline constexpr std::string_view placeholderKey = "NEW-KEY-MADE-WHEN-YOU-CLICK-SET-UP";

/// The text of a new, empty XML property list, as Xcode writes one (also the start of a new entitlements file).
inline constexpr std::string_view emptyInfoPlist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "</dict>\n"
    "</plist>\n";

/// The location of a plan that belongs to no upload location (sandbox fixes, version writes): the root folder
/// of the local machine over HTTPS.
UploadLocation placeholderLocation();

/// The diff label of a file: its path below the folder when it lies inside it (both standardized), else its
/// whole standardized path.
std::string relativePath(const std::filesystem::path& file, const std::filesystem::path& folder);

// --- The full setup -----------------------------------------------------------------------------------------

/// Every edit that sets the update framework up in the inspected project, for review. Without a key the plan
/// writes placeholderKey where the public key goes. Throws SetupError; nothing is written.
SetupPlan plan(const ProjectInspection& inspection, const UploadLocation& location,
               const std::optional<std::string>& publicKey = std::nullopt);

/// Whether the project still uses a Sparkle older than the minimum once the plan is written: the plan raises a
/// package's requirement, but an embedded framework (or a package the project file doesn't reference) stays as it
/// is, so the app can't be called ready.
bool leavesSparkleOutdated(const ProjectInspection& inspection, const SetupPlan& plan);

/// Adds the Sparkle package reference to the root object, then its product to the target.
void sparklePackageText(PBXProjEditor& editor, const PBXProj& project, const std::string& rootObjectID,
                        const PBXProj::Target& target);
/// Adds the package's product dependency to the target, and a build file when it has a frameworks phase.
void sparkleProductText(PBXProjEditor& editor, const PBXProj& project, const PBXProj::Target& target,
                        const std::string& packageID, const std::string& packageComment);
/// Links the project's Sparkle package reference to the target; nothing when the project has none.
void sparkleLinkText(PBXProjEditor& editor, const PBXProj& project, const PBXProj::Target& target);

// --- The sandbox settings -------------------------------------------------------------------------------------

/// A build setting the sandbox part asks to be set in the app target's configurations.
struct SandboxSetting {
    std::string key;
    std::string value; ///< a path relative to the app's source root
    PlannedChange::Kind kind = PlannedChange::Kind::updateSettings;
    std::string title;
    bool operator==(const SandboxSetting&) const = default;
};

struct SandboxEdits {
    std::vector<PlannedChange> changes;
    std::vector<SetupStep> steps;
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> originals;
    std::vector<std::string> createdFiles;
    std::vector<SandboxSetting> settings;
    bool operator==(const SandboxEdits&) const = default;
};

/// The Info.plist and entitlements edits a sandboxed app lacks, and the build settings still to set. `planned`
/// holds texts already planned by the caller. Throws SetupError.
SandboxEdits sandboxChanges(const ProjectInspection& inspection, const AppTargetInfo& app,
                            const std::map<std::string, std::string>& planned);
/// Sets the setting in each configuration; an entitlements setting the configuration (or the project's
/// configuration of that name) already has is never overwritten. Throws PBXProjEditor::EditError.
void applySandboxSetting(const SandboxSetting& setting, PBXProjEditor& editor, const PBXProj& project,
                         const std::vector<PBXProj::BuildConfiguration>& configurations);
/// A plan of only the sandbox edits. Throws SetupError.
SetupPlan sandboxPlan(const ProjectInspection& inspection);
/// The top-level dictionary of an XML or binary property list, or none.
std::optional<PlistDict> parsedPlist(std::string_view text);

// --- The updater file -----------------------------------------------------------------------------------------

/// Adds a file reference to the group and, when the target has a sources phase, a build file to that phase.
void updaterFileText(PBXProjEditor& editor, const PBXProj& project, const PBXProj::Target& target,
                     const std::string& groupID, std::string_view fileName);
PlannedChange updaterFileChange(const std::string& path, const std::string& text, const AppTargetInfo& app);
/// A plan that adds only the updater file (and registers it in the project file when it goes in a group).
/// Throws SetupError; an updater file already there gives an empty plan.
SetupPlan updaterFilePlan(const ProjectInspection& inspection, const UploadLocation& location);

} // namespace SetupPlanner
} // namespace qm
