/*
 * Builds sample records, files and a throwaway store for persistence tests. Projects, releases and
 * jobs get a random id and otherwise fixed values, apart from the few arguments a test passes, so
 * two calls with equal arguments still differ by id. TemporaryStore owns a temporary folder in
 * which the store's root and the log folder lie side by side, and it can replace its store object
 * while the files stay. The remaining helpers write a file, list a folder or turn text into bytes.
 */
#pragma once

#include "Diagnostics/DiagnosticFile.hpp"
#include "Diagnostics/DiagnosticRecord.hpp"
#include "Persistence/FileStore.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/SystemLog/SystemLog.hpp"
#include "ReleaseCore/Records/ImportedFeed.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/Release.hpp"
#include "ReleaseCore/Records/ReleaseJob.hpp"
#include "fakes/DiagnosticCapture.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qm::testing {

namespace fs = std::filesystem;

// The 64-bit factors matter: 1767225600 * 1000 doesn't fit a 32-bit int. at(100, 250) gives
// 1767225600000 + 100000 + 250 = 1767225700250 milliseconds.
inline Timestamp at(int seconds, int millis = 0) {
    return Timestamp(
        std::chrono::milliseconds(std::int64_t{1767225600} * 1000 + std::int64_t{seconds} * 1000 + millis));
}

inline Project makeProject(std::string name, std::string bundleIdentifier, Timestamp createdAt = at(0)) {
    // Built before bundleIdentifier is moved into the project below; after that move its content
    // is unspecified.
    auto container = "/Users/dev/" + bundleIdentifier + "/App.xcodeproj";
    auto project = Project::make(Uuid::random(), std::move(name), std::move(container), ContainerKind::project, "App",
                                 "Release", "App", std::move(bundleIdentifier), std::string("ABCDE12345"),
                                 SigningSetup{}, ArchiveFormat::zip, Readiness::ready(), createdAt);
    project.uploadFolder = "https://example.com/apps/app/";
    return project;
}

inline Release makeRelease(const Uuid& projectID, std::string build) {
    Release release;
    release.id = Uuid::random();
    release.projectID = projectID;
    // Reads build before the next line moves it away; later lines use release.build instead. Build
    // "7" gives version 1.7, archive App-1.7.zip and a staged folder ending in "App 1.7".
    release.version = "1." + build;
    release.build = std::move(build);
    release.notes = "Fixes";
    release.completedAt = at(100, 250);
    release.minimumSystemVersion = "13.0";
    release.architectures = {"arm64", "x86_64"};
    release.archiveFilename = "App-" + release.version + ".zip";
    release.latestFilename = "App-latest.zip";
    release.enclosureURL = "https://example.com/apps/app/" + release.archiveFilename;
    release.length = 1234;
    release.sha256 = std::string(64, 'a');
    release.edSignature = "c2lnbmF0dXJl";
    release.stagedFolder = "/Users/dev/Releases/App 1." + release.build;
    return release;
}

inline ReleaseJob makeJob(const Uuid& projectID, Timestamp createdAt = at(0)) {
    return ReleaseJob(Uuid::random(), projectID, "1.0", "7", "Notes", std::nullopt, std::nullopt, ArchiveFormat::zip,
                      false, createdAt);
}

inline ImportedFeed makeFeed(std::vector<std::string> builds) {
    ImportedFeed feed;
    feed.sourceURL = "https://example.com/apps/app/appcast.xml";
    feed.importedAt = at(50);
    for (auto& build : builds) {
        ImportedItem item;
        item.rawXML = "<item><sparkle:version>" + build + "</sparkle:version></item>";
        item.build = build;
        feed.items.push_back(item);
    }
    return feed;
}

inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline void writeFile(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

/// Every path under a folder, relative to it, sorted.
inline std::vector<std::string> tree(const fs::path& folder) {
    std::vector<std::string> out;
    if (!fs::exists(folder))
        return out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        out.push_back(fs::relative(entry.path(), folder).string());
    // Directory iteration has no specified order, so the sort is what lets a test compare the
    // result with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

using fakes::SilentSystemLog;

/// A store in a temporary folder whose log lines can be read back.
class TemporaryStore {
public:
    explicit TemporaryStore(std::string_view prefix = "qm-store-")
        : folder_(std::make_unique<TemporaryFolder>(prefix)) {
        // The log file gets its folder before the first store opens, because that store is handed
        // a log built on it.
        logFile_.configure(folder_->path() / "Logs");
        open();
    }

    FileStore& store() { return *store_; }
    fs::path root() const { return folder_->path() / "Quillmark"; }
    const fs::path& folder() const { return folder_->path(); }
    /// A new store object on the same folder (as after a relaunch).
    void open() {
        // Destroys the old store before the new one is constructed; assigning alone would
        // construct the new one first and have two on the same root. A reference taken from
        // store() earlier dangles after this.
        store_.reset();
        store_ = std::make_unique<FileStore>(root(), DiagnosticLog("persistence", systemLog_, logFile_));
    }

    std::vector<DiagnosticRecord> logRecords() const { return fakes::diagnosticRecords(folder_->path() / "Logs"); }

private:
    // Declared first and so destroyed last: the store goes first, then the two log members, then
    // the folder object.
    std::unique_ptr<TemporaryFolder> folder_;
    SilentSystemLog systemLog_;
    DiagnosticFile logFile_;
    std::unique_ptr<FileStore> store_;
};

} // namespace qm::testing
