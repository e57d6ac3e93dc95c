#pragma once

#include "Appcast/AppcastEntry.hpp"
#include "Appcast/AppcastWriter.hpp"
#include "Hosting/FileDigest.hpp"
#include "Hosting/SimulatedFTP.hpp"
#include "Hosting/SimulatedR2.hpp"
#include "Quillmark/Model/ModelHarness.hpp"
#include "Quillmark/Model/StagingFolders.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"
#include "fakes/Gate.hpp"

#include <atomic>
#include <fstream>
#include <mutex>

namespace qm::testing {

/// A simulated R2 bucket folder that counts what is put into it and can hold the first put until the test
/// releases it.
class GatedR2 final : public R2Host {
public:
    GatedR2(std::filesystem::path root, std::shared_ptr<Clock> clock)
        : inner_(std::move(root), std::chrono::nanoseconds(0), std::move(clock)) {}

    std::vector<R2ListedObject> listObjects(const std::string& bucket, const std::string& prefix, int limit,
                                            std::stop_token stop) const override {
        return inner_.listObjects(bucket, prefix, limit, stop);
    }
    std::optional<R2ObjectInfo> headObject(const std::string& bucket, const std::string& key,
                                           std::stop_token stop) const override {
        return inner_.headObject(bucket, key, stop);
    }
    R2PutOutcome putObject(const R2Upload& upload, const std::string& bucket, const UploadProgress& progress,
                           std::stop_token stop) const override {
        {
            std::lock_guard lock(mutex_);
            puts_.push_back(upload.key);
        }
        if (holdNext.exchange(false))
            gate.hold(stop);
        return inner_.putObject(upload, bucket, progress, stop);
    }

    std::vector<std::string> puts() const {
        std::lock_guard lock(mutex_);
        return puts_;
    }

    mutable std::atomic<bool> holdNext{false};
    mutable fakes::Gate gate;

private:
    SimulatedR2 inner_;
    mutable std::mutex mutex_;
    mutable std::vector<std::string> puts_;
};

/// A model with staged releases ready to upload to a bucket in the simulated Cloudflare account, which the
/// simulated web serves on the project's domain, so live checks answer too.
class UploadWorld {
public:
    static constexpr const char* bucket = "releases";
    static constexpr const char* domain = "dl.example.com";

    UploadWorld() {
        r2 = std::make_shared<GatedR2>(cloudflareRoot(), h.clock);
        h->uploadClients.r2Host = [this](const R2UploadSettings&) { return r2; };
        std::filesystem::create_directories(cloudflareRoot() / bucket);
        std::ofstream(cloudflareRoot() / bucket / (std::string(".domain-") + domain)).flush();
    }

    std::filesystem::path cloudflareRoot() { return *h.env().simulatedCloudflareRoot; }
    std::filesystem::path bucketFile(const std::string& key) { return cloudflareRoot() / bucket / key; }

    Project addProject(const std::string& name, const std::string& folder = "https://dl.example.com/app/") {
        Project project = h.makeProject(name, h.root() / (name + ".xcodeproj"));
        project.uploadFolder = folder;
        project.r2 = R2UploadSettings{"0123456789abcdef0123456789abcdef", bucket, "KEYID-" + name, false};
        h->projects.mutate([&](auto& all) { all.push_back(project); });
        return project;
    }

    /// A release whose three files are staged in a folder of their own; the feed lists it.
    Release stageRelease(const Project& project, const std::string& version, const std::string& build) {
        Release release;
        release.id = Uuid::random();
        release.projectID = project.id;
        release.version = version;
        release.build = build;
        release.archiveFilename = project.name + "-" + version + ".zip";
        release.latestFilename = project.name + ".zip";
        const auto folder = ReleaseNaming::releaseFolder(h.env().pipeline.releasesRoot, project.name, version, build);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / release.archiveFilename) << "archive of " << project.name << " " << version;
        std::filesystem::copy_file(folder / release.archiveFilename, folder / release.latestFilename,
                                   std::filesystem::copy_options::overwrite_existing);
        const FileDigest digest = fileDigest(folder / release.archiveFilename);
        release.sha256 = digest.sha256;
        release.length = digest.length;
        const auto location = project.uploadLocation();
        release.enclosureURL = location->enclosureURL(release.archiveFilename).text();
        release.edSignature = "c2lnbmF0dXJl";
        release.stagedFolder = folder.string();
        release.completedAt = time::toTimestamp(h.clock->now());
        release.minimumSystemVersion = "13.0";

        FeedHistory history = h->history(project.id);
        history.releases.insert(history.releases.begin(), release);
        const Bytes feed = AppcastWriter::write(history, project.name);
        std::ofstream(folder / "appcast.xml", std::ios::binary)
            .write(reinterpret_cast<const char*>(feed.data()), static_cast<std::streamsize>(feed.size()));
        h.store().saveRelease(release);
        h->histories.mutate([&](auto& all) { all[project.id] = history; });
        return release;
    }

    /// A folder for a feed update, where the model stages them.
    std::filesystem::path feedUpdateFolder(const Project& project) {
        const auto folder = StagingFolders::feedUpdateFolder(h.env().pipeline.releasesRoot, project.name, std::nullopt,
                                                             time::toTimestamp(h.clock->now())) /
                            Uuid::random().text();
        std::filesystem::create_directories(folder);
        return folder;
    }

    std::optional<HostUploadState> entry(const Uuid& key) {
        const auto all = h->hostUploads.get();
        const auto found = all.find(key);
        return found == all.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<UploadCheckState> check(const Uuid& key) {
        const auto all = h->uploadChecks.get();
        const auto found = all.find(key);
        return found == all.end() ? std::nullopt : std::optional(found->second);
    }

    /// Runs the main queue until `done`, moving the clock on by a quarter second whenever nothing is left to run and
    /// something sleeps on it (uploads waiting for another upload of their project). Work off the main thread either
    /// posts to the queue or parks in a sleep; both wake the waits below at once.
    bool runAdvancing(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            if (h.queue.runUntilIdle() > 0)
                continue;
            if (h.clock->sleeperCount() > 0) {
                h.clock->advance(std::chrono::milliseconds(250));
                continue;
            }
            // (The queue's wait holds its lock while it asks its predicate, so `done`, which may post, isn't it.)
            if (!h.clock->waitForSleepers(1, std::chrono::milliseconds(5)))
                h.queue.runUntil([] { return false; }, std::chrono::milliseconds(5));
        }
        return true;
    }

    ModelHarness h;
    std::shared_ptr<GatedR2> r2;
};

} // namespace qm::testing
