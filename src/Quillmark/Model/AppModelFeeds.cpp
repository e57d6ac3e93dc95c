/*
 * Saves edits to releases and turns an app's history into a staged appcast ready for upload. An
 * edit to notes or status is stored in the background, marks the feed as needing an update, and
 * then reloads the history so the model shows what is stored. Staging writes the feed to a folder,
 * clears old upload results and switches the app to the upload screen. A release lock stops all
 * three: saving notes and staging throw it, while setting the status returns quietly.
 */
#include "Quillmark/Model/AppModel.hpp"

#include "Appcast/AppcastValidator.hpp"
#include "Appcast/AppcastWriter.hpp"
#include "Platform/Files/Files.hpp"
#include "Quillmark/Model/StagingFolders.hpp"
#include "ReleaseCore/Engine/EngineError.hpp"
#include "ReleaseCore/Records/ReleaseInputValidation.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <algorithm>

namespace qm {

Task<void> AppModel::saveNotes(Release release, std::string notes) {
    if (auto lock = releaseLock(release.projectID))
        throw *lock;
    Release edited = release;
    edited.notes = ReleaseInputValidation::notes(notes);
    auto save = [store = env.store, edited] { store->saveRelease(edited); };
    // A failed save leaves by exception here, so the feed isn't marked for notes that were never
    // stored.
    co_await background(std::move(save));
    feedNeedsUpdate.mutate([&](auto& all) { all.insert(FeedKey{release.projectID, release.separateFeedURL}); });
    co_await reloadHistory(release.projectID);
}

Task<void> AppModel::setFeedStatus(Release release, FeedStatus status) {
    if (releaseLock(release.projectID))
        co_return;
    Release edited = release;
    edited.feedStatus = status;
    try {
        auto save = [store = env.store, edited] { store->saveRelease(edited); };
        co_await background(std::move(save));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        // The feed is marked all the same; the reloaded history shows the status that is stored.
        log.error("couldn't save the feed status of " + release.version + ": " + error.what());
    }
    feedNeedsUpdate.mutate([&](auto& all) { all.insert(FeedKey{release.projectID, release.separateFeedURL}); });
    co_await reloadHistory(release.projectID);
}

std::vector<FeedKey> AppModel::feedsNeedingUpdate(const Uuid& projectID) const {
    std::vector<FeedKey> keys;
    for (const auto& key : feedNeedsUpdate.get())
        if (key.projectID == projectID)
            keys.push_back(key);
    // A feed without a URL of its own sorts as empty text and so comes first: "b", none, "a"
    // becomes none, "a", "b".
    std::stable_sort(keys.begin(), keys.end(), [](const FeedKey& a, const FeedKey& b) {
        return a.separateFeedURL.value_or("") < b.separateFeedURL.value_or("");
    });
    return keys;
}

std::optional<std::string> AppModel::feedTrackName(const std::optional<std::string>& separateFeedURL,
                                                   const Uuid& projectID) const {
    if (!separateFeedURL)
        return std::nullopt;
    // Kept as a local copy, since `newest` points into it until the return.
    const auto releases = history(projectID).feed(separateFeedURL).releases;
    const Release* newest = nullptr;
    // Builds are compared as versions, not as text, so 10 beats 9. On a tie the earlier entry
    // stays.
    for (const auto& release : releases)
        if (!newest || SparkleVersionComparator::compare(release.build, newest->build) > 0)
            newest = &release;
    return newest ? newest->trackName : std::nullopt;
}

Task<StagedFeed> AppModel::stageFeedUpdate(Uuid projectID, std::optional<std::string> separateFeedURL) {
    // What follows reads the app's history: one load() hasn't read yet is waited for.
    if (!isHistoryRead(projectID))
        co_await historyRead(projectID);
    // Tested after the wait for the history, as a release may have taken the lock during it.
    if (auto lock = releaseLock(projectID))
        throw *lock;
    const auto found = project(projectID);
    if (!found)
        throw EngineError::unknownProject();
    const auto location = feedLocation(separateFeedURL, *found);
    if (!location)
        throw EngineError::unknownProject();

    const auto content = history(projectID).feed(separateFeedURL).live();
    const auto feedName = feedTrackName(separateFeedURL, projectID);
    const Bytes feed = AppcastWriter::write(content, found->name);
    const auto inFeed = content.releasesInFeed();
    // Without a newest release there is no build to check against, so an empty feed skips
    // validation and is still written. That is how a feed loses its last entry.
    if (const auto latest = content.newestInFeed()) {
        std::set<std::string> builds;
        for (const auto& release : inFeed)
            builds.insert(release.build);
        // Runs before the folder is made, so a throw here leaves no files behind.
        AppcastValidator::validate(feed, builds, location->downloadPrefix, latest->build());
    }

    const std::filesystem::path base =
        found->releaseFolderOverride ? std::filesystem::path(*found->releaseFolderOverride) : env.pipeline.releasesRoot;
    const auto folder =
        StagingFolders::feedUpdateFolder(base, found->name, feedName, time::toTimestamp(env.clock->now()));
    std::filesystem::create_directories(folder);
    const auto appcast = folder / location->appcastFilename();
    files::writeAtomically(appcast, std::string_view(reinterpret_cast<const char*>(feed.data()), feed.size()));

    // The first release in the feed lends its id to the upload; an empty feed has none.
    StagedFeed staged{folder.string(), appcast.string(),
                      inFeed.empty() ? std::optional<Uuid>() : std::optional<Uuid>(inFeed.front().id), separateFeedURL,
                      feedName};
    // Must match the key uploadStagedFeed picks: the release's id, or the project's for an empty
    // feed. With another key, the entries cleared below wouldn't be the ones the upload uses.
    const Uuid key = staged.newestReleaseID.value_or(projectID);
    // An upload still running under the key keeps its entry: it counts as uploading until its outcome lands there.
    const bool running = hostUploads.read([&](const auto& all) {
        const auto found = all.find(key);
        return found != all.end() && found->second.isRunning();
    });
    if (!running) {
        uploadChecks.mutate([&](auto& all) { all.erase(key); });
        hostUploads.mutate([&](auto& all) { all.erase(key); });
    }
    // Switched last, once the file is written and any old result is cleared, so the screen doesn't
    // open on an earlier outcome.
    screens.mutate([&](auto& all) { all[projectID] = ProjectScreen::feedUpload(staged); });
    co_return staged;
}

} // namespace qm
