#pragma once

#include "Cloudflare/CloudflareAppAddress.hpp"
#include "Cloudflare/CloudflareHost.hpp"
#include "Cloudflare/CloudflareHostingResult.hpp"
#include "Cloudflare/CloudflareKey.hpp"
#include "Cloudflare/CloudflareSetupRecords.hpp"
#include "Hosting/R2Credentials.hpp"
#include "Hosting/R2Host.hpp"
#include "Hosting/UploadFile.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Http/FileDownloading.hpp"
#include "Platform/Http/HTTPFetching.hpp"
#include "ReleaseCore/Records/R2UploadSettings.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace qm {

/// The automatic R2 hosting setup for one signed-in account: which zone serves the app, what to do (use a
/// bucket, make one, or make one and move the app's live files into it), and doing it step by step. Holds no
/// state between calls; blocking, one request at a time. Every operation fails only with CloudflareError, and a
/// requested stop ends the work with signInCancelled where it is looked at.
class CloudflareSetup final {
public:
    using Step = CloudflareSetupStep;
    using ZoneState = CloudflareZoneState;
    using Plan = CloudflareSetupPlan;
    using Progress = std::function<void(Step)>;
    /// Makes the R2 client that acts with the key pair on the settings' account.
    using Storage = std::function<std::shared_ptr<const R2Host>(const R2UploadSettings&, const R2Credentials&)>;

    /// The public web as the setup reads it: live feeds and files.
    struct Web {
        std::shared_ptr<HTTPFetching> fetcher;
        std::shared_ptr<FileDownloading> downloader;

        /// One object that is both.
        template <class T> static Web of(std::shared_ptr<T> both) { return {both, both}; }
    };

    std::shared_ptr<CloudflareHost> host;
    Storage storage;
    Web web;
    /// Waits between tries of the key check and the address check sleep on this clock.
    Clock* clock = nullptr;
    Clock::Duration retryDelay = std::chrono::seconds(5);
    int keyAttempts = 12;
    int addressAttempts = 60;

    /// The bucket name made from any text.
    static std::string bucketName(std::string_view name) { return cloudflareBucketName(name); }

    // Zone and plan.
    ZoneState zoneState(const std::string& host, const std::string& account, std::stop_token stop) const;
    std::map<std::string, std::string> servingBuckets(const std::vector<std::string>& hosts, const std::string& account,
                                                      std::stop_token stop) const;
    Plan plan(const CloudflareAppAddress& address, const std::string& account, std::stop_token stop) const;

    // Move plan and download.
    std::optional<CloudflareMovePlan> movePlan(const CloudflareAppAddress& address, const std::string& bucket,
                                               std::stop_token stop) const;
    struct Downloaded {
        std::vector<UploadFile> files;
        int missing = 0;
    };
    Downloaded downloadMoveFiles(const std::vector<CloudflareMoveFile>& files,
                                 const std::optional<std::string>& publicKey, const std::filesystem::path& folder,
                                 std::stop_token stop) const;

    // Running.
    using Zones = std::map<std::string, CloudflareZone>;
    CloudflareHostingResult run(const Plan& plan, const CloudflareAppAddress& address, const Zones& zones,
                                const std::string& appName, const std::string& account, const Progress& progress,
                                std::stop_token stop) const;
    std::pair<CloudflareKey, R2UploadSettings> makeCheckedKey(const std::string& appName, const std::string& bucket,
                                                              const std::string& account, std::stop_token stop) const;
    void checkKey(const CloudflareKey& key, const R2UploadSettings& settings, std::stop_token stop) const;
    bool waitForAddress(const std::string& host, std::stop_token stop) const;
    CloudflareHostingResult makeOnDomain(const CloudflareZone& zone, const std::string& domain,
                                         const std::string& folder, const std::string& appName,
                                         const std::string& account, const Progress& progress,
                                         std::stop_token stop) const;
    CloudflareHostingResult moveFiles(const CloudflareMovePlan& movePlan, const CloudflareAppAddress& address,
                                      const Zones& zones, const std::string& appName, const std::string& account,
                                      const Progress& progress, std::stop_token stop) const;
    /// Removes the folder and everything in it; a failure is ignored.
    static void removeFolder(const std::filesystem::path& folder);

private:
    /// Tells `progress`, when there is one, that `step` begins.
    static void report(const Progress& progress, Step step);
    CloudflareHostingResult make(const std::string& bucket, const CloudflareAppAddress& address, const Zones& zones,
                                 const std::string& appName, const std::string& account, const Progress& progress,
                                 std::stop_token stop) const;
    void deleteKey(const CloudflareKey& key, const std::string& account) const;
};

} // namespace qm
