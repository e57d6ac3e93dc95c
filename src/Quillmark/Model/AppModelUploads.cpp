/*
 * Sends release files to a project's R2 or FTP host and answers questions about who uploads where.
 * An upload first waits until nothing else of its project is running, then enters itself in
 * hostUploads and works in the background, while its progress and outcome come back into that
 * entry. Entries are found by key, and isUploading looks under the project's id and the ids of its
 * releases. The remaining methods keep two projects from sharing a feed, remove secrets that no
 * stored project uses, and describe the web address from which an app is served by Cloudflare.
 */
#include "Quillmark/Model/AppModel.hpp"

#include "Cloudflare/DomainName.hpp"
#include "Diagnostics/Redactor.hpp"
#include "Hosting/FTPUploader.hpp"
#include "Hosting/R2Destination.hpp"
#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Quillmark/Model/FeedDestination.hpp"
#include "Quillmark/Model/UploadHost.hpp"
#include "Quillmark/Model/UploadProblems.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <algorithm>
#include <chrono>
#include <stop_token>

namespace qm {

namespace {

/// How often a waiting upload looks whether the project's other upload has ended.
constexpr auto uploadPollInterval = std::chrono::milliseconds(250);

/// The card of an error neither uploader names, in the form of their "didn't finish" cards.
Problem unexpectedUploadProblem(const UploadHost& host, const std::exception& error) {
    Problem problem;
    problem.kind = Problem::Kind::uploadFailed;
    // A host without R2 settings must have FTP settings: they are read unchecked here and in
    // upload.
    problem.title = host.r2() ? "The upload to Cloudflare didn't finish"
                              : text::sentence("The upload to {} didn't finish", host.ftpSettings()->serverDisplayName());
    problem.message = Redactor::redact(error.what());
    problem.mainAction = Problem::Action::tryAgain;
    return problem;
}

// Works on its own copy, so the caller's order stays. The stable sort keeps files of one kind in
// the order given, so equal input gives an equal list, which upload relies on when it compares
// names after a wait.
std::vector<std::string> sortedNames(std::vector<UploadFile> files) {
    std::stable_sort(files.begin(), files.end(),
                     [](const UploadFile& a, const UploadFile& b) { return a.kind < b.kind; });
    std::vector<std::string> names;
    for (const UploadFile& file : files)
        names.push_back(file.filename());
    return names;
}

} // namespace

// True means the files are up, through this run or through one under the same key that finished
// during the wait. False covers a refusal, a failure and a cancelled wait; a failure's card is
// left in hostUploads. After a wait only the id of the given project still counts, because the
// project is read anew.
Task<bool> AppModel::upload(Uuid key, Project given, std::vector<UploadFile> files, std::function<bool()> stillNeeded) {
    if (!UploadHost::of(given))
        co_return false;
    const auto runningUnder = [this](const Uuid& k) {
        return hostUploads.read([&](const auto& all) {
            const auto found = all.find(k);
            return found != all.end() && found->second.isRunning();
        });
    };
    // One run at a time for each key: a second start leaves the running entry untouched.
    if (runningUnder(key))
        co_return false;

    const std::vector<std::string> names = sortedNames(files);
    const auto weak = weakSelf();
    // Remembered to tell, after the wait, whether another call has started a run under this key.
    const std::uint64_t runsBefore = uploadRuns_[key];
    // While it waits its files show as queued, so the screen never offers to start it again; an upload that
    // ends up not running takes its queued entry away again.
    const auto dropQueued = [this, &key] {
        hostUploads.mutate([&](auto& all) {
            // The entry goes only while it is still queued. If a run under the same key has
            // replaced it, that run's state must stay.
            if (const auto found = all.find(key); found != all.end() && found->second.queued)
                all.erase(found);
        });
    };
    bool waited = false;
    // A queued entry must not count as running, or isUploading would find this upload's own entry
    // and the wait would never end.
    while (isUploading(given.id)) {
        // Written in the first round only: later the key may hold the state of another run, which
        // must not be overwritten.
        if (!waited)
            hostUploads.mutate([&](auto& all) { all[key] = HostUploadState::queuedBehindAnother(names); });
        waited = true;
        try {
            co_await sleepFor(env.clock, uploadPollInterval);
        } catch (const CancellationError&) {
            // The wait can be cancelled because the model is going away, and dropQueued reaches
            // into the model.
            if (!weak.expired())
                dropQueued();
            co_return false;
        }
        if (weak.expired())
            co_return false;
    }
    if (waited) {
        // The other upload may have done this one's work, or made it pointless.
        if (runningUnder(key))
            co_return false;
        // Both tests are needed. If the count was 3 and is now 4, a run started meanwhile, but it
        // did this one's work only if it finished with the same list of names. The finished entry
        // then stays as it is.
        const bool doneMeanwhile = uploadRuns_[key] != runsBefore && hostUploads.read([&](const auto& all) {
            const auto found = all.find(key);
            return found != all.end() && found->second.finished && found->second.files == names;
        });
        if (doneMeanwhile)
            co_return true;
        // Asked only after a wait, since a call that starts at once has just been decided on.
        // Without a function the upload counts as still needed.
        if (stillNeeded && !stillNeeded()) {
            dropQueued();
            co_return false;
        }
    }

    // The project may have been edited or removed during the wait, so host and location come from
    // the stored one and not from the copy passed in.
    const auto fresh = project(given.id);
    const auto host = fresh ? UploadHost::of(*fresh) : std::nullopt;
    if (!host) {
        dropQueued();
        co_return false;
    }

    // No co_await lies between the last isUploading test and the new entry, so no other coroutine
    // on this thread can start an upload in between. The count rises only for runs that get this
    // far, which is what waiting calls compare.
    ++uploadRuns_[key];
    hostUploads.mutate([&](auto& all) { all[key] = HostUploadState::starting(names); });
    uploadChecks.mutate([&](auto& all) { all.erase(key); });

    const auto location = fresh->uploadLocation();
    // saveUploadSettings makes the same test, but an upload is what would overwrite the other
    // app's feed, so it is repeated here. The entry made above gives the problem a place to show.
    if (const auto other = projectSharingFeed(fresh->id, destinationKeys(feedURLs(*fresh), host, location))) {
        hostUploads.mutate([&](auto& all) { all[key].problem = sharedFeedProblem(other->name); });
        co_return false;
    }

    // Progress goes through the main queue in the order the uploader reports it; the outcome is posted after the
    // last event, so every event is applied before the outcome is recorded.
    MainQueue* queue = mainQueue_;
    // Captures the queue, the weak reference and the key, never the model itself: the uploader may
    // report from a background thread, and the model is only touched inside the posted block.
    const UploadEventHandler onEvent = [queue, weak, key](const UploadEvent& event) {
        queue->post([weak, key, event] {
            const auto self = weak.lock();
            if (!self)
                return;
            AppModel& model = **self;
            // An entry removed meanwhile is not brought back by a late event.
            const bool exists = model.hostUploads.read([&](const auto& all) { return all.contains(key); });
            if (!exists)
                return;
            // The event is applied to a copy, and the store is written only when apply reports a
            // change.
            HostUploadState next = model.hostUploads.read([&](const auto& all) { return all.at(key); });
            if (next.apply(event))
                model.hostUploads.mutate([&](auto& all) { all[key] = std::move(next); });
        });
    };
    // Names the address in the error raised when the project has no upload location; an empty list
    // of files gives an empty text.
    const std::string firstAddress = files.empty() ? std::string() : files.front().servedAt.text();

    // The upload stops with the model (a quit): an automatic one is taken up again at the next start.
    std::function<std::optional<Problem>(std::stop_token)> work;
    if (const auto* r2 = host->r2()) {
        std::shared_ptr<const R2Host> store;
        // Without a location no client is made. The work below then throws before it would use the
        // empty pointer, so the user still gets a proper card.
        if (location)
            store = uploadClients.r2Host ? uploadClients.r2Host(*r2) : makeR2Host(env, *r2);
        // Everything is captured by value, so the work doesn't depend on the model or on this
        // coroutine's variables.
        work = [settings = *r2, store, location, files, onEvent, firstAddress,
                host = *host](std::stop_token stop) -> std::optional<Problem> {
            // Errors become the returned Problem. The handler for the uploader's own error comes
            // first because its card is more exact than the general one.
            try {
                if (!location)
                    throw R2Error::outsideBucket(firstAddress);
                R2Uploader{store, settings, location->hostSet()}.upload(files, onEvent, std::move(stop));
                return std::nullopt;
            } catch (const R2Error& error) {
                return r2UploadProblem(error, settings);
            } catch (const std::exception& error) {
                return unexpectedUploadProblem(host, error);
            }
        };
    } else {
        const FTPUploadSettings settings = *host->ftpSettings();
        std::shared_ptr<FTPClient> client;
        if (location)
            client = uploadClients.ftpClient ? uploadClients.ftpClient(settings) : makeFTPClient(env, settings, {});
        // Follows the same pattern as the R2 work, with the FTP client and its own error type.
        work = [settings, client, location, files, onEvent, firstAddress,
                host = *host](std::stop_token stop) -> std::optional<Problem> {
            try {
                if (!location)
                    throw FTPError::outsideFolders(firstAddress);
                FTPUploader{client, settings, *location}.upload(files, onEvent, std::move(stop));
                return std::nullopt;
            } catch (const FTPError& error) {
                return ftpUploadProblem(error, settings);
            } catch (const std::exception& error) {
                return unexpectedUploadProblem(host, error);
            }
        };
    }
    // Once the uploader has started, what it did counts, even for a task cancelled meanwhile.
    std::optional<Problem> problem = co_await backgroundToTheEnd(std::move(work));
    if (weak.expired())
        co_return false;

    // Read before the lambda moves the problem away, so the result doesn't rest on a moved-from
    // value.
    const bool succeeded = !problem;
    hostUploads.mutate([&](auto& all) {
        const auto found = all.find(key);
        // If the entry was removed during the upload there is nowhere to record the outcome, but
        // the caller still gets it.
        if (found == all.end())
            return;
        if (problem)
            found->second.problem = std::move(problem);
        else
            found->second.finished = true;
    });
    co_return succeeded;
}

// Records an upload that was turned down as one that started and failed at once, so it shows its
// files and card like any failed upload. A running upload under the key keeps its state, and
// uploadRuns_ stays as it is because nothing ran.
void AppModel::refuseUpload(const Uuid& key, std::vector<std::string> names, Problem problem) {
    hostUploads.mutate([&](auto& all) {
        const auto found = all.find(key);
        if (found != all.end() && found->second.isRunning())
            return;
        HostUploadState refused = HostUploadState::starting(std::move(names));
        refused.problem = std::move(problem);
        all[key] = std::move(refused);
    });
    uploadChecks.mutate([&](auto& all) { all.erase(key); });
}

bool AppModel::isUploading(const Uuid& projectID) const {
    std::set<Uuid> keys{projectID};
    for (const Release& release : history(projectID).releases)
        keys.insert(release.id);
    return hostUploads.read([&](const auto& all) {
        return std::any_of(all.begin(), all.end(),
                           [&](const auto& entry) { return entry.second.isRunning() && keys.contains(entry.first); });
    });
}

// Returns the first other project with at least one destination key in common. The project named
// by skipping is left out, as it would otherwise clash with its own stored settings. The keys
// passed in must come from destinationKeys, or they won't compare.
std::optional<Project> AppModel::projectSharingFeed(const Uuid& skipping, const std::set<std::string>& keys) const {
    for (const Project& other : projects.get()) {
        if (other.id == skipping)
            continue;
        const auto otherKeys = destinationKeys(other);
        if (std::any_of(otherKeys.begin(), otherKeys.end(), [&](const std::string& k) { return keys.contains(k); }))
            return other;
    }
    return std::nullopt;
}

// Throws instead of returning the clash. saveUploadSettings calls it before storing any secret, so
// a refusal leaves nothing behind.
void AppModel::checkFeedNotShared(const Uuid& skipping, const std::set<std::string>& keys) const {
    if (const auto other = projectSharingFeed(skipping, keys))
        throw ReleaseLock(sharedFeedMessage(other->name));
}

// Call this once the stored projects are as they should stay: after a save with the project as it
// was, after a failed save with the edited one. The project itself is among those searched, so a
// key it still uses is kept.
void AppModel::forgetUnusedSecrets(const Project& previous) {
    const std::vector<Project> all = projects.get();
    if (previous.r2) {
        // If two projects use one key and one of them moves to another, the secret stays for the
        // project that still needs it.
        const bool used = std::any_of(all.begin(), all.end(),
                                      [&](const Project& p) { return p.r2 && p.r2->keyID == previous.r2->keyID; });
        if (!used)
            env.r2Secrets->remove(previous.r2->keyID);
    }
    if (previous.ftp) {
        const std::string account = previous.ftp->passwordAccount();
        // Compared by account, the name the password is stored under, so other differences between
        // two projects' settings don't matter.
        const bool used = std::any_of(all.begin(), all.end(),
                                      [&](const Project& p) { return p.ftp && p.ftp->passwordAccount() == account; });
        if (!used)
            env.ftpPasswords->remove(account);
    }
}

// Gives nullopt when the project has no upload location or one of its hosts isn't a valid domain
// name. Otherwise the loops below add the tracks' feeds and the latest-file addresses, and decide
// whether the address is live.
std::optional<CloudflareAppAddress> AppModel::cloudflareAppAddress(const Project& project) const {
    const auto location = project.uploadLocation();
    if (!location)
        return std::nullopt;
    std::optional<std::string> publicKey;
    // A pinned key wins over the one in the project's Sparkle settings, which is not consulted
    // even if the two differ.
    if (project.pinned)
        publicKey = project.pinned->publicKey;
    else if (project.sparkle)
        publicKey = project.sparkle->publicKey;
    CloudflareAppAddress address = CloudflareAppAddress::make(*location, std::nullopt, {}, publicKey, false);
    const std::vector<std::string> hosts = location->hosts();
    if (std::any_of(hosts.begin(), hosts.end(), [](const std::string& h) { return !isValidDomainName(h); }))
        return std::nullopt;
    const auto servedHere = [&](const Url& url) {
        if (!url.host())
            return false;
        // Host names ignore case, but only this side is lower-cased, so the location's hosts must
        // already be in lower case.
        std::string host = *url.host();
        std::transform(host.begin(), host.end(), host.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
    };
    for (const Track& track : project.extraTracks()) {
        const auto trackLocation = track.separateLocation();
        // A track without a separate feed adds no address of its own.
        if (!trackLocation)
            continue;
        const Url& feed = trackLocation->feedURL;
        // A feed on another host isn't part of this address, and one shared with the list so far
        // is entered once.
        if (servedHere(feed) && std::find(address.feeds.begin(), address.feeds.end(), feed) == address.feeds.end())
            address.feeds.push_back(feed);
    }
    // Copies of the app read this address once a release of one of its feeds was proved live there, or when the
    // app's releases were imported from the feed it serves; a release only recorded has reached nobody yet.
    std::set<std::string> feedKeys;
    // Built after the track loop, so a release in a track's separate feed can make the address
    // live too.
    for (const Url& feed : address.feeds)
        feedKeys.insert(feedAddressKey(feed));
    const FeedHistory known = history(project.id);
    for (const Release& release : known.releases) {
        const auto releaseLocation = uploadLocation(release, project);
        const Url latest = releaseLocation->enclosureURL(release.latestFilename);
        // Several releases can have the same latest address, which is listed once.
        if (servedHere(latest) &&
            std::find(address.extras.begin(), address.extras.end(), latest) == address.extras.end())
            address.extras.push_back(latest);
        // Both conditions count: a release proved live in a feed that isn't among these, such as
        // one on a former host, doesn't make this address live.
        if (release.uploadStatus == UploadStatus::verifiedLive &&
            feedKeys.contains(feedAddressKey(releaseLocation->feedURL)))
            address.live = true;
    }
    // An import without items, without a source or with one that can't be parsed leaves live as
    // the releases set it.
    if (known.imported && !known.imported->items.empty() && known.imported->sourceURL)
        if (const auto source = Url::parse(*known.imported->sourceURL);
            source && feedKeys.contains(feedAddressKey(*source)))
            address.live = true;
    return address;
}

} // namespace qm
