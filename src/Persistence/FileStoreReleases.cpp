#include "Persistence/FileStore.hpp"

#include "Persistence/StoreFiles.hpp"
#include "Persistence/StoreJson.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"

#include <algorithm>
#include <atomic>
#include <sched.h>
#include <system_error>
#include <thread>

namespace qm {

namespace fs = std::filesystem;

namespace {

/// A build names one folder inside releases/: nothing that climbs out of it or names another place.
bool namesOneFolder(const std::string& build) {
    return !build.empty() && build != "." && build != ".." && build.find('/') == std::string::npos &&
           build.find('\0') == std::string::npos;
}

/// The cores this process may run on: fewer than the machine has when it is pinned to some (taskset, a cgroup's
/// cpuset), where more readers than cores would only take turns with the main thread.
unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1U, std::thread::hardware_concurrency());
}

} // namespace

fs::path FileStore::checkedReleaseFolder(const Uuid& projectID, const std::string& build) const {
    if (!namesOneFolder(build))
        throw FileError("The build number \"" + build + "\" can't name a release folder.");
    return releaseFolder(projectID, build);
}

std::vector<Release> FileStore::loadReleases(const Uuid& projectID) {
    std::lock_guard lock(mutex_);
    return loadReleasesLocked(projectID);
}

std::vector<Release> FileStore::loadReleasesLocked(const Uuid& projectID) {
    auto folders = StoreFiles::list(projectFolder(projectID) / "releases");
    const auto newerFirst = [](const std::string& a, const std::string& b) {
        return SparkleVersionComparator::compare(a, b) > 0;
    };
    // A release's folder is named after its build, so reading the folders newest first usually gives the
    // order asked for without moving any record again.
    std::stable_sort(folders.begin(), folders.end(), [&](const fs::path& a, const fs::path& b) {
        return newerFirst(a.filename().string(), b.filename().string());
    });
    std::vector<Release> read;
    read.reserve(folders.size());
    for (const auto& entry : folders) {
        if (auto release = StoreJson::readJSONIfPresent<Release>(entry / "release.json"))
            read.push_back(std::move(*release));
    }
    if (std::is_sorted(read.begin(), read.end(),
                       [&](const Release& a, const Release& b) { return newerFirst(a.build, b.build); }))
        return read;
    // Sorted by position, so each record is moved once rather than at every step of the sort.
    std::vector<std::size_t> order(read.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return newerFirst(read[a].build, read[b].build); });
    std::vector<Release> releases;
    releases.reserve(read.size());
    for (const auto i : order)
        releases.push_back(std::move(read[i]));
    return releases;
}

void FileStore::saveRelease(const Release& release) {
    std::lock_guard lock(mutex_);
    StoreJson::writeJSON(release, checkedReleaseFolder(release.projectID, release.build) / "release.json");
}

FeedHistory FileStore::loadHistory(const Uuid& projectID) {
    std::lock_guard lock(mutex_);
    return loadHistoryLocked(projectID);
}

FeedHistory FileStore::loadHistoryLocked(const Uuid& projectID) {
    FeedHistory history;
    history.releases = loadReleasesLocked(projectID);
    history.imported = loadImportedFeedLocked(projectID);
    return history;
}

std::vector<FileStore::HistoryRead> FileStore::loadHistories(const std::vector<Uuid>& projectIDs) {
    std::lock_guard lock(mutex_);
    std::vector<HistoryRead> reads(projectIDs.size());
    std::atomic<std::size_t> next{0};
    // The reading methods below the lock touch no member state, so the workers share the one hold of it.
    auto work = [&] {
        for (std::size_t i = next++; i < reads.size(); i = next++) {
            HistoryRead& read = reads[i];
            read.projectID = projectIDs[i];
            try {
                read.history = loadHistoryLocked(read.projectID);
            } catch (...) {
                read.failure = std::current_exception();
            }
        }
    };
    const std::size_t threads = std::min<std::size_t>({projectIDs.size(), usableCores(), 8});
    {
        std::vector<std::jthread> workers;
        for (std::size_t t = 1; t < threads; ++t) {
            try {
                workers.emplace_back(work);
            } catch (const std::system_error&) {
                break; // fewer threads read the same histories
            }
        }
        work();
    }
    return reads;
}

void FileStore::saveNotaryLog(const Bytes& log, const Uuid& projectID, const std::string& build) {
    std::lock_guard lock(mutex_);
    const auto folder = checkedReleaseFolder(projectID, build);
    StoreFiles::createFolders(folder);
    files::writeAtomically(folder / "notary-log.json",
                           std::string_view(reinterpret_cast<const char*>(log.data()), log.size()));
}

void FileStore::keepArchive(const fs::path& archive, const Uuid& projectID, const std::string& build) {
    std::lock_guard lock(mutex_);
    const auto folder = checkedReleaseFolder(projectID, build);
    StoreFiles::createFolders(folder);
    const auto target = folder / archive.filename();
    // A kept archive is never replaced, and only a whole copy ever takes its name.
    files::copyIfAbsent(archive, target);
    pruneArchivesLocked(projectID);
}

std::optional<fs::path> FileStore::listArchiveFiles(const Uuid& projectID, const std::string& build) {
    std::lock_guard lock(mutex_);
    return listArchiveFilesLocked(projectID, build);
}

std::optional<fs::path> FileStore::listArchiveFilesLocked(const Uuid& projectID, const std::string& build) {
    for (const auto& entry : StoreFiles::list(releaseFolder(projectID, build))) {
        const auto extension = text::lowercased(entry.extension().string());
        if (extension == ".zip" || extension == ".dmg")
            return entry;
    }
    return std::nullopt;
}

void FileStore::pruneArchives(const Uuid& projectID) {
    std::lock_guard lock(mutex_);
    pruneArchivesLocked(projectID);
}

void FileStore::pruneArchivesLocked(const Uuid& projectID) {
    const auto kept = static_cast<std::size_t>(Constants::archivesKept);
    const auto releases = loadReleasesLocked(projectID);
    for (std::size_t i = kept; i < releases.size(); ++i) {
        if (!namesOneFolder(releases[i].build))
            continue;
        if (auto archive = listArchiveFilesLocked(projectID, releases[i].build)) {
            std::error_code ignored;
            fs::remove(*archive, ignored);
        }
    }
}

} // namespace qm
