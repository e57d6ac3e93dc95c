#include "Quillmark/Model/AppModel.hpp"

#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "ProjectIntegration/BackupManager.hpp"
#include "ProjectIntegration/ProjectWriter.hpp"
#include "Quillmark/Model/FeedDestination.hpp"
#include "Quillmark/Model/UploadHost.hpp"
#include "ReleaseCore/Records/TrackConfigurations.hpp"
#include "ReleaseCore/Records/TypedName.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"
#include "ReleasePipeline/NotaryKeySetup.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <utility>

namespace qm {
namespace {

constexpr std::string_view notaryKeyIDKey = "QMNotaryKeyID";
constexpr std::string_view unknownAppRefusal = "This app isn't in Quillmark any more.";

/// Key ids are ASCII letters and digits; anything else stays as typed.
std::string uppercased(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

/// Saves the project; false (after the model's error alert) when that fails.
Task<bool> savedShowingErrors(AppModel& model, Project edited) {
    try {
        co_await model.saveProject(std::move(edited));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        model.presentError(error);
        co_return false;
    }
    co_return true;
}

} // namespace

bool AppModel::isNotaryKeyInUse() const {
    for (const auto& each : projects.get())
        if (busyJob(each.id))
            return true;
    return false;
}

std::optional<std::string> AppModel::separateFeedRefusal(const Track& track, const Uuid& projectID) const {
    if (track.destination.kind != TrackDestination::Case::separateFeed)
        return std::nullopt;
    const auto location = track.separateLocation();
    if (!location)
        return "The upload folder isn't a web address.";
    const auto app = project(projectID);
    if (!app)
        return std::nullopt;
    const auto host = UploadHost::of(*app);
    const auto own = app->uploadLocation();
    const auto keys = destinationKeys({location->feedURL}, host, own);
    auto meets = [&keys](const std::set<std::string>& others) {
        return std::any_of(others.begin(), others.end(),
                           [&keys](const std::string& key) { return keys.count(key) > 0; });
    };
    if (own && meets(destinationKeys({own->feedURL}, host, own)))
        return text::sentence("Use a different folder from {}'s own feed, or choose a channel instead.", app->name);
    // Two tracks in one folder would write one appcast.xml, each release replacing the other track's feed.
    for (const Track& other : app->extraTracks()) {
        const auto otherLocation = other.id == track.id ? std::nullopt : other.separateLocation();
        if (otherLocation && meets(destinationKeys({otherLocation->feedURL}, host, own)))
            return text::sentence("The {} track's feed already goes to that folder. Choose another folder.",
                                  other.name);
    }
    if (const auto sharing = projectSharingFeed(projectID, keys))
        return text::sentence("{}'s feed already goes to that folder. Choose another folder.", sharing->name);
    // The feed change points the track's configuration at its feed; whatever else builds with it would follow.
    return configurationClash(*app, track);
}

Task<AppModel::TrackChange> AppModel::addTrack(Track track, Uuid projectID) {
    if (auto lock = settingsLock(projectID))
        co_return TrackChange{false, std::move(lock)};
    auto edited = project(projectID);
    if (!edited)
        co_return TrackChange{false, std::string(unknownAppRefusal)};
    if (auto refusal = typedNameProblem(track.name))
        co_return TrackChange{false, std::move(refusal)};
    if (auto refusal = separateFeedRefusal(track, projectID))
        co_return TrackChange{false, std::move(refusal)};
    // A channel on a separate feed's configuration would read that feed.
    if (auto clash = configurationClash(*edited, track))
        co_return TrackChange{false, std::move(clash)};
    auto tracks = edited->extraTracks();
    tracks.push_back(std::move(track));
    edited->tracks = std::move(tracks);
    co_return TrackChange{co_await savedShowingErrors(*this, *edited), std::nullopt};
}

Task<AppModel::TrackChange> AppModel::removeTrack(Uuid trackID, Uuid projectID) {
    if (auto lock = settingsLock(projectID))
        co_return TrackChange{false, std::move(lock)};
    auto edited = project(projectID);
    if (!edited)
        co_return TrackChange{false, std::string(unknownAppRefusal)};
    std::vector<Track> remaining;
    for (auto& each : edited->extraTracks())
        if (each.id != trackID)
            remaining.push_back(std::move(each));
    if (remaining.empty())
        edited->tracks.reset();
    else
        edited->tracks = std::move(remaining);
    co_return TrackChange{co_await savedShowingErrors(*this, *edited), std::nullopt};
}

Task<BackupRecord> AppModel::applyTrackFeedPlan(SetupPlan plan, Uuid projectID, std::string trackName) {
    if (auto lock = releaseLock(projectID))
        throw *lock;
    auto write = [writer = projectWriter(projectID), plan = std::move(plan), reason = text::sentence("{} feed", trackName)] {
        return writer.apply(plan, reason);
    };
    co_return co_await background(std::move(write));
}

Task<void> AppModel::takeBackTrackFeedChange(BackupRecord backup, Uuid projectID) {
    if (auto lock = releaseLock(projectID))
        throw *lock;
    // The change never counted: once put back, its backup goes too, or it would be offered for undo as soon as an
    // older change is undone.
    auto undo = [writer = projectWriter(projectID), backup = std::move(backup)] {
        writer.undo(backup);
        writer.backups().discard(backup);
    };
    co_await background(std::move(undo));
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
    if (auto problem = typedNameProblem(name)) {
        alerts_->present(ErrorAlert{text::sentence("{} wasn't renamed", edited->name), std::move(*problem)});
        co_return;
    }
    edited->name = name;
    co_await saveProjectShowingErrors(*edited);
}

class AppModel::NotaryKeySetupScope final {
public:
    explicit NotaryKeySetupScope(AppModel& model) : model_(model), alive_(model.weakSelf()) {
        ++model_.notaryKeySetups_;
    }
    ~NotaryKeySetupScope() {
        // A model that went meanwhile took its count and its waiters with it.
        if (alive_.expired() || --model_.notaryKeySetups_ > 0)
            return;
        for (const auto& waiter : std::exchange(model_.notaryKeyWaiters_, {}))
            waiter->send(true);
    }
    NotaryKeySetupScope(const NotaryKeySetupScope&) = delete;
    NotaryKeySetupScope& operator=(const NotaryKeySetupScope&) = delete;

private:
    AppModel& model_;
    std::weak_ptr<AppModel*> alive_;
};

Task<void> AppModel::notaryKeySettled() {
    if (!isSettingUpNotaryKey())
        co_return;
    auto waiter = std::make_shared<Channel<bool>>();
    notaryKeyWaiters_.push_back(waiter);
    co_await waiter->next();
}

Task<void> AppModel::setUpNotaryKey(std::filesystem::path keyFile, std::string keyID, std::string issuerID) {
    // Counted until the key is stored and read back, or refused: Release… waits for that instead of judging the
    // key the model had before.
    const NotaryKeySetupScope underWay(*this);
    const std::uint64_t generation = ++notaryKeyGeneration_;
    const auto setup = std::make_shared<NotaryKeySetup>(env.notary, env.cachesFolder);
    auto addKey = [setup, keyFile, keyID, issuerID](std::stop_token stop) {
        return setup->addKey(keyFile, keyID, issuerID, stop);
    };
    const std::string profile = co_await background(std::move(addKey));
    // Apple can answer late: a check the user cancelled, or one a newer check overtook, must not put its key
    // back over the one the user chose since.
    if (generation != notaryKeyGeneration_) {
        log.notice("A notary key check answered after it was cancelled or replaced; its key isn't used");
        throw CancellationError();
    }
    // The three keys are written together: a new key replaces the profile, its id and its date as a whole.
    auto& defaults = *env.defaults;
    defaults.set(DefaultsKey<std::string>{AppPreferences::notaryProfileKey, {}}, profile);
    // The key id as the profile's name has it (trimmed, upper-cased): an id typed with a space around it must not
    // be stored apart from the profile made of it.
    constexpr std::string_view profilePrefix = "Quillmark-";
    const std::string storedID =
        profile.starts_with(profilePrefix) ? profile.substr(profilePrefix.size()) : uppercased(text::trimmed(keyID));
    defaults.set(DefaultsKey<std::string>{notaryKeyIDKey, {}}, storedID);
    defaults.set(DefaultsKey<Timestamp>{AppPreferences::notaryAddedAtKey, {}}, time::toTimestamp(env.clock->now()));
    co_await refreshStatus();
}

} // namespace qm
