/*
 * Keeps the model's list of apps: adds one, finds one by container path or bundle identifier,
 * reads its schemes again, and removes it with what the model holds for it. While an app is being
 * connected, a hold reserves its bundle identifier, so the search for another connection also sees
 * apps that aren't in the list yet. Scheme reading and trashing run in the background, and removal
 * marks the id as removed before its first wait, so a history that arrives later isn't kept.
 */
#include "Quillmark/Model/AppModel.hpp"

#include "ProjectIntegration/ProjectInspector.hpp"
#include "Quillmark/Model/ProjectLocation.hpp"

#include <exception>
#include <system_error>

namespace qm {

std::optional<std::string> AppModel::defaultDeveloperDir() const {
    return env.defaults->find<std::string>("QMDeveloperDir");
}

ProjectInspector AppModel::inspector(const Uuid& projectID, const std::optional<std::string>& developerDir) const {
    // Shared: the inspector runs on workers that may outlive the model.
    return ProjectInspector(env.runner, developerDir, (env.derivedDataRoot / projectID.text()).string(), env.tools,
                            DiagnosticLog("inspect"));
}

void AppModel::addProject(Project given, FeedHistory history) {
    // An id the model already has keeps the project held here, and the given one is dropped: the
    // caller's copy may be older than the model's.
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
    // Set after the list holds the app, so the selection doesn't name an id that can't be found.
    selectedProjectID = chosen.id;
    if (!hasCachedIcon(chosen))
        startTask(refreshIcon(chosen.id));
}

// The app's own id is passed over in both searches, so connecting the same app again isn't taken
// for a clash. The second search covers an app whose connection is under way and which the list
// doesn't show yet.
std::optional<Uuid> AppModel::otherConnection(const std::string& bundleIdentifier, const Uuid& projectID) const {
    for (const auto& each : projects.get())
        if (each.bundleIdentifier == bundleIdentifier && each.id != projectID)
            return each.id;
    if (const auto storing = connecting_.find(bundleIdentifier);
        storing != connecting_.end() && storing->second != projectID)
        return storing->second;
    return std::nullopt;
}

// The reservation lasts as long as the returned pointer or a copy of it. The pointer is void
// because callers only need to keep it, never to use it.
std::shared_ptr<void> AppModel::holdConnection(const std::string& bundleIdentifier, const Uuid& projectID) {
    class Hold final {
    public:
        Hold(AppModel& model, std::string bundleIdentifier, Uuid projectID)
            : model_(model), alive_(model.weakSelf()), bundleIdentifier_(std::move(bundleIdentifier)),
              projectID_(projectID) {
            // emplace leaves an entry that is already there: if app A holds an identifier, a hold
            // for app B changes nothing, and B's destructor then finds A's id and leaves the entry
            // alone.
            model_.connecting_.emplace(bundleIdentifier_, projectID_);
        }
        ~Hold() {
            // The hold may outlive the model, and model_ is a plain reference: it may be touched
            // only while the weak pointer is still good.
            if (alive_.expired())
                return;
            if (const auto held = model_.connecting_.find(bundleIdentifier_);
                held != model_.connecting_.end() && held->second == projectID_)
                model_.connecting_.erase(held);
        }
        // A copy would release the identifier when it went, while the first hold still counted on
        // it.
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        AppModel& model_;
        std::weak_ptr<AppModel*> alive_;
        std::string bundleIdentifier_;
        Uuid projectID_;
    };
    return std::make_shared<Hold>(*this, bundleIdentifier, projectID);
}

std::optional<Project> AppModel::connectedProject(const std::filesystem::path& url) const {
    // Both sides are brought to the same standard form, so two spellings of one path can match.
    const auto wanted = standardizedContainerPath(url);
    for (const auto& each : projects.get())
        if (standardizedContainerPath(each.containerPath) == wanted)
            return each;
    return std::nullopt;
}

// Empty means the schemes couldn't be read; only a cancellation reaches the caller as an
// exception. The project's own developer folder goes before the default one.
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
    // An app with an unfinished job or a running upload stays, without a message: both still work
    // with its data.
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
        // A failure here is only logged, and the app still leaves the model below.
        log.error("couldn't move " + removed.name + "'s data to the Trash: " + error.what());
    }
    projects.mutate([&](auto& all) { std::erase_if(all, [&](const Project& each) { return each.id == removed.id; }); });
    forgetUnusedSecrets(removed);
    histories.mutate([&](auto& all) { all.erase(removed.id); });
    // Wakes whoever waits in historyRead, who would otherwise wait forever. The project has left
    // the list by now, so a waiting startRelease finds none and ends.
    markHistoryRead(removed.id);
    screens.mutate([&](auto& all) { all.erase(removed.id); });
    attention.mutate([&](auto& all) { all.erase(removed.id); });
    if (selectedProjectID.get() == removed.id) {
        const auto remaining = projects.get();
        selectedProjectID = remaining.empty() ? std::optional<Uuid>() : std::optional<Uuid>(remaining.front().id);
    }
}

} // namespace qm
