#include "Quillmark/Model/AppModel.hpp"

#include "Appcast/AppcastEntry.hpp"
#include "Appcast/AppcastWriter.hpp"
#include "Hosting/UploadVerifier.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Quillmark/Model/ErrorAlert.hpp"
#include "Quillmark/Model/StagingFolders.hpp"
#include "Quillmark/Model/UploadProblems.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <chrono>
#include <exception>

namespace qm {
namespace {

/// Between the two feed requests that tell a cached feed from a missing upload.
constexpr auto ageProbeDelay = std::chrono::seconds(2);

ExpectedFile expectedArchive(const Release& release, const std::string& filename, const UploadLocation& location) {
    return ExpectedFile{filename, location.enclosureURL(filename), release.length, release.sha256};
}

/// The problem shown when the files are live but the release record couldn't be updated: the release stays staged
/// on disk, so the screen must not call it live.
Problem unrecordedLiveProblem(const Project& project, const Release& release, const std::string& reason) {
    Problem problem;
    problem.kind = Problem::Kind::generic;
    problem.severity = Problem::Severity::error;
    problem.title = text::sentence("{} {} is live, but Quillmark couldn't record it", project.name, release.version);
    problem.message = "Its history still shows it as waiting to upload. Check again to record it.";
    problem.mainAction = Problem::Action::checkAgain;
    problem.details = reason;
    return problem;
}

} // namespace

std::optional<UploadLocation> AppModel::feedLocation(const std::optional<std::string>& separateFeedURL,
                                                     const Project& project) {
    if (separateFeedURL)
        if (const auto url = Url::parse(*separateFeedURL))
            return UploadLocation::forFeedURL(*url);
    return project.uploadLocation();
}

std::optional<UploadLocation> AppModel::uploadLocation(const Release& release, const Project& project) {
    return feedLocation(release.separateFeedURL, project);
}

Task<void> AppModel::verifyUpload(Uuid projectID, Release release) {
    // What follows reads the app's history: one load() hasn't read yet is waited for.
    if (!isHistoryRead(projectID))
        co_await historyRead(projectID);
    const auto found = project(projectID);
    if (!found)
        co_return;
    const auto location = uploadLocation(release, *found);
    if (!location)
        co_return;
    const std::uint64_t run = startCheck(release.id);

    const std::vector<ExpectedFile> files{expectedArchive(release, release.archiveFilename, *location),
                                          expectedArchive(release, release.latestFilename, *location)};
    auto live = history(projectID).feed(release.separateFeedURL).live();
    live.releases.push_back(release);
    const auto newest = live.newestInFeed();
    const std::string build = newest ? newest->build() : release.build;
    // The newest may be another track's release that went live first: the release's own item must be there too,
    // unless it was taken out of the feed.
    const std::optional<std::string> own =
        release.feedStatus == FeedStatus::inFeed ? std::optional(release.build) : std::nullopt;

    const auto verifier = std::make_shared<UploadVerifier>(env.fetcher, ageProbeDelay, env.clock);
    auto verify = [verifier, name = found->name, version = release.version, feed = location->feedURL, build, own,
                   files](std::stop_token stop) {
        return verifier->verify(name, version, feed, build, files, stop, own);
    };
    const UploadCheckOutcome outcome = co_await background(std::move(verify));
    // A check dropped meanwhile was about the place the files went before: what it found tells nothing now.
    if (!checkStands(release.id, run))
        co_return;
    // A release cancelled while it was checked is gone: nothing records it again.
    if (!this->release(release.id, projectID)) {
        finishCheck(release.id, run, std::nullopt);
        co_return;
    }
    if (outcome.problem) {
        finishCheck(release.id, run, UploadCheckState::failed(*outcome.problem));
        co_return;
    }

    Release verified = release;
    verified.uploadStatus = UploadStatus::verifiedLive;
    verified.verifiedAt = time::toTimestamp(env.clock->now());
    // Live: an automatic upload cut off before this check has nothing left to take up.
    verified.automaticUploadStartedAt.reset();
    std::optional<std::string> saveError;
    try {
        auto save = [store = env.store, verified] { store->saveRelease(verified); };
        co_await background(std::move(save));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        saveError = userFacingMessage(error);
    }
    co_await reloadHistory(projectID);
    if (saveError) {
        log.error("couldn't record " + found->name + " " + release.version + " as live: " + *saveError);
        finishCheck(release.id, run, UploadCheckState::failed(unrecordedLiveProblem(*found, release, *saveError)));
        co_return;
    }
    refreshStagedFeeds(projectID, release.separateFeedURL);
    finishCheck(release.id, run, UploadCheckState::live());
}

Task<void> AppModel::verifyFeedUpload(Uuid projectID, StagedFeed feed) {
    // What follows reads the app's history: one load() hasn't read yet is waited for.
    if (!isHistoryRead(projectID))
        co_await historyRead(projectID);
    const auto found = project(projectID);
    if (!found)
        co_return;
    const auto location = feedLocation(feed.separateFeedURL, *found);
    if (!location)
        co_return;
    const Uuid key = feed.newestReleaseID.value_or(projectID);
    const std::uint64_t run = startCheck(key);

    // With nothing live on this feed there is no build to look for, but the host must still serve the staged feed.
    std::vector<ExpectedFile> files;
    std::optional<std::string> build;
    std::string version;
    if (const auto newest = history(projectID).feed(feed.separateFeedURL).live().newestInFeed()) {
        if (const auto* release = newest->asRelease())
            files.push_back(expectedArchive(*release, release->archiveFilename, *location));
        build = newest->build();
        version = newest->version();
    }
    const auto verifier = std::make_shared<UploadVerifier>(env.fetcher, ageProbeDelay, env.clock);
    // An old feed on the host usually lists the same newest build: only the staged file's own bytes prove the
    // upload.
    auto verify = [verifier, name = found->name, version, url = location->feedURL, staged = feed.appcast, build,
                   files](std::stop_token stop) {
        FileDigest digest;
        try {
            digest = fileDigest(staged);
        } catch (const std::exception& error) {
            return UploadCheckOutcome::failed(unreadableStagedFeedProblem(staged, error.what()));
        }
        return verifier->verifyStagedFeed(name, version, url, digest, build, files, stop);
    };
    const UploadCheckOutcome outcome = co_await background(std::move(verify));
    if (!checkStands(key, run))
        co_return;
    if (outcome.problem) {
        finishCheck(key, run, UploadCheckState::failed(*outcome.problem));
        co_return;
    }
    finishCheck(key, run, UploadCheckState::live());
    feedNeedsUpdate.mutate([&](auto& all) { all.erase(FeedKey{projectID, feed.separateFeedURL}); });
    refreshStagedFeeds(projectID, feed.separateFeedURL);
}

std::uint64_t AppModel::startCheck(const Uuid& key) {
    const std::uint64_t run = ++checksStarted_;
    checkRuns_[key] = run;
    uploadChecks.mutate([&](auto& all) { all[key] = UploadCheckState::checking(); });
    return run;
}

bool AppModel::checkStands(const Uuid& key, std::uint64_t run) const {
    const auto found = checkRuns_.find(key);
    return found != checkRuns_.end() && found->second == run;
}

void AppModel::finishCheck(const Uuid& key, std::uint64_t run, std::optional<UploadCheckState> state) {
    if (!checkStands(key, run))
        return;
    checkRuns_.erase(key);
    uploadChecks.mutate([&](auto& all) {
        if (state)
            all[key] = std::move(*state);
        else
            all.erase(key);
    });
}

void AppModel::refreshStagedFeeds(const Uuid& projectID, const std::optional<std::string>& separateFeedURL) {
    const auto found = project(projectID);
    if (!found)
        return;
    const auto location = feedLocation(separateFeedURL, *found);
    if (!location)
        return;
    const auto feedHistory = history(projectID).feed(separateFeedURL);
    const auto live = feedHistory.live();
    for (const auto& release : feedHistory.releases) {
        if (release.uploadStatus != UploadStatus::staged || release.feedStatus != FeedStatus::inFeed)
            continue;
        const auto folder = StagingFolders::trustedStagedFolder(release.stagedFolder, env.pipeline.releasesRoot,
                                                                found->releaseFolderOverride);
        if (!folder)
            continue;
        std::error_code error;
        if (!std::filesystem::is_directory(*folder, error))
            continue;
        try {
            const Bytes feed = AppcastWriter::write(live, found->name, AppcastEntry(release));
            files::writeAtomically(*folder / location->appcastFilename(),
                                   std::string_view(reinterpret_cast<const char*>(feed.data()), feed.size()));
        } catch (const std::exception& failure) {
            log.error("couldn't rewrite the staged feed of " + found->name + " " + release.version + ": " +
                      failure.what());
        }
    }
}

} // namespace qm
