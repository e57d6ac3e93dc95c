#include "Quillmark/Model/AppModel.hpp"

#include "ProjectIntegration/ProjectInspector.hpp"

#include <exception>
#include <system_error>

namespace qm {
namespace {

/// The path with dot and dot-dot folded and links resolved, compared as it is written (letter case counts).
std::string standardizedPath(const std::filesystem::path& path) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    if (error)
        absolute = path;
    auto resolved = std::filesystem::weakly_canonical(absolute, error);
    if (error)
        resolved = absolute.lexically_normal();
    auto text = resolved.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

std::optional<std::string> AppModel::defaultDeveloperDir() const {
    return env.defaults->find<std::string>("QMDeveloperDir");
}

ProjectInspector AppModel::inspector(const Uuid& projectID, const std::optional<std::string>& developerDir) const {
    // Shared: the inspector runs on workers that may outlive the model.
    return ProjectInspector(env.runner, developerDir, (env.derivedDataRoot / projectID.text()).string(), env.tools,
                            DiagnosticLog("inspect"));
}

void AppModel::addProject(Project given, FeedHistory history) {
    const auto held = project(given.id);
    const Project chosen = held ? *held : std::move(given);
    projects.mutate([&](auto& all) {
        for (auto& each : all)
            if (each.id == chosen.id) {
                each = chosen;
                return;
            }
        all.push_back(chosen);
    });
    // An app connected again while load() still reads its history gets the stored one from that read.
    if (isHistoryRead(chosen.id))
        keepHistory(chosen.id, std::move(history));
    selectedProjectID = chosen.id;
    if (!hasCachedIcon(chosen))
        startTask(refreshIcon(chosen.id));
}

std::optional<Project> AppModel::connectedProject(const std::filesystem::path& url) const {
    const auto wanted = standardizedPath(url);
    for (const auto& each : projects.get())
        if (standardizedPath(each.containerPath) == wanted)
            return each;
    return std::nullopt;
}

Task<std::optional<SchemeChoices>> AppModel::reinspectProject(Project project) {
    const auto developerDir = project.developerDir ? project.developerDir : defaultDeveloperDir();
    const auto reader = inspector(project.id, developerDir);
    try {
        // The read holds the runner: a model that goes while the read runs must not take the runner with it.
        auto readChoices = [reader, runner = env.runner, project](std::stop_token stop) {
            return reader.schemeChoices(project.containerPath, project.projectFilePath, project.bundleIdentifier, stop);
        };
        co_return co_await background(std::move(readChoices));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

Task<void> AppModel::removeProject(Project removed) {
    if (latestActiveJob(removed.id) || isUploading(removed.id))
        co_return;
    // From here on a save still under way, or one that comes late, stores nothing for it.
    removedProjects_.insert(removed.id);
    try {
        auto trash = [store = env.store, id = removed.id] { store->trashProject(id); };
        co_await background(std::move(trash));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        log.error("couldn't move " + removed.name + "'s data to the Trash: " + error.what());
    }
    projects.mutate([&](auto& all) { std::erase_if(all, [&](const Project& each) { return each.id == removed.id; }); });
    forgetUnusedSecrets(removed);
    histories.mutate([&](auto& all) { all.erase(removed.id); });
    markHistoryRead(removed.id);
    screens.mutate([&](auto& all) { all.erase(removed.id); });
    attention.mutate([&](auto& all) { all.erase(removed.id); });
    if (selectedProjectID.get() == removed.id) {
        const auto remaining = projects.get();
        selectedProjectID = remaining.empty() ? std::optional<Uuid>() : std::optional<Uuid>(remaining.front().id);
    }
}

} // namespace qm
