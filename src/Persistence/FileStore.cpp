/*
 * Keeps projects, jobs and imported feeds as files in folders named by UUID under one root, and
 * hands out a private workspace folder per job. Public loads and saves hold mutex_ for their whole
 * run, while loadAll and the helpers ending in Locked expect the caller to hold it, since one
 * thread can't lock a std::mutex twice. trashProject notes the id in removed_, and saves of
 * projects and feeds check that set under the same lock. The set is only in memory, so it starts
 * empty with each new store.
 */
#include "Persistence/FileStore.hpp"

#include "Persistence/StoreFiles.hpp"
#include "Persistence/StoreJson.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Platform/Trash/Trash.hpp"

#include <algorithm>
#include <system_error>

namespace qm {

namespace fs = std::filesystem;

// ownedClock_ is declared before clock_ and so is built first; with the declarations swapped,
// clock_ would read a pointer that isn't set yet.
FileStore::FileStore(fs::path root, DiagnosticLog log, Clock* clock)
    : root_(std::move(root)), log_(std::move(log)), ownedClock_(clock ? nullptr : std::make_unique<SystemClock>()),
      clock_(clock ? clock : ownedClock_.get()) {
    StoreFiles::createFolders(root_ / "projects");
    StoreFiles::createFolders(root_ / "jobs");
    // The workspace holds exported apps and archives in the making: private from its creation.
    files::createPrivateFolder(root_ / "workspace");
    // Replaces the mode of a workspace folder that was there before, too. A failure here doesn't
    // stop the store from opening.
    std::error_code ignored;
    fs::permissions(root_ / "workspace", fs::perms::owner_all, fs::perm_options::replace, ignored);
}

// Defined here because the header only declares Clock, and unique_ptr needs the complete type to
// delete it.
FileStore::~FileStore() = default;

fs::path FileStore::dataFolder(const Paths& paths) {
    return paths.dataFolder();
}

fs::path FileStore::projectFolder(const Uuid& projectID) const {
    return root_ / "projects" / projectID.text();
}

// Joins the build as it is. saveRelease, saveNotaryLog and keepArchive come here through
// checkedReleaseFolder, which refuses a build that can't name one folder.
fs::path FileStore::releaseFolder(const Uuid& projectID, const std::string& build) const {
    return projectFolder(projectID) / "releases" / build;
}

fs::path FileStore::backupsFolder(const Uuid& projectID) const {
    return projectFolder(projectID) / "backups";
}

template <class Record>
std::vector<Record> FileStore::loadAll(const fs::path& folder, const char* fileName, const char* what) {
    std::vector<Record> records;
    for (const auto& entry : StoreFiles::list(folder)) {
        // Entries that aren't named by a UUID, such as .DS_Store, are passed over without a log
        // line.
        if (!Uuid::parse(entry.filename().string()))
            continue;
        const auto file = entry / fileName;
        try {
            // A folder without the file adds no record and logs nothing; only an exception reaches
            // the log.
            if (auto record = StoreJson::readJSONIfPresent<Record>(file))
                records.push_back(std::move(*record));
        } catch (const std::exception& e) {
            log_.error(std::string("skipping unreadable ") + what, {{"file", file.string()}, {"error", e.what()}});
        }
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.createdAt < b.createdAt; });
    return records;
}

std::vector<Project> FileStore::loadProjects() {
    std::lock_guard lock(mutex_);
    return loadAll<Project>(root_ / "projects", "project.json", "project");
}

std::optional<Project> FileStore::loadProject(const Uuid& projectID) {
    std::lock_guard lock(mutex_);
    const auto file = projectFolder(projectID) / "project.json";
    // Only a missing file gives nullopt. An error while reading goes to the caller, unlike in
    // loadProjects, which logs it and carries on.
    if (!StoreFiles::exists(file))
        return std::nullopt;
    return StoreJson::readJSON<Project>(file);
}

void FileStore::saveProject(const Project& project) {
    std::lock_guard lock(mutex_);
    // Checked with the lock held, so a save that waited while trashProject ran finds the id here
    // and stops.
    if (removed_.contains(project.id))
        return;
    StoreJson::writeJSON(project, projectFolder(project.id) / "project.json");
}

void FileStore::trashProject(const Uuid& projectID) {
    std::lock_guard lock(mutex_);
    // Noted before the folder is looked for or moved, so the project counts as removed even when
    // it has no folder or the move throws.
    removed_.insert(projectID);
    const auto folder = projectFolder(projectID);
    if (!StoreFiles::exists(folder))
        return;
    trash::moveToTrash(folder);
}

bool FileStore::isRemoved(const Uuid& projectID) {
    std::lock_guard lock(mutex_);
    return removed_.contains(projectID);
}

void FileStore::saveImportedFeed(const ImportedFeed& feed, const Bytes& feedBytes, const Uuid& projectID) {
    std::lock_guard lock(mutex_);
    // As saveProject: a feed read late for a trashed app never brings its folder back.
    if (removed_.contains(projectID))
        return;
    saveImportedFeedLocked(feed, feedBytes, projectID);
}

void FileStore::saveImportedFeedLocked(const ImportedFeed& feed, const Bytes& feedBytes, const Uuid& projectID) {
    const auto folder = projectFolder(projectID);
    StoreFiles::createFolders(folder);
    files::writeAtomically(folder / "feed-import.xml",
                           std::string_view(reinterpret_cast<const char*>(feedBytes.data()), feedBytes.size()));
    // Written last because loadImportedFeedLocked looks only for this file: if storing the bytes
    // fails, no new record is left for a feed that wasn't saved.
    StoreJson::writeJSON(feed, folder / "imported-feed.json");
}

std::optional<ImportedFeed> FileStore::loadImportedFeed(const Uuid& projectID) {
    std::lock_guard lock(mutex_);
    return loadImportedFeedLocked(projectID);
}

// loadHistories reaches this from several threads under one hold of the lock, so it must not
// change any member.
std::optional<ImportedFeed> FileStore::loadImportedFeedLocked(const Uuid& projectID) {
    const auto file = projectFolder(projectID) / "imported-feed.json";
    if (!StoreFiles::exists(file))
        return std::nullopt;
    return StoreJson::readJSON<ImportedFeed>(file);
}

// Jobs and workspaces.

void FileStore::saveJob(const ReleaseJob& job) {
    std::lock_guard lock(mutex_);
    StoreJson::writeJSON(job, root_ / "jobs" / job.id.text() / "job.json");
}

std::vector<ReleaseJob> FileStore::loadJobs() {
    std::lock_guard lock(mutex_);
    return loadAll<ReleaseJob>(root_ / "jobs", "job.json", "job");
}

fs::path FileStore::makeWorkspace(const Uuid& jobID) {
    std::lock_guard lock(mutex_);
    const auto folder = root_ / "workspace" / jobID.text();
    // A folder that exists is returned with its contents, so asking again for the same job loses
    // nothing.
    if (!StoreFiles::exists(folder)) {
        // The parent may have been deleted since the constructor made it.
        files::createPrivateFolder(root_ / "workspace");
        files::createPrivateFolder(folder);
    }
    return folder;
}

void FileStore::removeWorkspace(const Uuid& jobID) noexcept {
    std::lock_guard lock(mutex_);
    StoreFiles::removeAll(root_ / "workspace" / jobID.text());
}

void FileStore::pruneWorkspaces(const std::set<Uuid>& keep) noexcept {
    std::lock_guard lock(mutex_);
    for (const auto& entry : StoreFiles::list(root_ / "workspace")) {
        const auto id = Uuid::parse(entry.filename().string());
        // A name that isn't a UUID is never kept. With keep = {A} and the entries A, B and "tmp",
        // both B and "tmp" are removed; an empty set clears everything. Callers must therefore
        // list every job whose workspace is still needed.
        if (id && keep.contains(*id))
            continue;
        StoreFiles::removeAll(entry);
    }
}

} // namespace qm
