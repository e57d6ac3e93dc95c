/*
 * Works out the edits that give one build configuration its own feed and returns them as a plan.
 * The feed goes into the build setting that already supplies the address, or into SPARKLE_FEED_URL
 * once Info.plist has been switched to read it. Both routes end in the same project edit, and the
 * project's change is taken only after every setting is in place.
 */
#include "ProjectIntegration/TrackFeedPlanner.hpp"

#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/PlanningSupport.hpp"
#include "ProjectIntegration/ProjectFileText.hpp"
#include "ProjectIntegration/SetupError.hpp"

namespace qm::TrackFeedPlanner {

std::optional<SetupPlan> plan(const ProjectInspection& inspection, const std::string& configuration, const Url& feed) {
    if (!inspection.app)
        throw SetupError::noApp();
    const AppTargetInfo& app = *inspection.app;
    const auto loaded = planning::loadProject(app);
    const PBXProj::BuildConfiguration* chosen = nullptr;
    for (const auto& candidate : loaded.configurations) {
        if (candidate.name == configuration) {
            chosen = &candidate;
            break;
        }
    }
    if (chosen == nullptr)
        throw SetupError::projectFile(text::sentence("{} has no {} configuration.", app.targetName, configuration));

    // Both folders are the feed address without its last component: a feed ending in
    // beta/appcast.xml gives a folder ending in beta/.
    SetupPlan plan =
        SetupPlan::empty(UploadLocation{UploadLocation::withTrailingSlash(feed.deletingLastPathComponent()), feed,
                                        UploadLocation::withTrailingSlash(feed.deletingLastPathComponent())});
    plan.originals[loaded.path] = loaded.text;
    planning::ProjectChanges project(loaded, app.sourceRoot);
    const auto& sparkle = inspection.sparkle;
    try {
        std::string setting(feedSetting);
        if (sparkle.feedLocation.kind == SettingLocation::Kind::buildSetting) {
            setting = sparkle.feedLocation.name;
        } else {
            const auto read = app.infoPlistPath
                                  ? projectfile::readText(*app.infoPlistPath, projectfile::Kind::propertyList)
                                  : std::nullopt;
            if (!read)
                throw SetupError::projectFile(text::sentence("{}'s Info.plist couldn't be read.", app.targetName));
            const std::string edited =
                planning::setStrings(*app.infoPlistPath, *read, {{"SUFeedURL", "$(SPARKLE_FEED_URL)"}});
            // Equal text means Info.plist already refers to the setting, so it stays out of the
            // plan.
            if (edited != *read) {
                plan.originals[*app.infoPlistPath] = *read;
                plan.files[*app.infoPlistPath] = edited;
                plan.changes.push_back(planning::change(PlannedChange::Kind::editInfoPlist,
                                                        "Read the update address from a build setting",
                                                        *app.infoPlistPath, *read, edited, app.sourceRoot));
            }
            // Info.plist no longer holds the address itself, so the other configurations would
            // lose it. Each gets the old address as its own setting: when Beta moves to a new
            // feed, Debug and Release keep theirs.
            if (sparkle.feedURL)
                for (const auto& other : loaded.configurations)
                    if (other.id != chosen->id)
                        project.editor.setBuildSetting(other.id, std::string(feedSetting),
                                                       PBXValue::string(*sparkle.feedURL));
        }
        project.editor.setBuildSetting(chosen->id, setting, PBXValue::string(feed.text()));
    } catch (const PBXProjEditor::EditError& e) {
        throw SetupError::projectFile(e.what());
    }
    if (auto change = project.take(PlannedChange::Kind::updateSettings,
                                   text::sentence("Point the {} configuration at its own feed", configuration))) {
        plan.files[loaded.path] = project.editor.text();
        // The project's change goes to the front, before an Info.plist change that was added
        // earlier.
        plan.changes.insert(plan.changes.begin(), std::move(*change));
    } else {
        // The project text didn't change, so its original goes too; otherwise the plan would list
        // an original with no new text beside it.
        plan.originals.erase(loaded.path);
    }
    if (plan.changes.empty())
        return std::nullopt;
    return plan;
}

} // namespace qm::TrackFeedPlanner
