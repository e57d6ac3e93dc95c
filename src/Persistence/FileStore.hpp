#pragma once

#include "Diagnostics/DiagnosticLog.hpp"
#include "Persistence/HistoryImportResult.hpp"
#include "Persistence/HistoryManifest.hpp"
#include "ReleaseCore/Engine/ReleaseStore.hpp"
#include "ReleaseCore/Records/ImportedFeed.hpp"

#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm {

class Clock;
struct Paths;

/// Keeps projects, releases, jobs, imported feeds, notary logs, kept archives and job workspaces as files in
/// the data folder:
///   projects/<UUID>/project.json, imported-feed.json, feed-import.xml, backups/,
///   projects/<UUID>/releases/<build>/release.json, notary-log.json, <archive file>,
///   jobs/<UUID>/job.json, workspace/<UUID>/ (0700).
/// A monitor: every operation runs alone under the store's lock; the folder computations need no lock.
/// Keeps no cache: every load reads the disk again and every save replaces one whole file atomically.
class FileStore final : public ReleaseStore {
public:
    /// Makes projects/, jobs/ and workspace/ (0700) under `root`, creating the root when missing. Throws
    /// FileError when a folder can't be made: the app can't open its data folder then.
    /// `clock` (the system clock when null) dates history exports and must outlive the store.
    explicit FileStore(std::filesystem::path root, DiagnosticLog log = DiagnosticLog("persistence"),
                       Clock* clock = nullptr);
    ~FileStore() override;
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    /// The app's data folder.
    static std::filesystem::path dataFolder(const Paths& paths);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path projectFolder(const Uuid& projectID) const;
    std::filesystem::path releaseFolder(const Uuid& projectID, const std::string& build) const;
    std::filesystem::path backupsFolder(const Uuid& projectID) const;

    // Projects and imported feeds.
    /// Every readable project, oldest createdAt first; an unreadable one is logged and left out.
    std::vector<Project> loadProjects();
    std::optional<Project> loadProject(const Uuid& projectID) override;
    /// Writes nothing for a project trashed while this store lives: a save under way when the app was removed,
    /// or one that comes late, never brings it back.
    void saveProject(const Project& project) override;
    /// Moves the project's folder to the user's Trash; nothing happens when there is none. The project counts as
    /// removed from then on, until a history import brings it back.
    void trashProject(const Uuid& projectID);
    /// Whether trashProject took the project while this store lives.
    bool isRemoved(const Uuid& projectID);
    /// Writes the feed bytes (feed-import.xml), then the record (imported-feed.json).
    void saveImportedFeed(const ImportedFeed& feed, const Bytes& feedBytes, const Uuid& projectID);
    std::optional<ImportedFeed> loadImportedFeed(const Uuid& projectID);

    // Releases, notary logs and archives.
    /// Newest build first; the first damaged release file fails the whole list.
    std::vector<Release> loadReleases(const Uuid& projectID);
    void saveRelease(const Release& release) override;
    FeedHistory loadHistory(const Uuid& projectID) override;
    /// One project's history as read by loadHistories: the history, or what stopped it.
    struct HistoryRead {
        Uuid projectID;
        std::optional<FeedHistory> history;
        std::exception_ptr failure; ///< set when the history couldn't be read
    };
    /// The histories of several projects, in the order asked, read side by side on a few threads under one hold
    /// of the lock: loading every app at start-up mostly waits on the file system. One unreadable history fails
    /// only its own entry.
    std::vector<HistoryRead> loadHistories(const std::vector<Uuid>& projectIDs);
    void saveNotaryLog(const Bytes& log, const Uuid& projectID, const std::string& build) override;
    /// Copies the archive into the release folder (an existing file of that name stays), then prunes.
    void keepArchive(const std::filesystem::path& archive, const Uuid& projectID, const std::string& build) override;
    /// The first .zip or .dmg (any case) in the release folder; none when there is none or it can't be listed.
    std::optional<std::filesystem::path> listArchiveFiles(const Uuid& projectID, const std::string& build);
    /// Removes the kept archives of every release but the three newest; fails only when the releases can't load.
    void pruneArchives(const Uuid& projectID);

    // Jobs and workspaces.
    void saveJob(const ReleaseJob& job) override;
    /// Every readable job, oldest createdAt first; an unreadable one is logged and left out.
    std::vector<ReleaseJob> loadJobs() override;
    std::filesystem::path makeWorkspace(const Uuid& jobID) override;
    void removeWorkspace(const Uuid& jobID) noexcept override;
    /// Removes every entry of workspace/ but the folders of the given jobs.
    void pruneWorkspaces(const std::set<Uuid>& keep) noexcept;

    // History export and import.
    /// Writes every project's record, imported feed and releases with their notary logs, and the manifest, as
    /// one zip whose top folder is "Quillmark History". Throws HistoryTransferError::zip, FileError,
    /// PersistenceError.
    HistoryManifest exportHistory(const std::filesystem::path& destination, const std::string& exportedBy);
    /// Reads only the manifest of a history file; needs no store. Throws HistoryTransferError.
    static HistoryManifest readHistoryManifest(const std::filesystem::path& zipFile);
    /// Adds the apps this machine doesn't know, merges new releases into the ones it knows (matched by
    /// bundle identifier), and never overwrites anything local. The file is untrusted: only regular files and
    /// folders are read, every record is parsed strictly, folder names must be the store's own (a UUID, a
    /// build), and an added app's developerDir is cleared. Throws HistoryTransferError, PersistenceError,
    /// FileError; what was written before a failure stays.
    HistoryImportResult importHistory(const std::filesystem::path& zipFile);

private:
    template <class Record>
    std::vector<Record> loadAll(const std::filesystem::path& folder, const char* fileName, const char* what);
    std::vector<Release> loadReleasesLocked(const Uuid& projectID);
    FeedHistory loadHistoryLocked(const Uuid& projectID);
    std::optional<ImportedFeed> loadImportedFeedLocked(const Uuid& projectID);
    void saveImportedFeedLocked(const ImportedFeed& feed, const Bytes& feedBytes, const Uuid& projectID);
    std::optional<std::filesystem::path> listArchiveFilesLocked(const Uuid& projectID, const std::string& build);
    void pruneArchivesLocked(const Uuid& projectID);
    /// The release folder of a build that can name one folder; throws FileError for any other build.
    std::filesystem::path checkedReleaseFolder(const Uuid& projectID, const std::string& build) const;

    std::filesystem::path root_;
    DiagnosticLog log_;
    std::unique_ptr<Clock> ownedClock_;
    Clock* clock_;
    std::mutex mutex_;
    std::set<Uuid> removed_;
};

} // namespace qm
