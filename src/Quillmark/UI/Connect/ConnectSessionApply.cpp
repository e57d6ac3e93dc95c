// Writing the setup into the project with a backup, and connecting a project for setup by hand.
#include "Quillmark/UI/Connect/ConnectSession.hpp"

#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/BackupManager.hpp"
#include "ProjectIntegration/ProjectWriter.hpp"
#include "ProjectIntegration/SetupError.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "Quillmark/Model/FeedDestination.hpp"
#include "Quillmark/Model/UploadHost.hpp"
#include "SparkleSigning/EdSignature.hpp"
#include "SparkleSigning/SparkleKeyBinder.hpp"
#include "SparkleSigning/SparkleKeyError.hpp"

#include <algorithm>

namespace qm {

namespace {

constexpr const char* setUpReason = "Set Up";

/// The update key an apply settles on.
struct SettledKey {
    std::string account;
    std::string publicKey;
    bool made = false; ///< made now by createKey, not found in the store
};

/// Sets the guard of a running operation, and clears it when the operation ends however it ends.
class Running final {
public:
    explicit Running(bool& flag) : flag_(flag) { flag_ = true; }
    ~Running() { flag_ = false; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    bool& flag_;
};

} // namespace

std::set<std::string> ConnectSession::feedDestinationKeys(const ProjectInspection& read, const AppTargetInfo& app,
                                                          const UploadLocation& location) const {
    Project project = makeProject(read, app, location);
    const auto hosting = r2Hosting();
    std::optional<R2UploadSettings> r2;
    if (hosting && hosting->folder == location.folder.text())
        r2 = hosting->upload;
    carryUploadSettings(project, r2);
    return destinationKeys(project);
}

void ConnectSession::carryUploadSettings(Project& project, const std::optional<R2UploadSettings>& r2) const {
    if (r2) {
        project.r2 = r2;
        project.ftp.reset();
        return;
    }
    const auto stored = model.project(projectID);
    project.r2 = stored ? stored->r2 : std::nullopt;
    project.ftp = stored ? stored->ftp : std::nullopt;
}

void ConnectSession::saveHostingSecret(const Project& project, const std::optional<R2HostingResult>& hosting) {
    if (hosting && project.r2 && project.r2->keyID == hosting->upload.keyID)
        model.env.r2Secrets->save(hosting->secret, hosting->upload.keyID);
}

void ConnectSession::settleHosting(const Project& project, const std::optional<Project>& previous,
                                   const std::optional<R2HostingResult>& hosting) {
    if (hosting && hosting->claim)
        hosting->claim->finish(project.r2 && project.r2->keyID == hosting->claim->keyID());
    if (previous)
        model.forgetUnusedSecrets(*previous);
}

Task<bool> ConnectSession::storeConnected(Project project, std::optional<R2HostingResult> hosting) {
    // Something other than a connection (a history import) may have brought the app in while this one worked.
    if (const auto other = model.otherConnection(project.bundleIdentifier, projectID)) {
        co_await showAlreadyConnectedTo(*other);
        co_return false;
    }
    saveHostingSecret(project, hosting);
    const auto previous = model.project(projectID);
    std::exception_ptr failure;
    try {
        co_await model.saveProject(project);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (failure) {
        // The secret just saved belongs to nothing stored.
        model.forgetUnusedSecrets(project);
        std::rethrow_exception(failure);
    }
    settleHosting(project, previous, hosting);
    // A check that passed before this connection spoke for the project as it was then: one it owes is offered again.
    if (std::find(project.pendingSetup.begin(), project.pendingSetup.end(), PendingSetupItem::setupCheck) !=
        project.pendingSetup.end())
        model.forgetSetupCheck(projectID);
    model.addProject(project, model.history(projectID));
    co_return true;
}

Task<bool> ConnectSession::apply() {
    const auto read = inspection.get();
    const auto location = uploadLocation();
    if (!read || !read->app || !location) {
        applyError = locationProblem.get().value_or(enterFolderText);
        co_return false;
    }
    if (connecting_)
        co_return false;
    // One project per app: held for this connection until it is stored (or the apply fails), so a second
    // connection of the same app finds it taken instead of setting it up again.
    if (const auto other = model.otherConnection(read->app->bundleIdentifier, projectID)) {
        co_await showAlreadyConnectedTo(*other);
        co_return false;
    }
    const auto held = model.holdConnection(read->app->bundleIdentifier, projectID);
    const Running running(connecting_);
    phase = Phase::applying();
    applyError = std::nullopt;
    const auto hosting = r2Hosting();
    const ClaimHold hold(hosting ? hosting->claim : nullptr);

    std::exception_ptr failure;
    try {
        ProjectInspection current = *read;
        if (earlierWrite_) {
            // An earlier apply wrote the project and then failed: plan from what the project holds now.
            auto reinspect = [reader = inspector(), container = url, scheme = read->app->scheme](std::stop_token stop) {
                return reader.inspect(container, scheme, "Release", stop);
            };
            current = co_await background(std::move(reinspect));
            inspection = current;
            replan();
            if (!current.app)
                throw SetupError::noApp();
        }
        const AppTargetInfo app = *current.app;
        model.checkFeedNotShared(projectID, feedDestinationKeys(current, app, *location));

        const auto keyStore = model.env.keyStore;
        const std::string bundle = app.bundleIdentifier;
        SettledKey key;
        if (const auto declared = current.sparkle.publicKey) {
            auto find = [keyStore, declared = *declared, bundle] {
                return SparkleKeyBinder::findAccount(declared, *keyStore, {bundle});
            };
            const auto account = co_await background(std::move(find));
            if (!account)
                throw SparkleKeyError(SparkleKeyError::Kind::notFound,
                                      text::sentence("{} already has an update key (SUPublicEDKey), but it isn't in "
                                                     "this Mac's Keychain. Restore it from its backup first.",
                                                     app.productName));
            key = {*account, *declared, false};
        } else {
            auto settle = [keyStore, bundle] {
                const auto accounts = keyStore->listAccounts();
                if (std::find(accounts.begin(), accounts.end(), bundle) != accounts.end())
                    if (auto found = keyStore->publicKey(bundle))
                        return SettledKey{bundle, *found, false};
                return SettledKey{bundle, keyStore->createKey(bundle), true};
            };
            key = co_await background(std::move(settle));
        }
        if (key.made)
            createdKey_ = std::make_pair(key.account, key.publicKey);
        // A key this session made is still new when a retry finds it: its backup is still owed.
        const bool newKey = key.made || (createdKey_ && *createdKey_ == std::make_pair(key.account, key.publicKey));

        // The plan reads the project's files: off the main thread, as the write.
        auto planWithKey = [current, location = *location, publicKey = key.publicKey] {
            return SetupPlanner::plan(current, location, publicKey);
        };
        const SetupPlan written = co_await background(std::move(planWithKey));
        const std::optional<R2UploadSettings> r2 =
            hosting && hosting->folder == location->folder.text() ? std::optional(hosting->upload) : std::nullopt;
        if (!written.changes.empty()) {
            auto write = [writer = ProjectWriter(BackupManager(model.env.store->backupsFolder(projectID))), written] {
                writer.apply(written, setUpReason);
            };
            co_await background(std::move(write));
        }
        EarlierWrite wrote = earlierWrite_.value_or(EarlierWrite{});
        wrote.newKey = wrote.newKey || newKey;
        wrote.updaterFile = wrote.updaterFile || written.updaterFilePath.has_value();
        earlierWrite_ = wrote;

        Project project = makeProject(current, app, *location);
        carryUploadSettings(project, r2);
        project.sparkle = SparkleBinding{key.account, key.publicKey, EdSignature::fingerprint(key.publicKey)};
        // What the plan can't do (an embedded Sparkle that's too old) keeps the app from being called ready; the
        // follow-up then shows it as steps by hand.
        project.readiness =
            SetupPlanner::leavesSparkleOutdated(current, written) ? Readiness::needsSetup() : Readiness::ready();
        project.keyBackup = wrote.newKey ? KeyBackupState::pending() : KeyBackupState::notNeeded();
        project.pendingSetup.clear();
        if (wrote.newKey)
            project.pendingSetup.push_back(PendingSetupItem::keyBackup);
        if (wrote.updaterFile)
            project.pendingSetup.push_back(PendingSetupItem::updaterHookup);
        project.pendingSetup.push_back(PendingSetupItem::setupCheck);

        if (!co_await storeConnected(project, hosting))
            co_return false;
        earlierWrite_.reset();
        phase = Phase::done(projectID);
        co_return true;
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    log.notice("couldn't set up " + displayName() + ": " + userFacingMessage(failure));
    applyError = userFacingMessage(failure);
    // The page shown again lists the steps of a plan for the folder and the project as they are now.
    co_await planned();
    phase = Phase::needsSetup();
    co_return false;
}

Task<std::optional<Uuid>> ConnectSession::connectByHand() {
    const auto read = inspection.get();
    if (!read || !read->app || connecting_)
        co_return std::nullopt;
    if (const auto other = model.otherConnection(read->app->bundleIdentifier, projectID)) {
        co_await showAlreadyConnectedTo(*other);
        co_return std::nullopt;
    }
    const auto held = model.holdConnection(read->app->bundleIdentifier, projectID);
    const Running running(connecting_);
    const auto hosting = r2Hosting();
    const ClaimHold hold(hosting ? hosting->claim : nullptr);
    const AppTargetInfo app = *read->app;
    const auto typed = uploadLocation();

    std::exception_ptr failure;
    try {
        if (typed)
            model.checkFeedNotShared(projectID, feedDestinationKeys(*read, app, *typed));
        const UploadLocation location =
            typed ? *typed : UploadLocation::forFolder(*Url::parse(std::string("https://") + placeholderHost + "/"));
        Project project = makeProject(*read, app, location);
        if (!typed)
            project.uploadFolder.reset();
        std::optional<R2UploadSettings> r2;
        if (typed && hosting && hosting->folder == typed->folder.text())
            r2 = hosting->upload;
        carryUploadSettings(project, r2);
        project.readiness = Readiness::needsSetup();
        project.pendingSetup = {PendingSetupItem::setupCheck};
        if (!co_await storeConnected(project, hosting))
            co_return std::nullopt;
        phase = Phase::done(projectID);
        co_return projectID;
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    applyError = userFacingMessage(failure);
    co_return std::nullopt;
}

} // namespace qm
