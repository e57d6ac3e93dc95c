/*
 * Runs the setup side of a project: checking it, adding the updater file, fixing sandbox settings,
 * continuing a stopped job and undoing a backup. Inspections, file changes and engine calls run
 * through background(), while the record and the observable maps change after the co_await. Since
 * a project can change or go during that wait, the methods that save a result fetch it again by ID
 * first. Changes to project files go through a ProjectWriter under a reason text, and undoBackup
 * later reads that text to decide what to take back in the record.
 */
#include "Quillmark/Model/AppModel.hpp"
#include "ReleasePipeline/InspectorProjectReading.hpp"

#include "ProjectIntegration/BackupManager.hpp"
#include "ProjectIntegration/ProjectInspector.hpp"
#include "ProjectIntegration/ProjectWriter.hpp"
#include "ProjectIntegration/SetupInstructions.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"
#include "ReleaseCore/Records/SparkleSandbox.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"
#include "ReleasePipeline/Problems.hpp"
#include "ReleasePipeline/SetupChecker.hpp"
#include "SparkleSigning/EdSignature.hpp"
#include "SparkleSigning/SparkleKeyBinder.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <utility>

namespace qm {
namespace {

// undoBackup tells backups apart by an exact match with these texts, so after a rewording, records
// that carry the old text would no longer reach their branch.
constexpr const char* updaterFileReason = "Add Check for Updates";
constexpr const char* sandboxFixReason = "Fix Sandbox Settings";
constexpr const char* setUpReason = "Set Up";

// An inspection without sandbox findings counts as satisfied: there is nothing to fix.
bool sandboxSatisfied(const ProjectInspection& inspection) {
    return !inspection.sandbox || inspection.sandbox->isSatisfied();
}

void appendOnce(std::vector<PendingSetupItem>& items, PendingSetupItem item) {
    if (std::find(items.begin(), items.end(), item) == items.end())
        items.push_back(item);
}

/// What a setup check learnt from the project about its update key.
struct FoundUpdateKey {
    SparkleBinding sparkle;
    std::optional<std::string> uploadFolder; ///< from the project's feed address
    bool releasable = false; ///< nothing left in the sandbox, and a Sparkle that isn't too old

    void applyTo(Project& project) const {
        project.sparkle = sparkle;
        // A folder already in the record wins over the one derived from the feed address.
        if (uploadFolder && !project.uploadFolder)
            project.uploadFolder = uploadFolder;
        // Readiness is only raised here. A key found in a project that isn't releasable leaves the
        // earlier value in place.
        if (releasable)
            project.readiness = Readiness::ready();
    }
};

/// Marks a job as being continued while it lives, however the continue ends; a model that went meanwhile is left
/// alone.
class ContinuingMark final {
public:
    ContinuingMark(AppModel& model, std::weak_ptr<AppModel*> alive, const Uuid& jobID)
        : model_(model), alive_(std::move(alive)), jobID_(jobID) {
        model_.continuingJobs.mutate([&](std::set<Uuid>& all) { all.insert(jobID_); });
    }
    // The model is held by reference, so the weak pointer is asked first: after the model has
    // gone, touching model_ would be a use of freed memory.
    ~ContinuingMark() {
        if (!alive_.expired())
            model_.continuingJobs.mutate([&](std::set<Uuid>& all) { all.erase(jobID_); });
    }
    ContinuingMark(const ContinuingMark&) = delete;
    ContinuingMark& operator=(const ContinuingMark&) = delete;

private:
    AppModel& model_;
    std::weak_ptr<AppModel*> alive_;
    Uuid jobID_;
};

/// Whether the job still waits for the user at the stop the pressed copy showed.
bool stillStoppedAsPressed(const ReleaseJob& now, const ReleaseJob& pressed) {
    // The stage alone isn't enough, because a job can stop twice in one stage for different
    // problems. Pressing Continue on the first must not answer the second.
    return now.isWaitingOnUser() && now.stage == pressed.stage && now.currentProblem() == pressed.currentProblem();
}

} // namespace

void AppModel::postSetupCheckLog(const std::weak_ptr<AppModel*>& weak, MainQueue& queue, const std::string& line,
                                 const Uuid& projectID) {
    // The checker writes from its own thread; each line reaches the model on the main queue, in order.
    queue.post([weak, line, projectID] {
        // The weak pointer guards a pointer to the model, hence the double dereference. A line
        // that arrives after the model went is dropped.
        if (auto self = weak.lock())
            (**self).setupCheckLogs.mutate([&](auto& all) { all[projectID].push_back(line); });
    });
}

void AppModel::appendSetupCheckLog(const std::string& line, const Uuid& projectID) {
    postSetupCheckLog(weakSelf(), mainQueue(), line, projectID);
}

ProjectWriter AppModel::projectWriter(const Uuid& projectID) const {
    return ProjectWriter(BackupManager(env.store->backupsFolder(projectID)));
}

// Works in two steps: first it tries to find the update key the project already uses, then it runs
// the checker on a copy that includes that key. The findings are then applied again to the current
// record, so edits made while the check ran are kept.
Task<void> AppModel::runSetupCheck(Uuid projectID) {
    const auto start = project(projectID);
    if (!start)
        co_return;
    setupChecks.mutate([&](auto& all) { all[projectID] = SetupCheckState::running(); });
    setupCheckLogs.mutate([&](auto& all) { all[projectID] = {}; });

    Project checked = *start;
    std::optional<FoundUpdateKey> found;
    // A project that is ready and has its key bound skips the inspection. If either is missing,
    // the key is looked up again.
    if (!(start->readiness.isReady() && start->sparkle)) {
        const auto reader = inspector(projectID, start->developerDir);
        const auto keyStore = env.keyStore;
        const Project before = *start;
        // The inspection and the key lookup run off the main thread; whatever fails finds nothing.
        auto bind = [reader, runner = env.runner, keyStore,
                     before](std::stop_token stop) -> std::optional<FoundUpdateKey> {
            ProjectInspection inspection;
            try {
                inspection = reader.inspect(before.containerPath, before.scheme, "Release", stop);
            } catch (const std::exception&) {
                return std::nullopt;
            }
            const auto& sparkle = inspection.sparkle;
            // Without a complete Sparkle setup and a public key there is nothing to look up in the
            // key store, and the check goes on with the record as it is.
            if (!sparkle.isComplete() || !sparkle.publicKey)
                return std::nullopt;
            std::optional<std::string> account;
            try {
                account = SparkleKeyBinder::findAccount(*sparkle.publicKey, *keyStore, {before.bundleIdentifier});
            } catch (const std::exception&) {
                return std::nullopt;
            }
            if (!account)
                return std::nullopt;
            FoundUpdateKey key{
                SparkleBinding{*account, *sparkle.publicKey, EdSignature::fingerprint(*sparkle.publicKey)},
                std::nullopt, sandboxSatisfied(inspection) && !sparkle.isOutdated()};
            // The folder is the feed address without its last component: a feed ending in
            // updates/appcast.xml gives a folder ending in updates/. An address that can't be
            // parsed leaves the folder unset, but the key still counts as found.
            if (sparkle.feedURL)
                if (const auto feed = Url::parse(*sparkle.feedURL))
                    key.uploadFolder = UploadLocation::withTrailingSlash(feed->deletingLastPathComponent()).text();
            return key;
        };
        found = co_await background(std::move(bind));
        if (found)
            found->applyTo(checked);
    }

    // Captures the weak pointer and the queue instead of the model, because the checker calls this
    // off the main thread, where the model must not be touched.
    auto log = [weak = weakSelf(), queue = &mainQueue(), projectID](const std::string& line) {
        postSetupCheckLog(weak, *queue, line, projectID);
    };
    const auto checker = std::make_shared<SetupChecker>(env.pipeline);
    auto check = [checker, checked, log](std::stop_token stop) { return checker->run(checked, log, stop); };
    const SetupChecker::Result result = co_await background(std::move(check));

    // The app may have been removed or changed meanwhile: only what the check found goes into the current copy.
    auto current = project(projectID);
    if (!current)
        co_return;
    setupChecks.mutate([&](auto& all) { all[projectID] = SetupCheckState::finished(result); });
    if (found)
        found->applyTo(*current);
    if (result.allPassed()) {
        // The check proves the build, not that the key is safe: a backup still owed stays owed.
        const bool owesBackup = current->keyBackup.kind == KeyBackupState::Case::pending;
        // With updaterHookup, keyBackup and setupCheck pending, a passed check leaves just
        // keyBackup if the backup is still owed, and an empty list if not.
        std::erase_if(current->pendingSetup,
                      [&](PendingSetupItem item) { return !(owesBackup && item == PendingSetupItem::keyBackup); });
        current->readiness = Readiness::ready();
        current->lastCheckedAt = time::toTimestamp(env.clock->now());
    }
    // Saved after a failed check too, so that a key found on the way isn't lost. A failed check
    // doesn't lower the readiness.
    co_await saveProjectShowingErrors(*current);
}

// Needs an upload location, because the plan is built from it. A failed inspection or write is
// thrown to the caller before the record is touched, so the pending items appear only once the
// background step has succeeded.
Task<void> AppModel::addUpdaterFile(Uuid projectID) {
    const auto start = project(projectID);
    if (!start)
        co_return;
    const auto location = start->uploadLocation();
    if (!location)
        co_return;
    if (auto lock = settingsLock(projectID))
        throw ReleaseLock(*lock);
    const auto reader = inspector(projectID, start->developerDir);
    const auto writer = projectWriter(projectID);
    const Project target = *start;
    auto addFile = [reader, runner = env.runner, writer, target, location = *location](std::stop_token stop) {
        const auto inspection = reader.inspect(target.containerPath, target.scheme, target.configuration, stop);
        const auto plan = SetupPlanner::updaterFilePlan(inspection, location);
        // An empty plan writes nothing, but the steps below still run.
        if (!plan.changes.empty())
            writer.apply(plan, updaterFileReason);
    };
    co_await background(std::move(addFile));
    auto current = project(projectID);
    if (!current)
        co_return;
    appendOnce(current->pendingSetup, PendingSetupItem::updaterHookup);
    appendOnce(current->pendingSetup, PendingSetupItem::setupCheck);
    // The last result was about the project before this change, so it is dropped. Its log lines
    // stay until the next check clears them.
    setupChecks.mutate([&](auto& all) { all.erase(projectID); });
    co_await saveProjectShowingErrors(*current);
}

// Only reads the project: the plan goes back to the caller, and applySandboxFix does the writing.
// With a job, the project is resolved for that job's track, so the plan fits the settings the job
// uses.
Task<SetupPlan> AppModel::planSandboxFix(Uuid projectID, std::optional<ReleaseJob> job) {
    const auto found = project(projectID);
    if (!found)
        throw ReleaseLock("Quillmark can't find this app anymore.");
    const Project target = found->resolved(job ? job->track : std::nullopt);
    if (auto lock = settingsLock(projectID))
        throw ReleaseLock(*lock);
    const auto reader = inspector(projectID, target.developerDir);
    auto plan = [reader, runner = env.runner, target](std::stop_token stop) {
        return SetupPlanner::sandboxPlan(
            reader.inspect(target.containerPath, target.scheme, target.configuration, stop));
    };
    co_return co_await background(std::move(plan));
}

Task<void> AppModel::applySandboxFix(SetupPlan plan, Uuid projectID, std::optional<ReleaseJob> job) {
    if (auto lock = settingsLock(projectID))
        throw ReleaseLock(*lock);
    if (!plan.changes.empty()) {
        const auto writer = projectWriter(projectID);
        auto write = [writer, plan] { writer.apply(plan, sandboxFixReason); };
        co_await background(std::move(write));
    }
    // Reached only if the write succeeded: a failed one throws above and leaves the problem
    // listed. Problems of another kind aren't settled by this fix and stay.
    attention.mutate([&](auto& all) {
        auto it = all.find(projectID);
        if (it != all.end() && it->second.kind == Problem::Kind::sandboxSettings)
            all.erase(it);
    });
    if (job) {
        // The settings are already written at this point, so a failed resume is shown to the user
        // and not thrown as if the fix had failed.
        try {
            auto resume = [engine = env.engine, id = job->id] { engine->resumeJob(id); };
            co_await background(std::move(resume));
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            presentError(error);
        }
    }
}

Task<void> AppModel::recheckSandbox(Project target) {
    const auto reader = inspector(target.id, target.developerDir);
    std::optional<ProjectInspection> inspection;
    try {
        auto inspect = [reader, runner = env.runner, target](std::stop_token stop) {
            return reader.inspect(target.containerPath, target.scheme, target.configuration, stop);
        };
        inspection = co_await background(std::move(inspect));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        // An inspection that fails proves nothing either way, so the listed problem stays as it
        // was.
        co_return;
    }
    if (sandboxSatisfied(*inspection)) {
        attention.mutate([&](auto& all) { all.erase(target.id); });
        co_return;
    }
    const auto problem =
        Problems::sandboxSettingsMissing(target.name, InspectorProjectReading::sandboxAdvice(*inspection));
    // Replaces the listed problem, so the advice matches what the project lacks now.
    attention.mutate([&](auto& all) { all[target.id] = problem; });
}

Task<void> AppModel::continueRelease(ReleaseJob job) {
    // A second press while the first is on its way goes with the first.
    if (continuingJobs.read([&](const std::set<Uuid>& all) { return all.contains(job.id); }))
        co_return;
    // Nothing suspends between the test above and this mark, so two presses handled in turn can't
    // both pass. The mark lasts through both awaits below and goes on every way out, early returns
    // and exceptions included.
    const ContinuingMark continuing(*this, weakSelf(), job.id);
    auto copy = project(job.projectID);
    if (!copy)
        co_return;
    // Saved before the job resumes. A failed save is shown, but doesn't keep the release from
    // going on.
    copy->updaterCheckDismissed = true;
    co_await saveProjectShowingErrors(*copy);
    try {
        // The engine may have moved the job on since the press (a continue that went first, the next stop): a
        // continue meant for one stop never resumes another. A job the engine doesn't know is refused by it.
        auto resume = [engine = env.engine, job] {
            if (const auto now = engine->job(job.id); now && !stillStoppedAsPressed(*now, job))
                return;
            engine->resumeJob(job.id);
        };
        co_await background(std::move(resume));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        presentError(error);
    }
}

// Each map is read first, so that mutate runs only when there is an entry to remove.
void AppModel::forgetSetupCheck(const Uuid& projectID) {
    if (setupChecks.read([&](const auto& all) { return all.contains(projectID); }))
        setupChecks.mutate([&](auto& all) { all.erase(projectID); });
    if (setupCheckLogs.read([&](const auto& all) { return all.contains(projectID); }))
        setupCheckLogs.mutate([&](auto& all) { all.erase(projectID); });
}

// The files are restored first. If that throws, the record keeps its state, which still matches
// the project on disk.
Task<void> AppModel::undoBackup(BackupRecord backup, Uuid projectID) {
    if (auto lock = releaseLock(projectID))
        throw *lock;
    const auto writer = projectWriter(projectID);
    auto undo = [writer, backup] { writer.undo(backup); };
    co_await background(std::move(undo));
    auto copy = project(projectID);
    if (!copy)
        co_return;
    // Undoing the whole setup sends the project back to the start, with no pending items and no
    // old check result. A backup with any other reason than the two tested here, such as the
    // sandbox fix, leaves these fields alone.
    if (backup.reason == setUpReason) {
        copy->readiness = Readiness::needsSetup();
        copy->pendingSetup.clear();
        forgetSetupCheck(projectID);
    } else if (backup.reason == updaterFileReason) {
        // The file to hook up is gone, so that item goes with it. A pending setupCheck stays,
        // since the project has changed again.
        std::erase(copy->pendingSetup, PendingSetupItem::updaterHookup);
    }
    co_await saveProjectShowingErrors(*copy);
}

} // namespace qm
