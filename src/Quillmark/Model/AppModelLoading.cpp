#include "Quillmark/Model/AppModel.hpp"

#include "Platform/Bookmarks/Bookmark.hpp"
#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Quillmark/Model/ErrorAlert.hpp"
#include "Quillmark/Model/ProjectOrdering.hpp"
#include "Quillmark/Model/UploadHost.hpp"

#include <algorithm>
#include <set>

namespace qm {

namespace {

/// The result of reading the store, off the main thread.
struct StoreRead {
    std::vector<Project> projects;
    std::vector<std::pair<Uuid, FeedHistory>> histories;
    std::map<Uuid, std::string> unreadableHistories; ///< by project id: why its history couldn't be read
    std::vector<ReleaseJob> jobs;
    std::optional<std::string> failure; ///< why reading stopped
};

bool existsAt(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

/// Whether `path` is `folder` or lies below it, compared on whole components.
bool startsWithFolder(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0)
        return false;
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

/// The card of an app whose history couldn't be read; the other apps load as usual. Trying again reads it again
/// (a file put back, a disk mounted again).
Problem unreadableHistoryProblem(const Project& project, const std::string& reason) {
    Problem problem;
    problem.kind = Problem::Kind::historyUnreadable;
    problem.severity = Problem::Severity::error;
    problem.title = text::sentence("{}'s release history couldn't be read", project.name);
    problem.message = reason;
    problem.mainAction = Problem::Action::tryAgain;
    problem.details = reason;
    return problem;
}

} // namespace

bool AppModel::followMovedProject(Project& project, const DiagnosticLog& log) {
    namespace fs = std::filesystem;
    if (existsAt(project.containerPath) || !project.bookmark)
        return false;
    const auto bookmark = Bookmark::fromData(*project.bookmark);
    if (!bookmark)
        return false;
    const auto resolved = bookmark->resolve();
    if (!resolved || !existsAt(resolved->path))
        return false;
    // A bookmark of a deleted folder can lead to whatever now holds its inode: only another Xcode container of the
    // same kind counts as the project found again.
    std::error_code error;
    if (resolved->path.extension() != fs::path(project.containerPath).extension() ||
        !fs::is_directory(resolved->path, error))
        return false;

    const std::string oldParent = fs::path(project.containerPath).parent_path().string();
    const std::string newParent = resolved->path.parent_path().string();
    project.containerPath = resolved->path.string();
    // Whole components only: a folder "App" is never the start of "AppKit".
    if (startsWithFolder(project.projectFilePath, oldParent))
        project.projectFilePath = newParent + project.projectFilePath.substr(oldParent.size());
    if (resolved->isStale) {
        const auto fresh = Bookmark::make(resolved->path);
        project.bookmark = fresh ? std::optional<Bytes>(fresh->data()) : std::nullopt;
    }
    log.notice(project.name + " moved to " + project.containerPath);
    return true;
}

Task<void> AppModel::load() {
    const auto alive = weakSelf();
    auto store = env.store;
    auto engine = env.engine;
    const DiagnosticLog appLog = log;
    const auto savedOrder =
        env.defaults->find<std::vector<std::string>>(sidebarOrderKey).value_or(std::vector<std::string>{});

    // Steps 1 and 2: the projects, each followed to where it moved.
    auto readProjects = [store, appLog, savedOrder]() {
        StoreRead read;
        try {
            read.projects = store->loadProjects();
        } catch (const std::exception& error) {
            read.failure = userFacingMessage(error);
            return read;
        }
        for (Project& project : read.projects)
            if (followMovedProject(project, appLog)) {
                try {
                    store->saveProject(project);
                } catch (const std::exception&) {
                    // The model carries the new place all the same.
                }
            }
        read.projects = orderedBySidebar(std::move(read.projects), savedOrder);
        return read;
    };
    StoreRead read = co_await background(std::move(readProjects));
    if (alive.expired())
        throw CancellationError();

    if (!read.failure) {
        projects = read.projects;
        // Step 4: versions now, icons in tasks of their own.
        for (const Project& project : read.projects) {
            refreshSparkleVersion(project.id);
            if (const auto current = this->project(project.id); current && !hasCachedIcon(*current))
                startTask(refreshIcon(project.id));
        }

        // Steps 5 and 6: the history of the app the window opens on (the first), then the jobs; the other apps'
        // histories are read once the window shows (readUnreadHistories). One unreadable history stops only that app.
        unreadHistories.mutate([&](std::set<Uuid>& unread) {
            for (const Project& project : read.projects)
                unread.insert(project.id);
        });
        auto readRest = [store, engine, read = std::move(read)]() mutable {
            std::vector<Uuid> ids;
            if (!read.projects.empty())
                ids.push_back(read.projects.front().id);
            for (auto& each : store->loadHistories(ids)) {
                if (each.history) {
                    read.histories.emplace_back(each.projectID, std::move(*each.history));
                    continue;
                }
                read.unreadableHistories[each.projectID] = userFacingMessage(each.failure);
            }
            try {
                read.jobs = engine->recoverJobs();
            } catch (const std::exception& error) {
                read.failure = userFacingMessage(error);
                return std::move(read);
            }
            std::set<Uuid> active;
            for (const ReleaseJob& job : read.jobs)
                if (job.isActive())
                    active.insert(job.id);
            store->pruneWorkspaces(active);
            return std::move(read); // a captured member would be copied: every release of every app
        };
        read = co_await background(std::move(readRest));
        if (alive.expired())
            throw CancellationError();

        keepReadHistories(std::move(read.histories), read.unreadableHistories);
        if (!read.failure) {
            jobs.mutate([&](std::map<Uuid, ReleaseJob>& all) {
                for (const ReleaseJob& job : read.jobs)
                    all[job.id] = job;
            });
            for (const Project& project : projects.get())
                if (const auto job = latestActiveJob(project.id))
                    screens.mutate([&](std::map<Uuid, ProjectScreen>& all) {
                        all[project.id] = ProjectScreen::progress(job->id);
                    });
            const auto list = projects.get();
            selectedProjectID = list.empty() ? std::nullopt : std::optional<Uuid>(list.front().id);
        }
    }

    if (read.failure) {
        loadError = read.failure;
        log.error("load failed: " + *read.failure);
    }

    // Step 11: the welcome tour shows once, to someone with no apps.
    const bool tourSeen = env.defaults->find<bool>(welcomeTourSeenKey).value_or(false);
    if (projects.get().empty() && !tourSeen)
        showsWelcomeTour = true;
    else
        env.defaults->set(DefaultsKey<bool>{welcomeTourSeenKey, false}, true);
    isLoaded = true;

    startEventTask();
    startClock();
    // Automatic uploads a quit cut off go on, each once its app's history is read.
    for (const Project& project : projects.get())
        if (const auto host = UploadHost::of(project); host && host->automatic())
            startTask(resumeAutomaticUploads(project.id));
    // The other apps' histories while the window shows, then this Mac's status, as before: its tools never compete
    // with the reading on a small machine. Four readers take turns (one of them this task): while the main thread
    // paints the window or takes in a batch, the store already reads the next ones.
    if (!unreadHistories.get().empty()) {
        // They start one turn of the main queue later, behind the screens' refresh that "loaded" set off: on two
        // cores, readers started at once took them from the window's first drawing of the loaded app.
        co_await background([] {});
        if (alive.expired())
            throw CancellationError();
        for (int reader = 1; reader < 4; ++reader)
            startTask(readUnreadHistories());
        co_await readUnreadHistories();
        for (const Uuid& id : unreadHistories.get())
            co_await historyRead(id);
    }
    co_await refreshStatus();
}

void AppModel::keepReadHistories(std::vector<std::pair<Uuid, FeedHistory>> read,
                                 const std::map<Uuid, std::string>& unreadable) {
    // A history someone else has read meanwhile (a release recorded, an import) is newer than this read: it stays.
    const std::set<Uuid> unread = unreadHistories.get();
    std::erase_if(read, [&](const auto& each) { return !unread.contains(each.first); });
    if (!read.empty())
        histories.mutate([&](std::map<Uuid, FeedHistory>& all) {
            for (auto& [id, history] : read)
                all[id] = std::move(history);
        });
    std::vector<std::pair<Uuid, Problem>> cards;
    for (const auto& [id, reason] : unreadable) {
        if (!unread.contains(id))
            continue;
        log.error("history not read for " + id.text() + ": " + reason);
        if (const auto project = this->project(id))
            cards.emplace_back(id, unreadableHistoryProblem(*project, reason));
    }
    if (!cards.empty())
        attention.mutate([&](std::map<Uuid, Problem>& all) {
            for (auto& [id, card] : cards)
                all[id] = std::move(card);
        });
    for (const auto& [id, history] : read)
        markHistoryRead(id);
    for (const auto& [id, reason] : unreadable)
        if (unread.contains(id))
            markHistoryRead(id);
}

Task<void> AppModel::readUnreadHistories() {
    const auto alive = weakSelf();
    auto store = env.store;
    // Sixteen apps at a time: the store is held only that long, each batch shows in the sidebar as it arrives, and
    // a click on an app still unread moves it to the front of the next batch. Readers take turns, so the store reads
    // on while the main thread takes in the batch before.
    constexpr std::size_t batchSize = 16;
    while (true) {
        const std::set<Uuid> unread = unreadHistories.get();
        std::vector<Uuid> batch;
        const auto take = [&](const Uuid& id) {
            if (batch.size() < batchSize && unread.contains(id) && !historiesBeingRead_.contains(id) &&
                std::find(batch.begin(), batch.end(), id) == batch.end())
                batch.push_back(id);
        };
        if (const auto selected = selectedProjectID.get())
            take(*selected);
        for (const Project& project : projects.get())
            take(project.id);
        if (batch.empty()) {
            // Whatever is left once no reader reads was removed before its history was read.
            if (historiesBeingRead_.empty())
                for (const Uuid& id : unread)
                    markHistoryRead(id);
            co_return;
        }
        historiesBeingRead_.insert(batch.begin(), batch.end());
        auto readBatch = [store, batch] {
            std::vector<std::pair<Uuid, FeedHistory>> read;
            std::map<Uuid, std::string> unreadable;
            for (auto& each : store->loadHistories(batch)) {
                if (each.history)
                    read.emplace_back(each.projectID, std::move(*each.history));
                else
                    unreadable[each.projectID] = userFacingMessage(each.failure);
            }
            return std::make_pair(std::move(read), std::move(unreadable));
        };
        auto [read, unreadable] = co_await background(std::move(readBatch));
        if (alive.expired())
            throw CancellationError();
        for (const Uuid& id : batch)
            historiesBeingRead_.erase(id);
        keepReadHistories(std::move(read), unreadable);
    }
}

bool AppModel::isHistoryRead(const Uuid& projectID) const {
    return unreadHistories.read([&](const std::set<Uuid>& unread) { return !unread.contains(projectID); });
}

Task<void> AppModel::historyRead(Uuid projectID) {
    if (isHistoryRead(projectID))
        co_return;
    auto waiter = std::make_shared<Channel<bool>>();
    historyWaiters_[projectID].push_back(waiter);
    co_await waiter->next();
}

void AppModel::keepHistory(const Uuid& projectID, FeedHistory history) {
    // A read that ends after its app went keeps nothing: no history for an app that no longer exists.
    if (project(projectID) && !removedProjects_.contains(projectID))
        histories.mutate([&](std::map<Uuid, FeedHistory>& all) { all[projectID] = std::move(history); });
    markHistoryRead(projectID);
}

void AppModel::markHistoryRead(const Uuid& projectID) {
    if (!isHistoryRead(projectID))
        unreadHistories.mutate([&](std::set<Uuid>& unread) { unread.erase(projectID); });
    const auto waiting = historyWaiters_.find(projectID);
    if (waiting == historyWaiters_.end())
        return;
    const auto waiters = std::move(waiting->second);
    historyWaiters_.erase(waiting);
    for (const auto& waiter : waiters)
        waiter->send(true);
}

void AppModel::dismissWelcomeTour() {
    showsWelcomeTour = false;
    env.defaults->set(DefaultsKey<bool>{welcomeTourSeenKey, false}, true);
}

Task<void> AppModel::readHistoryAgain(Uuid projectID) {
    const auto alive = weakSelf();
    struct Read {
        std::optional<FeedHistory> history;
        std::string failure;
    };
    auto read = [store = env.store, projectID] {
        Read result;
        try {
            result.history = store->loadHistory(projectID);
        } catch (const std::exception& error) {
            result.failure = userFacingMessage(error);
        }
        return result;
    };
    Read result = co_await background(std::move(read));
    if (alive.expired())
        throw CancellationError();
    const auto project = this->project(projectID);
    if (!project)
        co_return;
    const auto showsThisCard = [&](const std::map<Uuid, Problem>& all) {
        const auto found = all.find(projectID);
        return found == all.end() || found->second.kind == Problem::Kind::historyUnreadable;
    };
    if (!result.history) {
        log.error("history not read for " + projectID.text() + ": " + result.failure);
        // Another card (a missing project, say) stays: it says what to do first.
        if (attention.read(showsThisCard))
            attention.mutate([&](auto& all) { all[projectID] = unreadableHistoryProblem(*project, result.failure); });
        co_return;
    }
    keepHistory(projectID, std::move(*result.history));
    if (attention.read([&](const auto& all) { return all.count(projectID) > 0 && showsThisCard(all); }))
        attention.mutate([&](auto& all) { all.erase(projectID); });
}

} // namespace qm
