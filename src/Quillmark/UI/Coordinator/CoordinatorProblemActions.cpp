/*
 * Turns the action button of a problem card into work: perform looks the project up, then branches
 * on the action, and for some actions on the problem's kind, the job or the screen in view. Quick
 * actions run at once and long ones go to startTask. The two coroutines here hold the coordinator
 * weakly and look it up again after waiting. Problem and job are both optional, so a branch that
 * needs a missing one does nothing or falls back to something more general.
 */
#include "Quillmark/UI/Coordinator/Coordinator.hpp"

#include "Quillmark/UI/Coordinator/CoordinatorTasks.hpp"
#include "Quillmark/UI/Coordinator/CoordinatorTexts.hpp"
#include "SparkleSigning/SparkleKeyBinder.hpp"

#include <chrono>
#include <string>

namespace qm {

namespace {

using coordination::alive;
using coordination::awaitShowingErrors;
using coordination::showingErrors;

/// Looks for the project's update key in the keychain again; when found, the project is bound to that account
/// and its problem goes. A failed search leaves the problem as it is, silently.
Task<void> checkKeyAgain(std::weak_ptr<Coordinator*> weak, Project project) {
    auto* self = alive(weak);
    // A project without Sparkle settings has no public key to search for.
    if (!self || !project.sparkle)
        co_return;
    std::optional<std::string> account;
    try {
        // The key store, key and bundle identifier are copied into the closure, so the background
        // search doesn't reach into the coordinator or the project.
        auto find = [store = self->model().env.keyStore, key = project.sparkle->publicKey,
                     bundle = project.bundleIdentifier] {
            return SparkleKeyBinder::findAccount(key, *store, {bundle});
        };
        account = co_await background(std::move(find));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        co_return;
    }
    // No account means the key still isn't in the keychain, so the problem stays for another try.
    if (!account || !(self = alive(weak)))
        co_return;
    // Changes this coroutine's own copy of the project; the model sees the account through
    // saveProject.
    project.sparkle->account = *account;
    co_await awaitShowingErrors(weak, self->model().saveProject(project));
    if ((self = alive(weak)))
        self->model().attention.mutate([&](std::map<Uuid, Problem>& all) { all.erase(project.id); });
}

/// Discards the job, then opens the release sheet again as the job was started.
Task<void> startOver(std::weak_ptr<Coordinator*> weak, ReleaseJob job) {
    auto* self = alive(weak);
    if (!self)
        co_return;
    // Taken before the discard suspends, so stillStands can tell afterwards whether the request is
    // still wanted.
    const Coordinator::Asked asked = self->ask(job.projectID, true);
    co_await self->model().discardJob(job);
    // The job was passed by value, so its version, notes and track can still be read after the
    // discard. A job without a track passes none on.
    if ((self = alive(weak)) && self->stillStands(asked))
        self->startRelease(job.projectID, job.version, job.notes,
                           job.track ? std::optional<Uuid>(job.track->id) : std::nullopt);
}

} // namespace

void Coordinator::perform(Problem::Action action, const std::optional<Problem>& problem, const Uuid& projectID,
                          const std::optional<ReleaseJob>& job) {
    // A card can outlast its project; its buttons then do nothing.
    const std::optional<Project> project = model_->project(projectID);
    if (!project)
        return;
    const auto weak = weakSelf();
    using A = Problem::Action;
    switch (action) {
    case A::openInXcode:
        // A problem without a file path still passes its line on, but opens the project's
        // container instead.
        if (problem && problem->filePath)
            openInXcode(*problem->filePath, problem->line);
        else
            openInXcode(project->containerURL(), problem ? problem->line : std::nullopt);
        break;
    case A::tryAgain:
    case A::resume:
        // A job comes before the problem's kind: if both are there, the job is resumed and the
        // kind isn't looked at.
        if (job) {
            startTask(showingErrors(weak, coordination::resumeJob(model_->env.engine, job->id)));
            break;
        }
        // No problem counts as generic, which lands in the default branch and refreshes the
        // status. A feedImport problem, by contrast, downloads the feed again.
        switch (problem ? problem->kind : Problem::Kind::generic) {
        case Problem::Kind::feedImport:
            rereadFeed(*project);
            break;
        case Problem::Kind::sandboxSettings:
            startTask(model_->recheckSandbox(*project));
            break;
        case Problem::Kind::keyMissing:
            startTask(checkKeyAgain(weak, *project));
            break;
        case Problem::Kind::historyUnreadable:
            startTask(model_->readHistoryAgain(projectID));
            break;
        default:
            startTask(model_->refreshStatus());
            break;
        }
        break;
    case A::showFile:
        revealInFinder(problem, job);
        break;
    case A::startOver:
        if (job)
            startTask(startOver(weak, *job));
        break;
    case A::showDetails:
    case A::showMeHow:
        if (problem)
            showHowTo(*problem);
        break;
    case A::openXcodeAccounts:
        openXcode();
        showHowTo(coordination::certificateHowTo());
        break;
    case A::remindMeLater:
        try {
            // 604,800 seconds is 7 times 86,400, so the reminder rests for seven days from the
            // press: pressed on day 3, it is set to the same time on day 10.
            model_->env.preferences().setCertificateSnoozedUntil(time::toTimestamp(clock_->now()) +
                                                                 std::chrono::seconds(604'800));
        } catch (const std::exception& error) {
            model_->presentError(error);
        }
        // Also reached after a failed write, because the catch block doesn't leave the case.
        model_->settingsRevision = model_->settingsRevision.get() + 1;
        break;
    case A::setUpNotary:
    case A::changeNotaryKey:
        showNotaryKeySheet();
        break;
    case A::setUp:
        setUp(*project);
        break;
    case A::checkAgain: {
        // A missing key is checked in the keychain, whatever screen is open.
        if (problem && problem->kind == Problem::Kind::keyMissing) {
            startTask(checkKeyAgain(weak, *project));
            break;
        }
        // Otherwise the screen decides what is verified: a release screen its release, a feed
        // upload screen its feed. On other screens, or when the release is gone, nothing starts.
        const ProjectScreen screen = model_->screen(projectID);
        if (const auto releaseID = screen.releaseID()) {
            if (const auto release = model_->release(*releaseID, projectID))
                startTask(model_->verifyUpload(projectID, *release));
        } else if (screen.kind == ProjectScreen::Kind::feedUpload && screen.feed) {
            startTask(model_->verifyFeedUpload(projectID, *screen.feed));
        }
        break;
    }
    case A::cancelRelease:
    case A::discard:
        if (job)
            startTask(model_->discardJob(*job));
        break;
    case A::importFeedFile:
        importFeedFile(*project);
        break;
    case A::finishSetup:
        // The sheet factories can be unset, and calling an empty std::function would throw, so
        // this is tested first.
        if (!sheets_.finishSetup) {
            notBuiltYet("Finish Setup");
            break;
        }
        presentSheet(sheets_.finishSetup(context(), projectID));
        break;
    case A::uploadFiles:
        // With several unfinished releases the first in the model's list is shown; with none the
        // button does nothing.
        if (const auto unfinished = model_->unfinishedReleases(projectID); !unfinished.empty())
            model_->showUpload(projectID, unfinished.front().id);
        break;
    case A::cancelStagedRelease:
        // A card about one release cancels that one, or nothing once it is gone: never another one.
        if (problem && problem->releaseID) {
            if (const auto named = model_->release(*problem->releaseID, projectID))
                cancelStagedRelease(*named);
        } else if (const auto unfinished = model_->unfinishedReleases(projectID); !unfinished.empty()) {
            cancelStagedRelease(unfinished.front());
        }
        break;
    case A::locateProject:
        locateProject(*project);
        break;
    case A::restoreKeyBackup:
        // No window is passed, so the panel goes on the main window.
        restoreKeyBackup(*project, job, nullptr);
        break;
    case A::addUpdaterFile:
        addUpdaterFile(projectID);
        break;
    case A::continueRelease:
        // Continuing needs the job itself; unlike tryAgain, there is no fallback without one.
        if (job)
            startTask(model_->continueRelease(*job));
        break;
    case A::fixSandboxSettings:
        fixSandboxSettings(projectID, job);
        break;
    }
}

void Coordinator::showHowTo(const Problem& problem) {
    if (!sheets_.howTo) {
        notBuiltYet("The how-to sheet");
        return;
    }
    // The factory may return no sheet, and then nothing is presented.
    auto sheet = sheets_.howTo(context(), problem);
    if (!sheet)
        return;
    // The title is set before the move, since the local pointer no longer holds the sheet
    // afterwards.
    sheet->setWindowTitle(QString::fromStdString(problem.title));
    presentSheet(std::move(sheet));
}

} // namespace qm
