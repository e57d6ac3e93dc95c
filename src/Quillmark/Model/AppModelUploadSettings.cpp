#include "Quillmark/Model/AppModel.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "Quillmark/Model/FeedDestination.hpp"
#include "Quillmark/Model/UploadHost.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <exception>

namespace qm {

std::optional<ReleaseJob> AppModel::busyJob(const Uuid& projectID) const {
    auto job = latestActiveJob(projectID);
    if (!job)
        return std::nullopt;
    if (job->stage == JobStage::stoppedWaiting)
        return job;
    if (job->isWaitingOnUser())
        return std::nullopt;
    return job;
}

std::optional<std::string> AppModel::settingsLock(const Uuid& projectID) const {
    const auto found = project(projectID);
    if (!found)
        return std::nullopt;
    if (const auto job = busyJob(projectID))
        return text::sentence("{} {} is being released. Its settings can't change until it finishes, or you cancel it.",
                              found->name, job->version);
    if (isUploading(projectID))
        return text::sentence("{} is uploading. Its settings can't change until the upload finishes.", found->name);
    return std::nullopt;
}

Task<void> AppModel::saveUploadSettings(Project edited, std::optional<NewR2Secret> r2Secret,
                                        std::optional<NewFTPPassword> ftpPassword, std::optional<Project> base) {
    if (auto lock = settingsLock(edited.id))
        throw ReleaseLock(*lock);
    checkFeedNotShared(edited.id, destinationKeys(feedURLs(edited), UploadHost::of(edited), edited.uploadLocation()));
    // An R2 secret is hexadecimal: white space around a pasted one is never part of it, and a blank one means the
    // stored secret stays.
    if (r2Secret) {
        if (const std::string secret = text::trimmed(r2Secret->secret); !secret.empty())
            env.r2Secrets->save(secret, r2Secret->keyID);
    }
    if (ftpPassword)
        env.ftpPasswords->save(ftpPassword->password, ftpPassword->settings.passwordAccount());
    const auto previous = project(edited.id);
    try {
        co_await saveProject(edited, std::move(base));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        // A secret saved above for a key or login that no stored project uses must not stay behind.
        forgetUnusedSecrets(edited);
        throw;
    }
    if (previous)
        forgetUnusedSecrets(*previous);
}

} // namespace qm
