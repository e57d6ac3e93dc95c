// History export and import: the store's folder tree packed as one zip whose top folder is "Quillmark History".
#include "Persistence/FileStore.hpp"

#include "Persistence/HistoryTransferError.hpp"
#include "Persistence/StoreFiles.hpp"
#include "Persistence/StoreJson.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Zip/Zip.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"

#include <memory>
#include <set>
#include <string_view>

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view topFolder = "Quillmark History";

std::string_view asText(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Bounds no genuine history file reaches. A history holds, per app, its folder with project.json,
// imported-feed.json, feed-import.xml and a releases folder, and per release a folder with release.json and
// notary-log.json: 100 apps × 10,000 releases (the largest store the benchmarks make) come to 3,000,503 entries.
// A release record is about 1 KB (0.74 KB each in an export of 10,000), at most some 16 KB with the longest
// notes, and a notary log a few more: under 32 KB a release, 32 GB for the million.
constexpr ZipLimits historyLimits{
    .entries = 5'000'000,
    // The largest file is an imported feed's copy: a feed of at most 8 MiB, and its record with every item.
    .entryBytes = 64ULL << 20,
    .totalBytes = 32ULL << 30,
    // Small JSON files don't shrink in a zip (the 10,000 releases: 7.4 MB in a zip of 10.0 MB); a zip of runs of
    // one byte unpacks a thousand to one.
    .ratio = 200,
};
constexpr std::size_t manifestLimit = 16 << 20;

/// The zip's own complaint, as the file's refusal says it.
[[noreturn]] void rethrowZip(const std::exception& e) {
    if (const auto* zip = dynamic_cast<const ZipError*>(&e); zip && zip->overLimits())
        throw HistoryTransferError::tooLarge(zip->what());
    throw HistoryTransferError::notAHistoryFile();
}

/// The manifest, read from the archive itself before anything is unpacked.
HistoryManifest readManifest(const fs::path& zipFile) {
    std::optional<std::string> text;
    try {
        zip::check(zipFile, historyLimits);
        text = zip::readEntry(zipFile, std::string(topFolder) + "/manifest.json", manifestLimit);
    } catch (const std::exception& e) {
        rethrowZip(e);
    }
    if (!text)
        throw HistoryTransferError::notAHistoryFile();
    HistoryManifest manifest;
    try {
        manifest = json::decode<HistoryManifest>(json::parse(Migrations::migrate(*text, "manifest.json")));
    } catch (const std::exception&) {
        throw HistoryTransferError::notAHistoryFile();
    }
    if (manifest.format > HistoryManifest::currentFormat)
        throw HistoryTransferError::newerFormat(manifest.format);
    if (manifest.format < 1)
        throw HistoryTransferError::notAHistoryFile();
    return manifest;
}

/// An unpacked history file in a private temporary folder, removed with everything in it when this ends.
struct Unpacked {
    std::unique_ptr<TemporaryFolder> root;
    fs::path history;
};

Unpacked unpackHistory(const fs::path& zipFile) {
    Unpacked unpacked{std::make_unique<TemporaryFolder>("Quillmark-history-in-"), {}};
    try {
        // Refuses the whole file when any entry is a link, a device, absolute or climbs with "..", or when it
        // goes over the limits; an entry that holds more than it says stops the unpacking.
        zip::extract(zipFile, unpacked.root->path(), historyLimits);
    } catch (const std::exception& e) {
        rethrowZip(e);
    }
    unpacked.history = unpacked.root->path() / topFolder;
    if (!StoreFiles::isFolder(unpacked.history))
        throw HistoryTransferError::notAHistoryFile();
    return unpacked;
}

/// Reads one record of the history file: a regular file only, schema-checked and strictly decoded.
template <class T> T readUntrusted(const fs::path& file, std::optional<Bytes>* raw = nullptr) {
    auto bytes = StoreFiles::readRegularFile(file);
    if (!bytes)
        throw PersistenceError::unreadable(file.filename().string(), "It isn't a readable file.");
    const auto checked = Migrations::migrate(std::string(asText(*bytes)), file.filename().string());
    if (raw)
        *raw = bytes;
    try {
        return json::decode<T>(json::parse(checked));
    } catch (const std::exception&) {
        StoreJson::rethrowUnreadable(file);
    }
}

/// The project file as it came, without a developer folder: a file from elsewhere must not choose which
/// Xcode runs at the next release.
std::string withoutDeveloperDir(const Bytes& raw) {
    auto value = json::parse(asText(raw));
    if (!value.is_object() || !value.contains("developerDir"))
        return std::string(asText(raw));
    value.erase("developerDir");
    return StoreJson::text(value);
}

} // namespace

HistoryManifest FileStore::exportHistory(const fs::path& destination, const std::string& exportedBy) {
    std::lock_guard lock(mutex_);
    TemporaryFolder temporary("Quillmark-history-");
    const auto history = temporary.path() / topFolder;
    StoreFiles::createFolders(history);

    HistoryManifest manifest;
    manifest.format = HistoryManifest::currentFormat;
    manifest.exportedBy = exportedBy;
    for (const auto& project : loadAll<Project>(root_ / "projects", "project.json", "project")) {
        const auto source = projectFolder(project.id);
        const auto target = history / "projects" / project.id.text();
        StoreFiles::createFolders(target);
        for (const char* name : {"project.json", "imported-feed.json", "feed-import.xml"})
            if (StoreFiles::exists(source / name))
                StoreFiles::copyFile(source / name, target / name);

        const auto releases = loadReleasesLocked(project.id);
        for (const auto& release : releases) {
            const auto releaseSource = checkedReleaseFolder(project.id, release.build);
            const auto releaseTarget = target / "releases" / release.build;
            StoreFiles::createFolders(releaseTarget);
            for (const char* name : {"release.json", "notary-log.json"})
                if (StoreFiles::exists(releaseSource / name))
                    StoreFiles::copyFile(releaseSource / name, releaseTarget / name);
        }
        const auto imported = loadImportedFeedLocked(project.id);
        manifest.apps.push_back({project.id, project.name, project.bundleIdentifier,
                                 static_cast<std::int64_t>(releases.size()),
                                 imported ? static_cast<std::int64_t>(imported->items.size()) : 0});
    }
    manifest.exportedAt = time::toTimestamp(clock_->now());
    StoreJson::writeJSON(manifest, history / "manifest.json");

    try {
        // Written beside the destination and moved over it at the end: an earlier file stays until then.
        zip::create(history, destination, topFolder);
    } catch (const ZipError& e) {
        throw HistoryTransferError::zip(e.what());
    }
    return manifest;
}

HistoryManifest FileStore::readHistoryManifest(const fs::path& zipFile) {
    return readManifest(zipFile);
}

HistoryImportResult FileStore::importHistory(const fs::path& zipFile) {
    std::lock_guard lock(mutex_);
    readManifest(zipFile);
    const auto unpacked = unpackHistory(zipFile);
    const auto local = loadAll<Project>(root_ / "projects", "project.json", "project");

    HistoryImportResult result;
    for (const auto& entry : StoreFiles::list(unpacked.history / "projects")) {
        // Only folders named as the store names them: the canonical text of the project's id.
        const auto folderName = entry.filename().string();
        const auto folderID = Uuid::parse(folderName);
        if (!StoreFiles::isFolder(entry) || !folderID || folderID->text() != folderName)
            continue;
        if (!StoreFiles::exists(entry / "project.json"))
            continue;

        std::optional<Bytes> rawProject;
        auto project = readUntrusted<Project>(entry / "project.json", &rawProject);
        if (project.id != *folderID)
            continue;

        std::vector<Release> releases;
        for (const auto& releaseEntry : StoreFiles::list(entry / "releases")) {
            if (!StoreFiles::isFolder(releaseEntry))
                continue;
            try {
                auto release = readUntrusted<Release>(releaseEntry / "release.json");
                // The build must name its folder exactly, and be a name that can't climb or collapse.
                if (release.build.empty() || release.build != ReleaseNaming::sanitize(release.build) ||
                    release.build != releaseEntry.filename().string())
                    continue;
                release.stagedFolder.reset();
                // An automatic upload begun on another Mac is nothing to take up here.
                release.automaticUploadStartedAt.reset();
                releases.push_back(std::move(release));
            } catch (const std::exception&) {
                // A damaged or newer release of the file is left out.
            }
        }

        std::optional<ImportedFeed> imported;
        std::optional<Bytes> rawImported;
        try {
            imported = readUntrusted<ImportedFeed>(entry / "imported-feed.json", &rawImported);
        } catch (const std::exception&) {
        }
        const Bytes feedBytes = StoreFiles::readRegularFile(entry / "feed-import.xml").value_or(Bytes{});

        const Project* mergeTarget = nullptr;
        for (const auto& candidate : local)
            if (candidate.bundleIdentifier == project.bundleIdentifier) {
                mergeTarget = &candidate;
                break;
            }
        bool known = false;
        for (const auto& candidate : local)
            known = known || candidate.id == project.id;
        // A local project file that couldn't be read is still the user's: never replaced by an import.
        known = known || StoreFiles::exists(projectFolder(project.id) / "project.json");

        if (mergeTarget) {
            const auto localReleases = loadReleasesLocked(mergeTarget->id);
            const auto localImported = loadImportedFeedLocked(mergeTarget->id);
            const auto builds = FeedHistory{localReleases, localImported}.allBuilds();
            const std::set<std::string> knownBuilds(builds.begin(), builds.end());
            std::int64_t added = 0;
            for (auto release : releases) {
                if (knownBuilds.contains(release.build))
                    continue;
                release.projectID = mergeTarget->id;
                StoreJson::writeJSON(release, checkedReleaseFolder(mergeTarget->id, release.build) / "release.json");
                ++added;
            }
            if (imported && !localImported)
                saveImportedFeedLocked(*imported, feedBytes, mergeTarget->id);
            result.merged.push_back({mergeTarget->name, added});
        } else if (!known) {
            removed_.erase(project.id); // brought back on purpose
            const auto folder = projectFolder(project.id);
            StoreFiles::createFolders(folder);
            files::writeAtomically(folder / "project.json", withoutDeveloperDir(*rawProject));
            if (imported) {
                files::writeAtomically(folder / "imported-feed.json", asText(*rawImported));
                if (StoreFiles::isRegularFile(entry / "feed-import.xml"))
                    files::writeAtomically(folder / "feed-import.xml", asText(feedBytes));
            }
            for (auto release : releases) {
                release.projectID = project.id;
                const auto releaseFolder = checkedReleaseFolder(project.id, release.build);
                StoreJson::writeJSON(release, releaseFolder / "release.json");
                if (auto log = StoreFiles::readRegularFile(entry / "releases" / release.build / "notary-log.json"))
                    files::writeAtomically(releaseFolder / "notary-log.json", asText(*log));
            }
            result.added.push_back(project.name);
            result.addedProjectIDs.push_back(project.id);
        }
    }
    return result;
}

} // namespace qm
