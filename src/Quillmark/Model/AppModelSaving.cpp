#include "Quillmark/Model/AppModel.hpp"

#include "Persistence/FileStore.hpp"
#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Files/CopyBytes.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "Quillmark/Model/FeedDestination.hpp"
#include "Quillmark/Model/ProjectLocation.hpp"
#include "Quillmark/Model/UploadHost.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string_view>
#include <system_error>

namespace qm {

namespace {

constexpr std::string_view scratchPrefix = "Quillmark-icon-";

/// "Quillmark-icon-<UUID>" (with `extension` after it): the name of a scratch copy this app makes.
bool isScratchName(const std::string& name, std::string_view extension) {
    if (name.size() <= scratchPrefix.size() + extension.size() || name.compare(0, scratchPrefix.size(), scratchPrefix))
        return false;
    if (name.compare(name.size() - extension.size(), extension.size(), extension))
        return false;
    const auto id = name.substr(scratchPrefix.size(), name.size() - scratchPrefix.size() - extension.size());
    return Uuid::parse(id).has_value();
}

/// Counts a save as under way for as long as it lives, however the save ends; a model that went meanwhile (and its
/// count with it) is left alone.
class SaveUnderWay final {
public:
    SaveUnderWay(int& count, std::weak_ptr<AppModel*> alive) : count_(count), alive_(std::move(alive)) { ++count_; }
    ~SaveUnderWay() {
        if (!alive_.expired())
            --count_;
    }
    SaveUnderWay(const SaveUnderWay&) = delete;
    SaveUnderWay& operator=(const SaveUnderWay&) = delete;

private:
    int& count_;
    std::weak_ptr<AppModel*> alive_;
};

bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

/// Where a feed at `location` goes: its address and, with a host, its place on the host (FeedDestination.hpp). A new
/// login, key or `automatic` flag leaves the place as it was.
std::set<std::string> feedPlace(const Project& project, const std::optional<UploadLocation>& location) {
    std::vector<Url> feeds;
    if (location)
        feeds.push_back(location->feedURL);
    return destinationKeys(feeds, UploadHost::of(project), project.uploadLocation());
}

/// `stored` with the fields `edited` changed from `base`, the record its caller copied: a save never puts back what
/// another save stored since. Compared as stored, key by key.
Project withOwnChanges(const Project& stored, const Project& base, const Project& edited) {
    const json::Json before = json::Codec<Project>::encode(base);
    const json::Json now = json::Codec<Project>::encode(stored);
    if (now == before)
        return edited;
    const json::Json after = json::Codec<Project>::encode(edited);
    json::Json merged = now;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key()))
            merged.erase(it.key());
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()) || before.at(it.key()) != it.value())
            merged[it.key()] = it.value();
    return json::Codec<Project>::decode(merged);
}

/// Writes `edited` over the stored record as `withOwnChanges` merges it; gives the record written and its place in
/// the order of writes, or none for a project the store removed.
std::optional<std::pair<Project, std::uint64_t>> writeOwnChanges(FileStore& store, AppModel::SaveWrites& writes,
                                                                 const std::optional<Project>& base, Project edited) {
    const std::lock_guard lock(writes.lock);
    std::optional<Project> stored;
    try {
        stored = store.loadProject(edited.id);
    } catch (const std::exception&) {
        // An unreadable stored copy counts as none.
    }
    if (stored && base)
        edited = withOwnChanges(*stored, *base, edited);
    if (!edited.pinned && stored && stored->pinned)
        edited.pinned = stored->pinned;
    store.saveProject(edited);
    if (store.isRemoved(edited.id))
        return std::nullopt;
    return std::pair(std::move(edited), ++writes.written);
}

} // namespace

/// Forgets the ended uploads and the checks whose files now go to another place: what they found, or a check still
/// going on will find, is about the old one; a dropped check's answer is ignored when it comes. Uploads still going
/// on, and everything still about the same place, stay.
void AppModel::forgetResultsOfAnotherPlace(const Project& before, const Project& after) {
    std::set<Uuid> moved;
    if (destinationKeys(before) != destinationKeys(after))
        moved.insert(after.id);
    // Releases of one feed go to one place: asked once per feed, however long the history.
    std::map<std::optional<std::string>, bool> feedMoved;
    for (const Release& release : history(after.id).releases) {
        const auto [feed, first] = feedMoved.try_emplace(release.separateFeedURL, false);
        if (first)
            feed->second = feedPlace(before, AppModel::uploadLocation(release, before)) !=
                           feedPlace(after, AppModel::uploadLocation(release, after));
        if (feed->second)
            moved.insert(release.id);
    }
    if (moved.empty())
        return;
    // set() tells the screens only when something went.
    auto checks = uploadChecks.get();
    std::erase_if(checks, [&](const auto& entry) { return moved.contains(entry.first); });
    uploadChecks = std::move(checks);
    std::erase_if(checkRuns_, [&](const auto& entry) { return moved.contains(entry.first); });
    auto uploads = hostUploads.get();
    std::erase_if(uploads, [&](const auto& entry) {
        return moved.contains(entry.first) && !entry.second.isRunning() && !entry.second.queued;
    });
    hostUploads = std::move(uploads);
}

std::filesystem::path AppModel::iconFolder(const Uuid& projectID) const {
    return env.store->projectFolder(projectID) / "Icon";
}

Task<void> AppModel::saveProject(Project project, std::optional<Project> base) {
    const auto alive = weakSelf();
    const Uuid id = project.id;
    // A project removed in this run stays removed: the store ignores its saves, and it isn't listed again.
    if (removedProjects_.contains(id))
        co_return;
    if (!base)
        base = this->project(id);
    const SaveUnderWay underWay(saves_[id].underWay, alive);
    auto store = env.store;
    // Named before co_await: g++ 12 destroys a lambda temporary in an awaited expression twice.
    auto write = [store, writes = saveWrites_, base, project = std::move(project)]() mutable {
        return writeOwnChanges(*store, *writes, base, std::move(project));
    };
    auto written = co_await background(std::move(write));
    if (alive.expired())
        throw CancellationError();
    ++saves_[id].landed;
    if (!written || removedProjects_.contains(id))
        co_return;
    Project saved = std::move(written->first);
    std::uint64_t order = written->second;

    if (const auto kept = keepIconCopy(saved)) {
        Project withIcon = saved;
        withIcon.appIconPath = kept->string();
        auto writeAgain = [store, writes = saveWrites_, saved, withIcon = std::move(withIcon)]() mutable {
            return writeOwnChanges(*store, *writes, saved, std::move(withIcon));
        };
        auto again = co_await background(std::move(writeAgain));
        if (alive.expired())
            throw CancellationError();
        ++saves_[id].landed;
        if (!again || removedProjects_.contains(id))
            co_return;
        saved = std::move(again->first);
        order = again->second;
    }

    // Writes may come back out of order: the list keeps the newest record written.
    if (order < saves_[id].newest)
        co_return;
    saves_[id].newest = order;
    const std::optional<Project> before = this->project(saved.id);
    projects.mutate([&saved](std::vector<Project>& list) {
        const auto found = std::find_if(list.begin(), list.end(), [&](const Project& p) { return p.id == saved.id; });
        if (found == list.end())
            list.push_back(saved);
        else
            *found = saved;
    });
    if (before)
        forgetResultsOfAnotherPlace(*before, saved);
}

Task<void> AppModel::saveProjectShowingErrors(Project project) {
    try {
        co_await saveProject(std::move(project));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        presentError(error);
    }
}

void AppModel::saveProjectWithoutWaiting(Project project, std::optional<Project> base) {
    if (!base)
        base = this->project(project.id);
    startTask([](AppModel* model, Project project, std::optional<Project> base,
                 std::weak_ptr<AppModel*> alive) -> Task<void> {
        try {
            co_await model->saveProject(std::move(project), std::move(base));
        } catch (...) {
            if (!alive.expired())
                model->presentError(std::current_exception());
        }
    }(this, std::move(project), std::move(base), weakSelf()));
}

std::optional<std::filesystem::path> AppModel::keepIconCopy(const Project& project) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!project.appIconPath || project.appIconPath->empty())
        return std::nullopt;
    const fs::path source(*project.appIconPath);
    if (!fs::exists(source, error))
        return std::nullopt;

    const fs::path folder = iconFolder(project.id);
    if (isPathInside(source.string(), folder))
        return std::nullopt;
    fs::create_directories(folder, error);

    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(env.clock->now().time_since_epoch());
    const std::string extension = source.has_extension() ? source.extension().string().substr(1) : "icns";
    const std::string name = "AppIcon-" + std::to_string(millis.count()) + "." + extension;
    const fs::path copy = folder / name;
    fs::remove(copy, error);
    if (files::copyFile(source, copy))
        return std::nullopt;

    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (entry->path().filename() != name) {
            std::error_code ignored;
            fs::remove_all(entry->path(), ignored);
        }

    // The scratch copy this app made of the icon goes: a built app's icon copied into its own
    // "Quillmark-icon-<UUID>" folder, or the compiler's "Quillmark-icon-<UUID>.icns", both directly in the icons
    // cache folder. Nothing else is ever removed from there.
    const fs::path icons = env.iconsFolder();
    const fs::path scratchFolder = source.parent_path();
    std::error_code ignored;
    if (isScratchName(scratchFolder.filename().string(), "") && sameFolder(scratchFolder.parent_path(), icons) &&
        fs::is_directory(fs::symlink_status(scratchFolder, ignored)))
        fs::remove_all(scratchFolder, ignored);
    else if (isScratchName(source.filename().string(), ".icns") && sameFolder(scratchFolder, icons) &&
             fs::is_regular_file(fs::symlink_status(source, ignored)))
        fs::remove(source, ignored);
    return copy;
}

} // namespace qm
