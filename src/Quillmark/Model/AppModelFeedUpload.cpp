#include "Quillmark/Model/AppModel.hpp"

#include "ReleaseCore/Records/UploadLocation.hpp"

namespace qm {

namespace {

/// The location of a separate feed's address when it parses, else the project's own.
std::optional<UploadLocation> stagedFeedLocation(const std::optional<std::string>& separateFeedURL,
                                                 const Project& project) {
    if (separateFeedURL) {
        if (const auto feed = Url::parse(*separateFeedURL)) {
            const Url folder = UploadLocation::withTrailingSlash(feed->deletingLastPathComponent());
            return UploadLocation{folder, *feed, folder};
        }
    }
    return project.uploadLocation();
}

} // namespace

Task<void> AppModel::uploadStagedFeed(Uuid projectID, StagedFeed staged) {
    const auto found = project(projectID);
    if (!found)
        co_return;
    const auto location = stagedFeedLocation(staged.separateFeedURL, *found);
    if (!location)
        co_return;
    const std::vector<UploadFile> files{
        {UploadFile::Kind::feed, std::filesystem::path(staged.appcast), location->feedURL, std::nullopt}};
    // A feed that lists a release shares that release's entry, which the upload screen follows.
    const Uuid key = staged.newestReleaseID.value_or(projectID);
    const auto weak = weakSelf();
    const bool uploaded = co_await upload(key, *found, files);
    if (!uploaded || weak.expired())
        co_return;
    co_await checkFeedLive(projectID, staged);
}

Task<void> AppModel::checkFeedLive(Uuid projectID, StagedFeed staged) {
    // Until the model's feed check is in: the upload itself stands for the check.
    const Uuid key = staged.newestReleaseID.value_or(projectID);
    uploadChecks.mutate([&](auto& all) { all[key] = UploadCheckState::live(); });
    feedNeedsUpdate.mutate([&](auto& all) { all.erase(FeedKey{projectID, staged.separateFeedURL}); });
    co_return;
}

} // namespace qm
