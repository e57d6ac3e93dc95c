#pragma once

#include "Cloudflare/CloudflareAppAddress.hpp"
#include "Diagnostics/DiagnosticLog.hpp"
#include "Hosting/UploadFile.hpp"
#include "Persistence/HistoryImportResult.hpp"
#include "Persistence/HistoryManifest.hpp"
#include "Platform/Concurrency/Channel.hpp"
#include "Platform/Concurrency/MainQueue.hpp"
#include "Platform/Concurrency/Task.hpp"
#include "Platform/Observation/Observable.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "ProjectIntegration/BackupRecord.hpp"
#include "ProjectIntegration/ProjectInspector.hpp"
#include "ProjectIntegration/ProjectWriter.hpp"
#include "ProjectIntegration/SchemeChoices.hpp"
#include "ProjectIntegration/SetupPlan.hpp"
#include "Quillmark/Model/AppEnvironment.hpp"
#include "Quillmark/Model/EnvironmentStatus.hpp"
#include "Quillmark/Model/ErrorAlert.hpp"
#include "Quillmark/Model/HostUploadState.hpp"
#include "Quillmark/Model/Notifier.hpp"
#include "Quillmark/Model/ProcessActivity.hpp"
#include "Quillmark/Model/ProjectScreen.hpp"
#include "Quillmark/Model/ReleaseLock.hpp"
#include "Quillmark/Model/SetupCheckState.hpp"
#include "Quillmark/Model/StagedFeed.hpp"
#include "Quillmark/Model/UploadCheckState.hpp"
#include "Quillmark/Model/UploadClients.hpp"
#include "ReleaseCore/Engine/EngineEvent.hpp"
#include "ReleaseCore/Records/FTPUploadSettings.hpp"
#include "ReleaseCore/Records/FeedHistory.hpp"
#include "ReleaseCore/Records/Problem.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/Release.hpp"
#include "ReleaseCore/Records/ReleaseJob.hpp"
#include "ReleaseCore/Records/Track.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qm {

/// The app without its windows: every connected project with its history, every release job, each project's
/// screen, this machine's release environment and the state of uploads and checks, plus every operation a screen
/// offers. Lives on the main thread; its asynchronous operations are main-thread tasks (`Task`) that run on the
/// main queue and wait for the store, the engine and the tools off it.
///
/// Every observable property goes through `Observable`: assigning an equal value notifies nobody; changing one
/// entry of a collection in place (`mutate`) always notifies. Operations are implemented by concern in
/// AppModel<Concern>.cpp.
class AppModel final {
public:
    /// `mainQueue` and `alerts` must outlive the model. Does no input or output.
    AppModel(AppEnvironment env, MainQueue& mainQueue, ErrorAlertPresenter& alerts);
    /// Cancels every task the model started; a task resumed later finds the model gone and ends.
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // State
    Observable<std::vector<Project>> projects;                     ///< the connected apps, in sidebar order
    Observable<std::map<Uuid, FeedHistory>> histories;             ///< by project id, as last read from the store
    Observable<std::map<Uuid, ReleaseJob>> jobs;                   ///< by job id, as last reported by the engine
    Observable<std::map<Uuid, std::vector<JobLogEntry>>> liveLogs; ///< by job id: lines received while it runs
    Observable<std::optional<Uuid>> selectedProjectID;
    /// By project id: the screen set explicitly; without an entry the screen is derived (screen()).
    Observable<std::map<Uuid, ProjectScreen>> screens;
    Observable<EnvironmentStatus> status;
    /// By project id: a problem outside any job (a missing project file, missing sandbox settings).
    Observable<std::map<Uuid, Problem>> attention;
    /// By release id (a staged feed's check by its newest release id, else the project id).
    Observable<std::map<Uuid, UploadCheckState>> uploadChecks;
    Observable<std::map<Uuid, HostUploadState>> hostUploads;             ///< keyed as the upload flow sets it
    Observable<std::map<Uuid, SetupCheckState>> setupChecks;             ///< by project id
    Observable<std::map<Uuid, std::vector<std::string>>> setupCheckLogs; ///< by project id
    Observable<std::set<FeedKey>> feedNeedsUpdate; ///< feeds to stage and upload again after a history edit
    Observable<bool> isLoaded{false};
    Observable<bool> showsWelcomeTour{false};
    Observable<std::optional<std::string>> loadError; ///< why loading stopped
    /// The time the screens measure waits against; ticked each second while a job waits.
    Observable<Timestamp> clock;
    Observable<std::int64_t> settingsRevision{0}; ///< raised when an app-wide setting changes
    Observable<std::set<std::string>> notified;   ///< keys of the notifications posted in this run
    /// Held while at least one job works; written with mutate(), so every change notifies.
    Observable<std::optional<ProcessActivityToken>> activity;
    /// Jobs whose Continue Release is under way: another continue of one of them does nothing.
    Observable<std::set<Uuid>> continuingJobs;
    /// The apps whose history load() still reads after the window shows (the selected app's is read before). Until
    /// then `histories` holds nothing for one, and whatever needs its history waits for it (historyRead) or refuses.
    Observable<std::set<Uuid>> unreadHistories;

    // Services
    AppEnvironment env;
    DiagnosticLog log{"app"};
    MainQueue& mainQueue() const { return *mainQueue_; }
    Notifier& notifier() { return notifier_; }
    /// The task that consumes the engine's events, once load() started it.
    const std::optional<TaskHandle>& eventTask() const { return eventTask_; }
    /// Whether the clock ticks (load() starts it).
    bool isClockRunning() const { return clockThread_.joinable(); }

    // Tasks
    /// Starts a main-thread task the model owns; it is cancelled when the model goes.
    TaskHandle startTask(Task<void> task);
    /// Shows "Something went wrong" with the error's text.
    void presentError(const std::exception& error);
    void presentError(const std::exception_ptr& error);

    // Loading
    /// The user default holding the sidebar order (project ids, upper-case text).
    static constexpr std::string_view sidebarOrderKey = "QMSidebarOrder";
    static constexpr std::string_view welcomeTourSeenKey = "QMWelcomeTourSeen";
    /// Fills the model from the store and the engine: projects (each followed to where it moved, in sidebar
    /// order), their Sparkle versions and icons, the selected app's history, recovered jobs (pruning the workspaces
    /// of the others), progress screens, selection and the welcome tour, and says it is loaded; then starts the
    /// event and clock tasks, reads the other apps' histories (unreadHistories) and refreshes the environment status.
    /// Never throws: a failure is kept in `loadError` and the model still ends loaded. An app whose history can't
    /// be read shows that problem; the others load as usual.
    Task<void> load();
    /// Ends the welcome tour for good.
    void dismissWelcomeTour();
    /// Whether the project's history has been read (also when it couldn't be: its card says so).
    bool isHistoryRead(const Uuid& projectID) const;
    /// Resumes once the project's history has been read: at once when it has, or when the project is gone.
    Task<void> historyRead(Uuid projectID);
    /// Points a project whose container is gone at the place its bookmark finds (the project file moves with its
    /// parent folder, compared on whole components) and logs the move; false when it stays as it is.
    static bool followMovedProject(Project& project, const DiagnosticLog& log);

    // Lookups
    /// The first project in `projects` with that id.
    std::optional<Project> project(const Uuid& projectID) const;
    /// The project's history, or an empty one.
    FeedHistory history(const Uuid& projectID) const;
    /// The first release with that id in the project's history.
    std::optional<Release> release(const Uuid& releaseID, const Uuid& projectID) const;
    /// The project's newest job (by creation time) that is neither completed nor discarded; a failed job counts.
    std::optional<ReleaseJob> latestActiveJob(const Uuid& projectID) const;
    /// The stored screen, else the progress of the latest active job, else home.
    ProjectScreen screen(const Uuid& projectID) const;

    // Status and readiness
    /// Probes Xcode and lists the signing identities at once, then checks the notarization profile; stores the
    /// result in `status` in one write.
    Task<void> refreshStatus();
    /// Per line (the main feed and each track) its newest release in the feed while still staged; newest first.
    std::vector<Release> unfinishedReleases(const Uuid& projectID) const;
    /// The newest release in the feed of one line (none: the main feed) while still staged.
    std::optional<Release> unfinishedRelease(const Uuid& projectID, const std::optional<Uuid>& trackID) const;
    /// The release's separate feed when its address parses, else the project's own location.
    static std::optional<UploadLocation> uploadLocation(const Release& release, const Project& project);
    struct StatusLine {
        std::string text;
        bool releasing = false; ///< a line about releasing (green), not about setup or a problem (orange)
        bool operator==(const StatusLine&) const = default;
    };
    /// The one line the home screen shows under the app's name.
    StatusLine statusLine(const Project& project) const;
    /// What stops the project from releasing now, or none.
    std::optional<Problem> readinessProblem(const Project& project) const;

    // Project saving
    /// The one way a changed project is stored: keeps the stored pinned identity when the project has none,
    /// keeps a copy of its icon in its data folder, then puts the saved record into `projects` (replacing the one
    /// with its id, else appended). Throws the store's error; `projects` then keeps its old copy. A project
    /// removed in this run, before or while it is saved, is neither stored nor listed again. Operations that save
    /// after waiting look the project up again and apply their own change to the current copy. Only the fields
    /// that differ from `base`, the record the copy was taken from (none: the one in `projects` now), are written
    /// over the stored record: what another save stored meanwhile stays.
    Task<void> saveProject(Project project, std::optional<Project> base = std::nullopt);
    /// The store's writes of projects, one at a time, numbered in the order they are made.
    struct SaveWrites {
        std::mutex lock;
        std::uint64_t written = 0;
    };
    /// Saves in a task of its own; a failure shows "Something went wrong".
    void saveProjectWithoutWaiting(Project project, std::optional<Project> base = std::nullopt);
    /// Saves and waits; a failure shows "Something went wrong" instead of being thrown (a cancellation still is).
    Task<void> saveProjectShowingErrors(Project project);
    /// Copies the project's icon into "Icon" in its data folder as "AppIcon-<ms since 1970>.<extension or icns>",
    /// removes the folder's other entries and the scratch copy this app made of it; gives the copy's path, or none
    /// when there was nothing to copy, the icon already is the kept one, or the copy failed.
    std::optional<std::filesystem::path> keepIconCopy(const Project& project);
    /// "Icon" in the project's data folder.
    std::filesystem::path iconFolder(const Uuid& projectID) const;

    // Upload flow
    /// Puts `files` on the project's host (R2 or FTP), keeping their progress in hostUploads[key]. Waits while another
    /// upload of the same project runs, then checks again that the work is still needed (`stillNeeded`, and that no
    /// upload of the same files under this key ran meanwhile). True when every file is on the host; false when the
    /// upload was refused, abandoned or failed (the reason, if any, is the entry's problem).
    Task<bool> upload(Uuid key, Project project, std::vector<UploadFile> files, std::function<bool()> stillNeeded = {});
    /// Uploads a recorded release's three files, checks them live and, when `notifyWhenLive` allows it, posts the
    /// "is live" notification once per release. Silent when anything it needs is missing.
    Task<void> uploadRelease(Uuid projectID, Uuid releaseID, bool notifyWhenLive);
    /// The release's archive, latest copy and feed in its staged folder with their public addresses; none without a
    /// staged folder inside the releases folder or the project's own, with file names that aren't plain names, or
    /// without an upload location.
    std::optional<std::vector<UploadFile>> uploadFiles(const Release& release, const Project& project) const;
    /// After a release is recorded: shows its upload screen and uploads it when the project's host uploads
    /// automatically and the release is still staged. The release carries `automaticUploadStartedAt` while the
    /// upload and its live check run, so load() takes up one that a quit cut off.
    Task<void> uploadAutomatically(Release release);
    /// Uploads a regenerated feed alone, under its newest release's id (else the project's), then checks it live.
    Task<void> uploadStagedFeed(Uuid projectID, StagedFeed staged);
    /// Whether an upload keyed by the project's id or one of its releases' ids is running.
    bool isUploading(const Uuid& projectID) const;
    /// The first other project (in sidebar order) whose feed goes to one of these destination keys.
    std::optional<Project> projectSharingFeed(const Uuid& skipping, const std::set<std::string>& keys) const;
    /// Throws ReleaseLock when projectSharingFeed finds a project.
    void checkFeedNotShared(const Uuid& skipping, const std::set<std::string>& keys) const;
    /// Deletes the R2 secret and FTP password of a project as it was before a change or removal, unless a project
    /// in `projects` still uses them.
    void forgetUnusedSecrets(const Project& previous);
    /// Where the project's files are served and which of its files a Cloudflare setup must move; none without an
    /// upload location or when a host isn't a valid domain name.
    std::optional<CloudflareAppAddress> cloudflareAppAddress(const Project& project) const;
    /// How uploads reach the hosts; empty functions use the environment's.
    UploadClients uploadClients;

    // Sparkle version and icons
    /// Re-reads the Sparkle version from the Xcode project; a new one is stored and saved.
    void refreshSparkleVersion(const Uuid& projectID);
    /// The project's icon is an ".icns" file inside its own "Icon" folder.
    bool hasCachedIcon(const Project& project) const;
    /// Compiles the project's icon from its asset catalog and saves the project with it; failures are logged.
    Task<void> refreshIcon(Uuid projectID);
    /// Takes over the icon of an app a release has just exported.
    void adoptBuiltAppIcon(const std::string& appPath, const Uuid& projectID);

    // Engine events, clock and notifications
    /// Re-reads one project's history and record from the store; failed reads change nothing.
    Task<void> reloadHistory(Uuid projectID);
    /// Reads a history that couldn't be read at load again: a readable one takes the app's "couldn't be read" card
    /// away; an unreadable one renews the card's reason (any other card of the app stays).
    Task<void> readHistoryAgain(Uuid projectID);
    /// Applies a job change or a log line of the engine's stream (the event task calls it for each, in order; a
    /// recorded release it applies itself, reading the history before the events after it).
    void handleEngineEvent(const EngineEvent& event);
    /// Posts the ready, uploading or needs-you notification of a job change, once per key and run.
    void notifyJobChange(const ReleaseJob& job, const std::optional<ReleaseJob>& previous);
    /// Holds the process activity while a job works, and only then.
    void updateActivity();
    /// One tick of the clock: `clock` moves only while a job waits for Apple or for a retry.
    void tick();

    // Release actions
    /// Starts a release: the given build, or the next above every build in the whole history. Nothing happens
    /// when the project is no longer connected. Throws the engine's refusal (EngineError) or the store's error,
    /// with `jobs` and `screens` unchanged.
    Task<void> startRelease(Uuid projectID, std::string version, std::optional<std::string> build, std::string notes,
                            std::optional<Uuid> trackID);
    /// Discards the job; the project goes home even when the engine fails to discard it. Its notes become the app's
    /// notes draft, so the next release sheet offers them again.
    Task<void> discardJob(ReleaseJob job);
    /// The notes typed for the app's next release: kept from a release sheet that closed without starting, or from
    /// a discarded release, until a release of the app starts. In memory only; none when nothing is kept.
    std::optional<std::string> releaseNotesDraft(const Uuid& projectID) const;
    /// Keeps the notes as the app's draft; notes of only white space keep none.
    void keepReleaseNotesDraft(const Uuid& projectID, std::string notes);
    void showUpload(const Uuid& projectID, const Uuid& releaseID);
    void showHome(const Uuid& projectID);
    /// Whether the live feed lists the release's build: false for a missing feed (404), none when the feed
    /// couldn't be read or understood.
    Task<std::optional<bool>> liveFeedListsBuild(Release release);
    /// Moves what a staged release left behind to the Trash (its staging folder, its Xcode archives, its folder in
    /// the data folder) and forgets its check. Throws the release lock, the upload lock, or TrashError at the
    /// first failed move.
    Task<void> cancelStagedRelease(Release release);
    /// "<name> <version> isn't finished. …" while the project has an active job (a failed one too).
    std::optional<ReleaseLock> releaseLock(const Uuid& projectID) const;
    /// "<name> <version> is uploading. …" while the release's own upload runs, or "… is being checked …" while its
    /// live check runs: a staged release can't be cancelled then.
    std::optional<ReleaseLock> uploadLock(const Release& release) const;
    /// The release's staging folder (only where Quillmark stages: inside the releases folder or the project's
    /// own) and its Xcode archives, when present.
    std::vector<std::filesystem::path> stagedReleaseFiles(const Release& release) const;

    // Upload verification
    /// Checks that the release's archive, its "latest" copy and the feed are live; a live release is saved as
    /// verified live and the other staged releases of its feed get their staged feed rewritten. Never throws.
    Task<void> verifyUpload(Uuid projectID, Release release);
    /// Checks that the staged feed and the newest live archive it lists are live; clears the feed's mark. Never
    /// throws.
    Task<void> verifyFeedUpload(Uuid projectID, StagedFeed feed);
    /// Rewrites the appcast.xml of each staged release of the feed: what is live now plus itself.
    void refreshStagedFeeds(const Uuid& projectID, const std::optional<std::string>& separateFeedURL);
    /// A separate feed's location from its address, else the project's own location.
    static std::optional<UploadLocation> feedLocation(const std::optional<std::string>& separateFeedURL,
                                                      const Project& project);

    // Notes, feed status and staged feed updates
    /// Throws the release lock, the notes' InputProblem or the store's error.
    Task<void> saveNotes(Release release, std::string notes);
    /// Does nothing while the project is locked; a failed save still marks the feed.
    Task<void> setFeedStatus(Release release, FeedStatus status);
    /// The project's feeds to stage again: the main feed first, then separate feeds by address.
    std::vector<FeedKey> feedsNeedingUpdate(const Uuid& projectID) const;
    /// The track name of the newest release on a separate feed; none for the main feed.
    std::optional<std::string> feedTrackName(const std::optional<std::string>& separateFeedURL,
                                             const Uuid& projectID) const;
    /// Writes the feed of what is live into a new folder under the releases folder and shows its upload screen.
    /// Throws the release lock, EngineError::unknownProject, AppcastValidationError or a file error.
    Task<StagedFeed> stageFeedUpdate(Uuid projectID, std::optional<std::string> separateFeedURL);

    // Upload settings and settings lock
    /// A newly typed R2 secret and the access key id it belongs to.
    struct NewR2Secret {
        std::string secret;
        std::string keyID;
    };
    /// A newly typed FTP password and the settings whose login it belongs to.
    struct NewFTPPassword {
        std::string password;
        FTPUploadSettings settings;
    };
    /// Saves the project with its new secrets (over `base` as saveProject does); afterwards forgets secrets no
    /// project uses. Throws ReleaseLock (settings locked, feed shared with another app, keychain refused) or the
    /// store's error.
    Task<void> saveUploadSettings(Project edited, std::optional<NewR2Secret> r2Secret = std::nullopt,
                                  std::optional<NewFTPPassword> ftpPassword = std::nullopt,
                                  std::optional<Project> base = std::nullopt);
    /// The latest active job while it works, waits for Apple or retries, or after the user stopped waiting.
    std::optional<ReleaseJob> busyJob(const Uuid& projectID) const;
    /// Why the project's settings can't change now; none when they can.
    std::optional<std::string> settingsLock(const Uuid& projectID) const;

    // Tracks, renaming and the notary key
    static constexpr std::size_t maximumProjectNameLength = 80;
    bool isNotaryKeyInUse() const;
    /// How adding or removing a track ended.
    struct TrackChange {
        bool stored = false;                ///< the project was saved with the change
        std::optional<std::string> refusal; ///< why the change was refused; none once stored or when saving failed
        bool operator==(const TrackChange&) const = default;
    };
    /// Why a separate-feed track can't go to its folder: no usable address, the app's own feed, another of the
    /// app's tracks or another app writes a feed there. None for a channel track or a free folder.
    std::optional<std::string> separateFeedRefusal(const Track& track, const Uuid& projectID) const;
    /// Appends the track and stores the project. Refused (nothing stored, the reason given) while the settings are
    /// locked, for an unknown app, or when separateFeedRefusal objects; a failing save shows the error alert.
    Task<TrackChange> addTrack(Track track, Uuid projectID);
    /// Removes the track and stores the project; refused like addTrack for a locked or unknown app.
    Task<TrackChange> removeTrack(Uuid trackID, Uuid projectID);
    /// Writes a track's feed setting into the Xcode project, with a backup "<track> feed", and gives that backup.
    /// The project's files are read and written off the main thread. Throws the release lock or the writer's
    /// SetupError.
    Task<BackupRecord> applyTrackFeedPlan(SetupPlan plan, Uuid projectID, std::string trackName);
    /// Puts the project's files back from applyTrackFeedPlan's backup when the track then wasn't stored, and
    /// deletes that backup: the change never counted. The app's record is left alone: it never held the track, and
    /// a store that just failed would only fail again, showing the same error twice. Throws the release lock or the
    /// writer's error (the backup then stays).
    Task<void> takeBackTrackFeedChange(BackupRecord backup, Uuid projectID);
    /// A typed name trimmed and cut to its first 80 user-perceived characters.
    static std::string cleanedProjectName(std::string_view typed);
    /// Stores the cleaned name; nothing for an empty or unchanged name or while the settings are locked. A name
    /// holding a direction control is refused in an alert (`typedNameProblem`).
    Task<void> renameProject(std::string typed, Uuid projectID);
    /// Stores the App Store Connect key as a notarization profile and makes it the default. Throws
    /// NotaryKeySetup::Failure. A check that was cancelled (cancelNotaryKeySetup) or overtaken by a newer one
    /// stores nothing when Apple answers, so it never replaces a key added since: it ends as cancelled.
    Task<void> setUpNotaryKey(std::filesystem::path keyFile, std::string keyID, std::string issuerID);
    /// The user gave up the key check under way (the sheet's Cancel): whatever Apple answers, it stores nothing.
    void cancelNotaryKeySetup() { ++notaryKeyGeneration_; }
    /// Whether a notary key is being stored and checked now: until that ends, the key the model knows may be the
    /// one being replaced, or none.
    bool isSettingUpNotaryKey() const { return notaryKeySetups_ > 0; }
    /// Resumes once no notary key is being set up: at once when none is, else when the last one ends, stored or not.
    Task<void> notaryKeySettled();

    // Adding, finding, re-inspecting and removing projects
    void addProject(Project project, FeedHistory history);
    /// The connected project whose container is at the path (links and dot folders resolved; case counts).
    std::optional<Project> connectedProject(const std::filesystem::path& container) const;
    /// The project that holds this app under another id than `projectID`: a connected one with the bundle
    /// identifier, or one a connection is storing right now. None when the app is free.
    std::optional<Uuid> otherConnection(const std::string& bundleIdentifier, const Uuid& projectID) const;
    /// Marks the app as being stored under `projectID` until the hold goes, so no other connection stores it
    /// meanwhile. Taken in the same main-thread step in which otherConnection found the app free.
    std::shared_ptr<void> holdConnection(const std::string& bundleIdentifier, const Uuid& projectID);
    Task<std::optional<SchemeChoices>> reinspectProject(Project project);
    /// Refused silently while the project releases or uploads.
    Task<void> removeProject(Project project);
    /// The inspector for one action on a project: the environment's runner and tools, its derived data.
    ProjectInspector inspector(const Uuid& projectID, const std::optional<std::string>& developerDir) const;
    /// The user default QMDeveloperDir: the Xcode chosen for every app without its own.
    std::optional<std::string> defaultDeveloperDir() const;

    // Setup check, updater file and sandbox fix
    Task<void> runSetupCheck(Uuid projectID);
    Task<void> addUpdaterFile(Uuid projectID);
    Task<SetupPlan> planSandboxFix(Uuid projectID, std::optional<ReleaseJob> job);
    Task<void> applySandboxFix(SetupPlan plan, Uuid projectID, std::optional<ReleaseJob> job);
    Task<void> recheckSandbox(Project project);
    /// Dismisses the updater check and continues the job from the stop it shows in `job`. Does nothing while
    /// another continue of the job is under way, or once the engine has the job anywhere but at that stop: a
    /// second press goes with the first, and never past a stop the user hasn't seen.
    Task<void> continueRelease(ReleaseJob job);
    /// Throws the release lock or the writer's error.
    Task<void> undoBackup(BackupRecord backup, Uuid projectID);
    /// Forgets the app's setup check and its log: what it proved was about the project before Set Up was written or
    /// undone, so the next Finish Setup offers the check again.
    void forgetSetupCheck(const Uuid& projectID);
    /// Adds a setup check's output line; callable from any thread.
    void appendSetupCheckLog(const std::string& line, const Uuid& projectID);

    // Update key backup
    Task<void> saveKeyBackup(Uuid projectID, std::filesystem::path file);
    Task<void> restoreKeyBackup(Uuid projectID, std::filesystem::path file);
    Task<void> skipKeyBackup(Uuid projectID);

    // History export and import
    std::optional<ReleaseLock> historyImportLock() const;
    /// Projects whose update key backup is pending or was skipped, in sidebar order.
    std::vector<Project> projectsWithoutKeyBackup() const;
    Task<HistoryManifest> exportHistory(std::filesystem::path file);
    Task<HistoryImportResult> importHistory(std::filesystem::path file);

    // Locating a moved project
    /// Points the project at the chosen container when it builds the same app. Throws ReleaseLock.
    Task<void> locateProject(Uuid projectID, std::filesystem::path chosen);

    // Diagnostics and sidebar order
    /// Writes the diagnostics zip; gives the names of its entries. Throws what the bundle writer throws.
    std::vector<std::string> exportDiagnostics(const std::filesystem::path& zipFile);
    std::string diagnosticsSummary() const;
    /// Moves the project to the row boundary and remembers the order.
    void moveProjects(const Uuid& projectID, long long row);

private:
    /// Reads the histories load() left unread, sixteen apps at a time, the selected app first; load() runs four.
    Task<void> readUnreadHistories();
    /// Keeps what load() read of the apps still unread: their histories, or the card of one that couldn't be read.
    void keepReadHistories(std::vector<std::pair<Uuid, FeedHistory>> read,
                           const std::map<Uuid, std::string>& unreadable);
    /// Keeps a history just read and counts it read: the tasks waiting for it go on.
    void keepHistory(const Uuid& projectID, FeedHistory history);
    /// Counts the project's history read (read, unreadable or the project gone) and wakes its waiters.
    void markHistoryRead(const Uuid& projectID);
    /// Stores the release as given (its automatic-upload mark set or cleared) and reloads the history; a failed
    /// save is logged.
    Task<void> keepAutomaticUploadMark(Release release);
    /// Uploads again, oldest first, the app's staged releases whose automatic upload a quit cut off.
    Task<void> resumeAutomaticUploads(Uuid projectID);
    Task<void> consumeEngineEvents();
    void startEventTask();
    void startClock();

    /// Whether the model still exists, for a task resumed after it went.
    std::weak_ptr<AppModel*> weakSelf() const { return self_; }

    MainQueue* mainQueue_;
    ErrorAlertPresenter* alerts_;
    Notifier notifier_;
    std::optional<TaskHandle> eventTask_;
    std::vector<TaskHandle> tasks_;
    std::shared_ptr<AppModel*> self_;

    /// By project id: the notes waiting for the app's next release.
    std::map<Uuid, std::string> notesDrafts_;
    /// Projects removed in this run: a late save never brings one back.
    std::set<Uuid> removedProjects_;
    /// Apps a connection is storing now (bundle identifier → the project id it stores them under).
    std::map<std::string, Uuid> connecting_;
    /// One project's saves as a reload sees them: a reload that read before a save landed reads again, and one
    /// that ends while a save is under way leaves the record to that save.
    struct SaveCounts {
        std::uint64_t landed = 0; ///< records saveProject wrote
        int underWay = 0;
        std::uint64_t newest = 0; ///< the place in `SaveWrites` of the record in `projects`
    };
    std::map<Uuid, SaveCounts> saves_;
    std::shared_ptr<SaveWrites> saveWrites_ = std::make_shared<SaveWrites>();

    // Upload flow
    /// How many uploads started under each key in this run: tells a waiting upload that its work was done meanwhile.
    std::map<Uuid, std::uint64_t> uploadRuns_;
    /// The live check under way under each key, by the number it started with: one dropped since (its files now go
    /// to another place) or started again has no say when it ends.
    std::map<Uuid, std::uint64_t> checkRuns_;
    std::uint64_t checksStarted_ = 0;
    /// Shows the key as checking; gives the number the check's answer needs to land.
    std::uint64_t startCheck(const Uuid& key);
    /// Whether the check that started with `run` still answers for the key.
    bool checkStands(const Uuid& key, std::uint64_t run) const;
    /// Ends that check with what it found (none: nothing shows), unless it no longer answers for the key.
    void finishCheck(const Uuid& key, std::uint64_t run, std::optional<UploadCheckState> state);
    /// Forgets what uploads and checks found, or are still checking, about the place the project's files went
    /// before: it tells nothing about where they go now.
    void forgetResultsOfAnotherPlace(const Project& before, const Project& after);
    /// Shows an upload that was refused before anything was read: its files waiting and the problem, unless an
    /// upload under the key is running.
    void refuseUpload(const Uuid& key, std::vector<std::string> names, Problem problem);

    /// Ticks the clock; stopped and joined before the environment's clock goes.
    std::jthread clockThread_;

    // The notary key
    /// Counts one notary key setup while it lives; the last one to end wakes the tasks waiting for it.
    class NotaryKeySetupScope;
    int notaryKeySetups_ = 0;
    /// Counts key checks started and cancelled: only the check that took the current count may store its key.
    std::uint64_t notaryKeyGeneration_ = 0;
    std::vector<std::shared_ptr<Channel<bool>>> notaryKeyWaiters_;
    /// The apps whose histories a reader of readUnreadHistories is reading now.
    std::set<Uuid> historiesBeingRead_;
    /// By project id: the tasks waiting for its history to be read.
    std::map<Uuid, std::vector<std::shared_ptr<Channel<bool>>>> historyWaiters_;

    // Operations' helpers
    /// The writer of a project's setup edits, with backups in the project's backups folder.
    ProjectWriter projectWriter(const Uuid& projectID) const;
    static void postSetupCheckLog(const std::weak_ptr<AppModel*>& weak, MainQueue& queue, const std::string& line,
                                  const Uuid& projectID);
};

} // namespace qm
