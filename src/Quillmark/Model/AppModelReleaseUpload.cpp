#include "Quillmark/Model/AppModel.hpp"

#include "Hosting/UploadVerifier.hpp"
#include "Platform/Concurrency/CancellationError.hpp"
#include "Quillmark/Model/UploadHost.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <chrono>

namespace qm {

namespace {

/// Between the two feed requests that tell a cached feed from a missing upload.
constexpr auto ageProbeDelay = std::chrono::seconds(2);

/// The location of the release's separate feed when it has one, else the project's.
std::optional<UploadLocation> releaseLocation(const Release& release, const Project& project) {
    if (release.separateFeedURL) {
        if (const auto feed = Url::parse(*release.separateFeedURL)) {
            const Url folder = UploadLocation::withTrailingSlash(feed->deletingLastPathComponent());
            return UploadLocation{folder, *feed, folder};
        }
    }
    return project.uploadLocation();
}

} // namespace

std::optional<std::vector<UploadFile>> AppModel::uploadFiles(const Release& release, const Project& project) {
    if (!release.stagedFolder)
        return std::nullopt;
    const auto location = releaseLocation(release, project);
    if (!location)
        return std::nullopt;
    const std::filesystem::path folder(*release.stagedFolder);
    const FileDigest digest{release.sha256, release.length};
    return std::vector<UploadFile>{
        {UploadFile::Kind::archive, folder / release.archiveFilename, location->enclosureURL(release.archiveFilename),
         digest},
        {UploadFile::Kind::latest, folder / release.latestFilename, location->enclosureURL(release.latestFilename),
         digest},
        {UploadFile::Kind::feed, folder / location->appcastFilename(), location->feedURL, std::nullopt},
    };
}

Task<void> AppModel::uploadRelease(Uuid projectID, Uuid releaseID, bool notifyWhenLive) {
    const auto found = project(projectID);
    if (!found)
        co_return;
    const auto host = UploadHost::of(*found);
    if (!host)
        co_return;
    const auto recorded = release(releaseID, projectID);
    if (!recorded)
        co_return;
    const auto files = uploadFiles(*recorded, *found);
    if (!files)
        co_return;

    const auto weak = weakSelf();
    // A release cancelled while its upload waited is no longer there to upload.
    std::function<bool()> stillThere = [this, releaseID, projectID] {
        return release(releaseID, projectID).has_value();
    };
    Task<bool> uploading = upload(recorded->id, *found, *files, std::move(stillThere));
    const bool uploaded = co_await std::move(uploading);
    if (!uploaded || weak.expired())
        co_return;
    co_await checkReleaseLive(projectID, *recorded);
    if (weak.expired() || !notifyWhenLive)
        co_return;

    const bool live = uploadChecks.read([&](const auto& all) {
        const auto check = all.find(recorded->id);
        return check != all.end() && check->second.kind == UploadCheckState::Kind::live;
    });
    if (!live || !env.preferences().notifyWhenReady())
        co_return;
    const std::string key = recorded->id.text() + "-live";
    if (notified.read([&](const auto& keys) { return keys.contains(key); }))
        co_return;
    notified.mutate([&](auto& keys) { keys.insert(key); });
    notifier().post(found->name + " " + recorded->version + " is live",
                    "Uploaded to " + host->placeName() + " and checked. People get it the next time " + found->name +
                        " looks for updates.",
                    projectID);
}

Task<void> AppModel::uploadAutomatically(Release recorded) {
    const auto found = project(recorded.projectID);
    if (!found)
        co_return;
    // R2 settings decide alone when both are present: UploadHost prefers them.
    const auto host = UploadHost::of(*found);
    if (!host || !host->automatic())
        co_return;
    const auto current = release(recorded.id, recorded.projectID);
    if (!current || current->uploadStatus != UploadStatus::staged)
        co_return;
    auto shown = screens.get();
    shown[found->id] = ProjectScreen::upload(current->id);
    screens.set(std::move(shown));
    co_await uploadRelease(found->id, current->id, true);
}

Task<void> AppModel::checkReleaseLive(Uuid projectID, Release release) {
    const auto found = project(projectID);
    if (!found)
        co_return;
    const auto location = releaseLocation(release, *found);
    if (!location)
        co_return;
    uploadChecks.mutate([&](auto& all) { all[release.id] = UploadCheckState::checking(); });
    const std::vector<ExpectedFile> expected{
        {release.archiveFilename, location->enclosureURL(release.archiveFilename), release.length, release.sha256},
        {release.latestFilename, location->enclosureURL(release.latestFilename), release.length, release.sha256},
    };
    const auto verifier = std::make_shared<UploadVerifier>(env.fetcher, ageProbeDelay, env.clock);
    // Lambdas are named before co_await: g++ 12 destroys the captures of a temporary in a co_await twice.
    auto verify = [verifier, name = found->name, version = release.version, feed = location->feedURL,
                   build = release.build, expected](std::stop_token stop) {
        return verifier->verify(name, version, feed, build, expected, stop);
    };
    const UploadCheckOutcome outcome = co_await background(std::move(verify));
    if (outcome.problem) {
        uploadChecks.mutate([&](auto& all) { all[release.id] = UploadCheckState::failed(*outcome.problem); });
        co_return;
    }
    Release verified = release;
    verified.uploadStatus = UploadStatus::verifiedLive;
    verified.verifiedAt = time::toTimestamp(env.clock->now());
    auto record = [store = env.store, verified, projectID] {
        store->saveRelease(verified);
        return store->loadHistory(projectID);
    };
    const auto history = co_await background(std::move(record));
    histories.mutate([&](auto& all) { all[projectID] = history; });
    uploadChecks.mutate([&](auto& all) { all[release.id] = UploadCheckState::live(); });
}

} // namespace qm
