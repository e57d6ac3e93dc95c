#include "Persistence/FileStore.hpp"

#include "Persistence/StoreFiles.hpp"
#include "Persistence/StoreJson.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"

#include <algorithm>
#include <system_error>

namespace qm {

namespace fs = std::filesystem;

namespace {

/// A build names one folder inside releases/: nothing that climbs out of it or names another place.
bool namesOneFolder(const std::string& build) {
    return !build.empty() && build != "." && build != ".." && build.find('/') == std::string::npos &&
           build.find('\0') == std::string::npos;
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
    const auto folders = StoreFiles::list(projectFolder(projectID) / "releases");
    std::vector<Release> read;
    read.reserve(folders.size());
    for (const auto& entry : folders) {
        if (auto release = StoreJson::readJSONIfPresent<Release>(entry / "release.json"))
            read.push_back(std::move(*release));
    }
    // Sorted by position, so each record is moved once rather than at every step of the sort.
    std::vector<std::size_t> order(read.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return SparkleVersionComparator::compare(read[a].build, read[b].build) > 0;
    });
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
    FeedHistory history;
    history.releases = loadReleasesLocked(projectID);
    history.imported = loadImportedFeedLocked(projectID);
    return history;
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
