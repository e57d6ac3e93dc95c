#include "Quillmark/Model/AppModel.hpp"

#include "Platform/Text/Text.hpp"
#include "ProjectIntegration/BackupManager.hpp"
#include "ProjectIntegration/ProjectWriter.hpp"
#include "Quillmark/Model/FeedDestination.hpp"
#include "Quillmark/Model/UploadHost.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"
#include "ReleasePipeline/NotaryKeySetup.hpp"

#include <cctype>
#include <exception>

namespace qm {
namespace {

constexpr std::string_view notaryKeyIDKey = "QMNotaryKeyID";

/// Key ids are ASCII letters and digits; anything else stays as typed.
std::string uppercased(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

bool AppModel::isNotaryKeyInUse() const {
    for (const auto& each : projects.get())
        if (busyJob(each.id))
            return true;
    return false;
}

Task<void> AppModel::addTrack(Track track, Uuid projectID) {
    if (settingsLock(projectID))
        co_return;
    auto edited = project(projectID);
    if (!edited)
        co_return;
    if (const auto location = track.separateLocation()) {
        const auto keys = destinationKeys({location->feedURL}, UploadHost::of(*edited), edited->uploadLocation());
        if (projectSharingFeed(projectID, keys))
            co_return;
    }
    auto tracks = edited->extraTracks();
    tracks.push_back(std::move(track));
    edited->tracks = std::move(tracks);
    co_await saveProjectShowingErrors(*edited);
}

Task<void> AppModel::removeTrack(Uuid trackID, Uuid projectID) {
    if (settingsLock(projectID))
        co_return;
    auto edited = project(projectID);
    if (!edited)
        co_return;
    std::vector<Track> remaining;
    for (auto& each : edited->extraTracks())
        if (each.id != trackID)
            remaining.push_back(std::move(each));
    if (remaining.empty())
        edited->tracks.reset();
    else
        edited->tracks = std::move(remaining);
    co_await saveProjectShowingErrors(*edited);
}

void AppModel::applyTrackFeedPlan(const SetupPlan& plan, const Uuid& projectID, const std::string& trackName) {
    if (auto lock = releaseLock(projectID))
        throw *lock;
    const ProjectWriter writer(BackupManager(env.store->backupsFolder(projectID)));
    writer.apply(plan, trackName + " feed");
}

std::string AppModel::cleanedProjectName(std::string_view typed) {
    return text::prefixCharacters(text::trimmed(typed), maximumProjectNameLength);
}

Task<void> AppModel::renameProject(std::string typed, Uuid projectID) {
    if (settingsLock(projectID))
        co_return;
    const auto name = cleanedProjectName(typed);
    auto edited = project(projectID);
    if (!edited || name.empty() || name == edited->name)
        co_return;
    edited->name = name;
    co_await saveProjectShowingErrors(*edited);
}

Task<void> AppModel::setUpNotaryKey(std::filesystem::path keyFile, std::string keyID, std::string issuerID) {
    const auto setup = std::make_shared<NotaryKeySetup>(env.notary, env.cachesFolder);
    auto addKey = [setup, keyFile, keyID, issuerID](std::stop_token stop) {
        return setup->addKey(keyFile, keyID, issuerID, stop);
    };
    const std::string profile = co_await background(std::move(addKey));
    // The three keys are written together: a new key replaces the profile, its id and its date as a whole.
    auto& defaults = *env.defaults;
    defaults.set(DefaultsKey<std::string>{AppPreferences::notaryProfileKey, {}}, profile);
    defaults.set(DefaultsKey<std::string>{notaryKeyIDKey, {}}, uppercased(keyID));
    defaults.set(DefaultsKey<Timestamp>{AppPreferences::notaryAddedAtKey, {}}, time::toTimestamp(env.clock->now()));
    co_await refreshStatus();
}

} // namespace qm
