#include "Quillmark/Model/AppModel.hpp"

#include "Platform/Bookmarks/Bookmark.hpp"
#include "ProjectIntegration/InspectionError.hpp"
#include "ProjectIntegration/ProjectInspector.hpp"

#include <exception>

namespace qm {

Task<void> AppModel::locateProject(Uuid projectID, std::filesystem::path chosen) {
    auto copy = project(projectID);
    if (!copy)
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
    const AppTargetInfo* match = nullptr;
    for (const auto& target : targets)
        if (target.bundleIdentifier == copy->bundleIdentifier) {
            match = &target;
            break;
        }
    if (!match)
        throw ReleaseLock("That project doesn't build " + copy->bundleIdentifier + ". Choose " + copy->name +
                          "'s own project.");

    copy->containerPath = chosen.string();
    copy->containerKind = chosen.extension() == ".xcworkspace" ? ContainerKind::workspace : ContainerKind::project;
    copy->projectFilePath = match->projectFilePath;
    const auto bookmark = Bookmark::make(chosen);
    copy->bookmark = bookmark ? std::optional<Bytes>(bookmark->data()) : std::nullopt;
    co_await saveProjectShowingErrors(*copy);
    attention.mutate([&](auto& all) {
        auto it = all.find(projectID);
        if (it != all.end() && it->second.kind == Problem::Kind::projectMissing)
            all.erase(it);
    });
    refreshSparkleVersion(projectID);
    co_await refreshIcon(projectID);
}

} // namespace qm
