#include "Quillmark/Model/AppModel.hpp"

#include "Quillmark/Model/StagingFolders.hpp"
#include "Quillmark/Model/UploadProblems.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

namespace qm {

Task<void> AppModel::uploadStagedFeed(Uuid projectID, StagedFeed staged) {
    // What follows reads the app's history: one load() hasn't read yet is waited for.
    if (!isHistoryRead(projectID))
        co_await historyRead(projectID);
    const auto found = project(projectID);
    if (!found)
        co_return;
    const auto location = feedLocation(staged.separateFeedURL, *found);
    if (!location)
        co_return;
    // A feed that lists a release shares that release's entry, which the upload screen follows.
    const Uuid key = staged.newestReleaseID.value_or(projectID);
    const auto file = StagingFolders::trustedStagedFile(staged.folder, staged.appcast, env.pipeline.releasesRoot,
                                                        found->releaseFolderOverride);
    if (!file) {
        refuseUpload(key, {location->appcastFilename()}, untrustedStagedFeedProblem(staged.appcast));
        co_return;
    }
    const std::vector<UploadFile> files{{UploadFile::Kind::feed, *file, location->feedURL, std::nullopt}};
    const auto weak = weakSelf();
    const bool uploaded = co_await upload(key, *found, files);
    if (!uploaded || weak.expired())
        co_return;
    co_await verifyFeedUpload(projectID, staged);
}

} // namespace qm
