/*
 * Applies the engine's events to the model in the order they arrive, and keeps the model's clock
 * and histories up to date. One task reads the event channel: a recorded release reloads the app's
 * history before the next event is taken, and a job change updates the job map, live logs,
 * notifications, process activity and icon. A separate thread sleeps a second at a time and posts
 * ticks to the main queue. The event loop and the history reload check a weak reference after
 * waiting, since the model may have gone by then.
 */
#include "Quillmark/Model/AppModel.hpp"

#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Text/Sentence.hpp"

#include <chrono>

namespace qm {

void AppModel::startEventTask() {
    // A second call does nothing while the task is set, so two loops never share out the channel's
    // events between them.
    if (!eventTask_)
        eventTask_ = startTask(consumeEngineEvents());
}

Task<void> AppModel::consumeEngineEvents() {
    const auto alive = weakSelf();
    Channel<EngineEvent>& events = env.engine->events();
    while (true) {
        auto next = events.next();
        std::optional<EngineEvent> event = co_await next;
        // Two things end the loop: the model went during the wait, or the channel gave no event.
        // The test comes before anything below touches a member.
        if (alive.expired() || !event)
            co_return;
        if (const auto* recorded = event->asReleaseRecorded()) {
            // The job's completion comes next and offers the release's upload: the history holds the release
            // before anything after it is applied, so that upload never opens on a release the model doesn't know.
            Release release = recorded->release;
            co_await reloadHistory(release.projectID);
            // Started as a task of its own rather than awaited, so the loop doesn't hold back
            // later events until the upload ends.
            startTask(uploadAutomatically(std::move(release)));
            continue;
        }
        handleEngineEvent(*event);
    }
}

void AppModel::handleEngineEvent(const EngineEvent& event) {
    if (const auto* changed = event.asJobChanged()) {
        const ReleaseJob& job = changed->job;
        // The job's former state, read in the same mutate that replaces it. It stays empty for a
        // job seen for the first time, and the comparisons below treat that as a change.
        std::optional<ReleaseJob> previous;
        jobs.mutate([&](std::map<Uuid, ReleaseJob>& all) {
            if (const auto found = all.find(job.id); found != all.end())
                previous = found->second;
            all[job.id] = job;
        });
        if (job.stage == JobStage::completed || job.stage == JobStage::discarded) {
            // Looked up first, so that mutate runs only when there are lines to drop.
            const bool hasLog = liveLogs.read([&](const auto& all) { return all.count(job.id) > 0; });
            if (hasLog)
                liveLogs.mutate([&](std::map<Uuid, std::vector<JobLogEntry>>& all) { all.erase(job.id); });
        }
        notifyJobChange(job, previous);
        updateActivity();
        // Adopted only when the path is new: none to A and A to B both count, while a later change
        // that still carries A doesn't copy the icon again.
        if (job.exportedAppPath && (!previous || previous->exportedAppPath != job.exportedAppPath))
            adoptBuiltAppIcon(*job.exportedAppPath, job.projectID);
    } else if (const auto* line = event.asLog()) {
        // Indexing the map creates the job's list on its first line, so a line may arrive before
        // the job itself is known here.
        liveLogs.mutate(
            [&](std::map<Uuid, std::vector<JobLogEntry>>& all) { all[line->jobID].push_back(line->entry); });
    }
}

// Posts at most one notification per call: for the step into completed, or otherwise for a problem
// that waits on the user. Nothing is posted for an app the model no longer lists.
void AppModel::notifyJobChange(const ReleaseJob& job, const std::optional<ReleaseJob>& previous) {
    if (!env.preferences().notifyWhenReady())
        return;
    const auto project = this->project(job.projectID);
    if (!project)
        return;

    // Inserts the key; false when a notification with it was already posted in this run.
    const auto firstTime = [this](const std::string& key) {
        if (notified.read([&](const std::set<std::string>& keys) { return keys.count(key) > 0; }))
            return false;
        notified.mutate([&](std::set<std::string>& keys) { keys.insert(key); });
        return true;
    };

    if (job.stage == JobStage::completed && (!previous || previous->stage != JobStage::completed)) {
        // Asked only once the stage test has passed, because the call records the key. Asked
        // earlier, it would use up the job's one completion notice.
        if (!firstTime(job.id.text() + "-done"))
            return;
        std::optional<std::pair<std::string, std::string>> automatic; // host text, place
        // An R2 setup decides alone: if it isn't automatic, the "ready to upload" text is used
        // even when FTP is automatic.
        if (project->r2) {
            if (project->r2->automatic)
                automatic.emplace("Cloudflare", "your bucket");
        } else if (project->ftp && project->ftp->automatic) {
            automatic.emplace(project->ftp->serverDisplayName(), "your server");
        }
        if (automatic)
            notifier_.post(text::sentence("{} {} is uploading to {}", project->name, job.version, automatic->first),
                           "Notarized and signed. Quillmark is putting it on " + automatic->second +
                               ", then checking it's live.",
                           project->id);
        else
            notifier_.post(text::sentence("{} {} is ready to upload", project->name, job.version),
                           "Notarized and signed. Next, put three files on your host.", project->id);
        return;
    }

    const auto problem = job.currentProblem();
    if (!problem || !job.isWaitingOnUser())
        return;
    // The key joins job, stage and title. Further changes with the same problem in the same stage
    // stay quiet, while the same title in another stage is posted again.
    if (!firstTime(job.id.text() + "-" + std::string(json::rawValue(job.stage)) + "-" + problem->title))
        return;
    notifier_.post(problem->title, problem->message, project->id);
}

// Holds one activity token while at least one job is active and not waiting on the user. Working
// without a token begins one, and idle with a token ends it. The other two cases do nothing, so
// this can run after every job change and begin and end stay paired.
void AppModel::updateActivity() {
    const bool working = jobs.read([](const std::map<Uuid, ReleaseJob>& all) {
        return std::any_of(all.begin(), all.end(), [](const auto& entry) {
            return entry.second.isActive() && !entry.second.isWaitingOnUser();
        });
    });
    const auto held = activity.get();
    if (working && !held) {
        const ProcessActivityToken token = env.processActivity->begin(AppEnvironment::activityReason);
        activity.mutate([&](std::optional<ProcessActivityToken>& value) { value = token; });
    } else if (!working && held) {
        env.processActivity->end(*held);
        activity.mutate([](std::optional<ProcessActivityToken>& value) { value.reset(); });
    }
}

void AppModel::startClock() {
    if (clockThread_.joinable())
        return;
    // Sleeps on the environment's clock off the main thread and posts each tick; a tick that arrives after the
    // model went does nothing.
    clockThread_ = std::jthread([clock = env.clock, queue = mainQueue_, alive = weakSelf()](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // The stop token goes into the sleep as well, so a stop can end it early; the thread
            // then leaves without posting another tick.
            if (clock->sleepFor(std::chrono::seconds(1), stop) == SleepEnd::stopped)
                return;
            queue->post([alive] {
                // The thread holds only a weak reference, and the lock is taken on the queue at
                // the moment the tick runs.
                if (const auto model = alive.lock())
                    (*model)->tick();
            });
        }
    });
}

// Moves the model's time on only while an active job waits for Apple or is retrying. Otherwise the
// value is left alone, so an idle model isn't changed every second.
void AppModel::tick() {
    const bool waiting = jobs.read([](const std::map<Uuid, ReleaseJob>& all) {
        return std::any_of(all.begin(), all.end(), [](const auto& entry) {
            const ReleaseJob& job = entry.second;
            return job.isActive() &&
                   (job.stage == JobStage::waitingForApple || (job.overlay && job.overlay->isRetrying()));
        });
    });
    if (waiting)
        clock = time::toTimestamp(env.clock->now());
}

// Reads an app's history and project from the store and takes them over only if the model's copies
// stood still meanwhile; otherwise it reads again. It returns after a round without such a change,
// even if the loads failed.
Task<void> AppModel::reloadHistory(Uuid projectID) {
    const auto alive = weakSelf();
    auto store = env.store;
    auto read = [store, projectID] {
        std::pair<std::optional<FeedHistory>, std::optional<Project>> found;
        // Each load has its own try, so one failure doesn't lose the other result. An empty result
        // leaves the model's copy as it is.
        try {
            found.first = store->loadHistory(projectID);
        } catch (const std::exception&) {
        }
        try {
            found.second = store->loadProject(projectID);
        } catch (const std::exception&) {
        }
        return found;
    };
    while (true) {
        // What the model held when the read began: a save that lands meanwhile, or any change of the model's copy,
        // is at least as new as this read, which then never overwrites it; the store is read again instead.
        const std::uint64_t landed = saves_[projectID].landed;
        const auto heldProject = project(projectID);
        const auto heldHistory = histories.read([&](const std::map<Uuid, FeedHistory>& all) {
            const auto found = all.find(projectID);
            return found == all.end() ? std::optional<FeedHistory>() : std::optional<FeedHistory>(found->second);
        });
        // Copied for each round, because the copy is moved away and another round may need the
        // lambda again.
        auto readNow = read;
        // Named members, not a structured binding: clang can't capture a binding in the lambdas below.
        auto found = co_await background(std::move(readNow));
        auto& history = found.first;
        auto& stored = found.second;
        // Comes before any member is used. It throws rather than returns, so that a caller
        // awaiting the reload doesn't carry on with a model that has gone.
        if (alive.expired())
            throw CancellationError();
        // Any one difference is enough. If landed was 3 at the start and is 4 now, the result is
        // dropped, as it is when a history appeared, vanished or differs.
        const bool changedMeanwhile =
            saves_[projectID].landed != landed || project(projectID) != heldProject ||
            histories.read([&](const std::map<Uuid, FeedHistory>& all) {
                const auto found = all.find(projectID);
                return found == all.end() ? heldHistory.has_value() : heldHistory != found->second;
            });
        if (changedMeanwhile)
            continue;
        if (history)
            keepHistory(projectID, std::move(*history));
        // While a save is under way the stored project may be older than the model's, so only the
        // history is taken.
        if (stored && saves_[projectID].underWay == 0)
            projects.mutate([&](std::vector<Project>& list) {
                const auto found =
                    std::find_if(list.begin(), list.end(), [&](const Project& p) { return p.id == projectID; });
                // A project that isn't in the list is not added, so a reload can't bring back a
                // removed app.
                if (found != list.end())
                    *found = std::move(*stored);
            });
        co_return;
    }
}

} // namespace qm
