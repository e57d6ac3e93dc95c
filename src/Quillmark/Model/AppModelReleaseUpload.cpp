#include "Quillmark/Model/AppModel.hpp"

#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Quillmark/Model/StagingFolders.hpp"
#include "Quillmark/Model/UploadHost.hpp"
#include "Quillmark/Model/UploadProblems.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

namespace qm {

std::optional<std::vector<UploadFile>> AppModel::uploadFiles(const Release& release, const Project& project) const {
    // The record may come from an imported history: its folder and names are read only where Quillmark stages.
    const auto folder = StagingFolders::trustedStagedFolder(release.stagedFolder, env.pipeline.releasesRoot,
                                                            project.releaseFolderOverride);
    if (!folder || !StagingFolders::isFileName(release.archiveFilename) ||
        !StagingFolders::isFileName(release.latestFilename))
        return std::nullopt;
    const auto location = uploadLocation(release, project);
    if (!location)
        return std::nullopt;
    const FileDigest digest{release.sha256, release.length};
    return std::vector<UploadFile>{
        {UploadFile::Kind::archive, *folder / release.archiveFilename, location->enclosureURL(release.archiveFilename),
         digest},
        {UploadFile::Kind::latest, *folder / release.latestFilename, location->enclosureURL(release.latestFilename),
         digest},
        {UploadFile::Kind::feed, *folder / location->appcastFilename(), location->feedURL, std::nullopt},
    };
}

Task<void> AppModel::uploadRelease(Uuid projectID, Uuid releaseID, bool notifyWhenLive) {
    // What follows reads the app's history: one load() hasn't read yet is waited for.
    if (!isHistoryRead(projectID))
        co_await historyRead(projectID);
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
    if (!files) {
        // A staged folder that is recorded but isn't one Quillmark staged into is refused where the user sees it.
        const auto location = uploadLocation(*recorded, *found);
        if (recorded->stagedFolder && location)
            refuseUpload(
                recorded->id, {recorded->archiveFilename, recorded->latestFilename, location->appcastFilename()},
                untrustedStagedFolderProblem(found->name, recorded->version, *recorded->stagedFolder, recorded->id));
        co_return;
    }

    const auto weak = weakSelf();
    // A release cancelled while its upload waited is no longer there to upload.
    std::function<bool()> stillThere = [this, releaseID, projectID] {
        return release(releaseID, projectID).has_value();
    };
    Task<bool> uploading = upload(recorded->id, *found, *files, std::move(stillThere));
    const bool uploaded = co_await std::move(uploading);
    if (!uploaded || weak.expired())
        co_return;
    co_await verifyUpload(projectID, *recorded);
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
    notifier().post(text::sentence("{} {} is live", found->name, recorded->version),
                    text::sentence("Uploaded to {} and checked. People get it the next time {} looks for updates.",
                                   host->placeName(), found->name),
                    projectID);
}

Task<void> AppModel::uploadAutomatically(Release recorded) {
    // What follows reads the app's history: one load() hasn't read yet is waited for.
    if (!isHistoryRead(recorded.projectID))
        co_await historyRead(recorded.projectID);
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

    const auto weak = weakSelf();
    // Noted before the first byte goes: a quit that cuts the upload off leaves the mark, and the next start
    // uploads the release again (what is there already is skipped) and checks it live.
    if (!current->automaticUploadStartedAt) {
        Release marked = *current;
        marked.automaticUploadStartedAt = time::toTimestamp(env.clock->now());
        co_await keepAutomaticUploadMark(marked);
        if (weak.expired())
            co_return;
    }
    co_await uploadRelease(found->id, current->id, true);
    if (weak.expired())
        co_return;
    // Ended in this run, whichever way: a failure shows on the upload screen, and the next start doesn't repeat it.
    // (A release checked live was saved without the mark.)
    if (auto ended = release(current->id, found->id); ended && ended->automaticUploadStartedAt) {
        ended->automaticUploadStartedAt.reset();
        co_await keepAutomaticUploadMark(*ended);
    }
}

Task<void> AppModel::keepAutomaticUploadMark(Release release) {
    try {
        auto save = [store = env.store, release] { store->saveRelease(release); };
        co_await background(std::move(save));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        // The upload goes on all the same; only a quit in the middle of it would then not be taken up again.
        log.error("couldn't note the automatic upload of " + release.version + ": " + error.what());
        co_return;
    }
    co_await reloadHistory(release.projectID);
}

Task<void> AppModel::resumeAutomaticUploads(Uuid projectID) {
    if (!isHistoryRead(projectID))
        co_await historyRead(projectID);
    const auto weak = weakSelf();
    // Oldest first, so a newer release's feed is the one left on the host.
    const auto releases = history(projectID).releases;
    for (auto release = releases.rbegin(); release != releases.rend(); ++release) {
        if (release->uploadStatus != UploadStatus::staged || !release->automaticUploadStartedAt)
            continue;
        log.notice("taking up the automatic upload of " + release->version + " that was cut off");
        co_await uploadAutomatically(*release);
        if (weak.expired())
            co_return;
    }
}

} // namespace qm
