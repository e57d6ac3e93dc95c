/*
 * Moves a listed project's record to a new place on disk. The targets at the chosen path are read
 * in the background, and one has to carry the project's bundle identifier before anything in the
 * record changes. The lock check and that match end in a thrown ReleaseLock, so a refused choice
 * leaves the stored project as it was.
 */
#include "Quillmark/Model/AppModel.hpp"

#include "Platform/Bookmarks/Bookmark.hpp"
#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/InspectionError.hpp"
#include "ProjectIntegration/ProjectInspector.hpp"

#include <exception>

namespace qm {

Task<void> AppModel::locateProject(Uuid projectID, std::filesystem::path chosen) {
    const auto start = project(projectID);
    if (!start)
        co_return;
    if (auto lock = releaseLock(projectID))
        throw *lock;
    const auto reader = inspector(projectID, defaultDeveloperDir());
    std::vector<AppTargetInfo> targets;
    try {
        auto readTargets = [reader, runner = env.runner, chosen](std::stop_token stop) {
            return reader.appTargets(chosen, stop);
        };
        targets = co_await background(std::move(readTargets));
    } catch (const InspectionError& error) {
        throw ReleaseLock(std::string("Quillmark couldn't read that project: ") + error.what());
    }
    // The app may have been removed or changed while its project was read: the new place goes into the current
    // copy, or nowhere.
    auto current = project(projectID);
    if (!current)
        co_return;
    // Points into targets, which has to stay unchanged for as long as match is used. With two
    // targets of the same identifier, the first one wins.
    const AppTargetInfo* match = nullptr;
    for (const auto& target : targets)
        if (target.bundleIdentifier == current->bundleIdentifier) {
            match = &target;
            break;
        }
    if (!match)
        throw ReleaseLock(text::sentence("That project doesn't build {}. Choose {}'s own project.",
                                         current->bundleIdentifier, current->name));

    current->containerPath = chosen.string();
    current->containerKind = chosen.extension() == ".xcworkspace" ? ContainerKind::workspace : ContainerKind::project;
    current->projectFilePath = match->projectFilePath;
    const auto bookmark = Bookmark::make(chosen);
    // A bookmark that can't be made clears the old one, which would otherwise still lead to the
    // former place.
    current->bookmark = bookmark ? std::optional<Bytes>(bookmark->data()) : std::nullopt;
    co_await saveProjectShowingErrors(*current);
    // Problems of another kind stay listed, since a new location says nothing about them.
    attention.mutate([&](auto& all) {
        auto it = all.find(projectID);
        if (it != all.end() && it->second.kind == Problem::Kind::projectMissing)
            all.erase(it);
    });
    refreshSparkleVersion(projectID);
    co_await refreshIcon(projectID);
}

} // namespace qm
