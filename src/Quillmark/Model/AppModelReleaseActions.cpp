/*
 * Starts releases, discards their jobs and cancels staged ones, keeping each app's notes draft and
 * screen in step. Starting hands the notes to a job and drops the draft; discarding the job brings
 * them back as the draft. Cancelling a staged release first asks two locks, one for an unfinished
 * job and one for a running upload or check, and only then moves files to the Trash. A lock comes
 * back as a value whose text says what stands in the way, and an empty one means nothing does.
 */
#include "Quillmark/Model/AppModel.hpp"

#include "Appcast/AppcastImporter.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "Platform/Trash/Trash.hpp"
#include "Quillmark/Model/ProjectLocation.hpp"
#include "Quillmark/Model/StagingFolders.hpp"
#include "Quillmark/Model/XcodeArchiveSearch.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <exception>
#include <system_error>

namespace qm {
namespace {

/// The largest live feed read to see whether it lists a build.
constexpr std::int64_t liveFeedLimit = 5'000'000;

// The link itself is looked at, not its target, so a link whose target is gone still counts and
// can be trashed. A path that can't be examined counts as nothing there.
bool somethingAt(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
}

} // namespace

// The screen and the draft change only once the engine has answered: if starting the job throws,
// the notes draft is still there for another try.
Task<void> AppModel::startRelease(Uuid projectID, std::string version, std::optional<std::string> build,
                                  std::string notes, std::optional<Uuid> trackID) {
    // What follows reads the app's history: one load() hasn't read yet is waited for.
    if (!isHistoryRead(projectID))
        co_await historyRead(projectID);
    // Looked up after the wait, because the app may have been removed meanwhile; removal ends the
    // wait too.
    const auto found = project(projectID);
    if (!found)
        co_return;
    if (!notifier().hasRequestedAuthorization())
        notifier().requestAuthorization();
    const auto track = found->track(trackID);
    // A build the caller gives wins, then the one the history proposes, then "1" when it proposes
    // none. This is why the history must have been read: an unread one would look like an app
    // without releases.
    const std::string chosenBuild = build ? *build : history(projectID).nextBuild().value_or("1");
    const auto notesFormat = found->notesFormat();
    const auto format = found->resolved(track).format;
    const bool simulated = env.simulateApple;
    auto engine = env.engine;
    // Captures by value, since the work runs on another thread and must not lean on this
    // coroutine's variables.
    auto start = [=] {
        return engine->startJob(projectID, version, chosenBuild, notes, notesFormat, track, format, simulated);
    };
    const ReleaseJob job = co_await background(std::move(start));
    // The notes are the job's now: the next release starts afresh.
    notesDrafts_.erase(projectID);
    // The event task may have applied newer states of the job while the engine answered: they stay.
    jobs.mutate([&](auto& all) { all.try_emplace(job.id, job); });
    screens.mutate([&](auto& all) { all[projectID] = ProjectScreen::progress(job.id); });
}

Task<void> AppModel::discardJob(ReleaseJob job) {
    auto engine = env.engine;
    try {
        auto discard = [engine, id = job.id] { engine->discardJob(id); };
        co_await background(std::move(discard));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        // The screen goes home all the same; the job's state arrives through the engine's events.
    }
    // Undoes what startRelease did to the draft, even when the engine failed to discard. Blank
    // notes are skipped, so they don't replace a draft written since.
    if (!text::trimmed(job.notes).empty())
        notesDrafts_[job.projectID] = job.notes;
    screens.mutate([&](auto& all) { all[job.projectID] = ProjectScreen::home(); });
}

std::optional<std::string> AppModel::releaseNotesDraft(const Uuid& projectID) const {
    const auto found = notesDrafts_.find(projectID);
    if (found == notesDrafts_.end())
        return std::nullopt;
    return found->second;
}

// Blank notes remove the draft instead of storing it, so releaseNotesDraft answers empty rather
// than with spaces.
void AppModel::keepReleaseNotesDraft(const Uuid& projectID, std::string notes) {
    if (text::trimmed(notes).empty())
        notesDrafts_.erase(projectID);
    else
        notesDrafts_[projectID] = std::move(notes);
}

void AppModel::showUpload(const Uuid& projectID, const Uuid& releaseID) {
    screens.mutate([&](auto& all) { all[projectID] = ProjectScreen::upload(releaseID); });
}

void AppModel::showHome(const Uuid& projectID) {
    screens.mutate([&](auto& all) { all[projectID] = ProjectScreen::home(); });
}

// Three answers: true when the feed lists the build, false when it surely doesn't, and empty when
// that can't be told, as with no known location, a failed fetch or a feed that can't be parsed.
// Callers must not take empty for false.
Task<std::optional<bool>> AppModel::liveFeedListsBuild(Release release) {
    const auto found = project(release.projectID);
    if (!found)
        co_return std::nullopt;
    const auto location = uploadLocation(release, *found);
    if (!location)
        co_return std::nullopt;
    auto fetcher = env.fetcher;
    std::optional<HTTPFetching::Body> answer;
    try {
        auto fetch = [fetcher, url = location->feedURL](std::stop_token stop) {
            return fetcher->fetch(url, liveFeedLimit, stop);
        };
        answer = co_await background(std::move(fetch));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    const int status = answer->response.statusCode;
    // No feed at that address means the build isn't listed, which is a real answer. Other codes
    // outside 200 to 299, such as 500, say nothing about the feed's contents.
    if (status == 404)
        co_return false;
    if (status < 200 || status > 299)
        co_return std::nullopt;
    try {
        const auto parsed = AppcastImporter::parse(answer->body);
        for (const auto& item : parsed.items)
            if (item.build == release.build)
                co_return true;
        co_return false;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// Both locks are asked before anything is touched, so a refused cancel leaves the files, the
// screen and the history as they were.
Task<void> AppModel::cancelStagedRelease(Release release) {
    if (auto lock = releaseLock(release.projectID))
        throw *lock;
    if (auto lock = uploadLock(release))
        throw *lock;
    auto items = stagedReleaseFiles(release);
    // The data folder's record of this release; a build that could climb out of the project's releases is
    // never turned into a path to trash.
    const auto releases = env.store->projectFolder(release.projectID) / "releases";
    const auto folder = releases / release.build;
    // The parent must be the releases folder itself. Build "42" gives releases/42 and passes;
    // "1/2" has the parent releases/1, and "../x" normalizes to a path beside releases, so both
    // are left out.
    if (isPathInside(folder, releases) && folder.lexically_normal().parent_path() == releases)
        items.push_back(folder);
    for (const auto& item : items)
        if (somethingAt(item))
            trash::moveToTrash(item);
    uploadChecks.mutate([&](auto& all) { all.erase(release.id); });
    const auto shown = screens.read([&](const auto& all) {
        auto it = all.find(release.projectID);
        return it == all.end() ? std::optional<ProjectScreen>() : std::optional<ProjectScreen>(it->second);
    });
    // Only a screen showing this very release goes home; one that shows another release or a job's
    // progress stays.
    if (shown && shown->releaseID() == release.id)
        screens.mutate([&](auto& all) { all[release.projectID] = ProjectScreen::home(); });
    co_await reloadHistory(release.projectID);
}

// Empty when neither an upload nor a check is running for this release. When both are, the upload
// is the one named.
std::optional<ReleaseLock> AppModel::uploadLock(const Release& release) const {
    // The uploader reads the release's files, and a passing live check records the release as live.
    const bool uploading = hostUploads.read([&](const auto& all) {
        const auto found = all.find(release.id);
        return found != all.end() && found->second.isRunning();
    });
    const bool checking = uploadChecks.read([&](const auto& all) {
        const auto found = all.find(release.id);
        return found != all.end() && found->second.kind == UploadCheckState::Kind::checking;
    });
    if (!uploading && !checking)
        return std::nullopt;
    const auto found = project(release.projectID);
    // The release as the sentence names it: "<app> <version>", or the version alone for an app gone meanwhile.
    const std::string named = found ? text::sentence("{} {}", found->name, release.version) : release.version;
    if (uploading)
        return ReleaseLock(named + " is uploading. It can't be cancelled until the upload finishes.");
    return ReleaseLock(named + " is being checked on your host. It can't be cancelled until the check finishes.");
}

// Only lists paths and moves nothing. For an app that is gone, the staged folder is judged without
// a folder override, and no archives are listed, since the search needs the bundle identifier.
std::vector<std::filesystem::path> AppModel::stagedReleaseFiles(const Release& release) const {
    std::vector<std::filesystem::path> items;
    const auto found = project(release.projectID);
    const auto staged =
        StagingFolders::trustedStagedFolder(release.stagedFolder, env.pipeline.releasesRoot,
                                            found ? found->releaseFolderOverride : std::optional<std::string>());
    // A recorded folder that trustedStagedFolder turns down, or that is no longer on the disk, is
    // left out.
    if (staged && somethingAt(*staged))
        items.push_back(*staged);
    if (found)
        for (auto& archive : XcodeArchiveSearch::archives(env.pipeline.archivesRoot, release.version, release.build,
                                                          found->bundleIdentifier))
            items.push_back(std::move(archive));
    return items;
}

// Empty when no job is active, and also when the project is gone, as the sentence needs its name.
std::optional<ReleaseLock> AppModel::releaseLock(const Uuid& projectID) const {
    const auto job = latestActiveJob(projectID);
    if (!job)
        return std::nullopt;
    const auto found = project(projectID);
    if (!found)
        return std::nullopt;
    return ReleaseLock(text::sentence("{} {} isn't finished. Finish or discard it first: it depends on the project and "
                                      "the feed as they are.",
                                      found->name, job->version));
}

} // namespace qm
