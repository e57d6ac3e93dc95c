#pragma once

#include "Cloudflare/CloudflareAuthorizing.hpp"
#include "Cloudflare/CloudflareHost.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Json/Json.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// Cloudflare's account API and sign-in on one local folder: "cloudflare.json" holds the account's state, each
/// bucket is a sub-folder (the simulated R2 host's objects are its files), a custom domain is an empty marker
/// ".domain-<name>" in its bucket, and each upload key an empty file in ".keys". Nothing is kept in memory, so
/// edits to the state file take effect on the next call. Thread-safe.
class SimulatedCloudflare final : public CloudflareHost, public CloudflareAuthorizing {
public:
    /// The account's state as kept in "cloudflare.json".
    struct World {
        std::vector<CloudflareAccount> accounts;
        std::vector<CloudflareZone> zones;
        bool r2Off = false;              ///< making and listing buckets fail
        bool expired = false;            ///< every call that reads the state fails
        std::vector<std::string> silent; ///< domains whose address doesn't answer
        /// Hosts no bucket serves, with the folder that holds their files (an app's current host).
        std::optional<std::map<std::string, std::string>> elsewhere;

        /// One account "Simulated Account", nothing else.
        static World defaultWorld();
        bool operator==(const World&) const = default;
    };

    static constexpr const char* defaultAccountID = "0123456789abcdef0123456789abcdef";

    /// Creates the folder with its parents (a failure is ignored). Each call first waits `delay` on `clock`.
    SimulatedCloudflare(std::filesystem::path root, Clock::Duration delay, Clock& clock);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path worldFile() const;
    /// The state, or the default one when the file is missing, unreadable or incomplete.
    World readWorld() const;
    /// Writes the state atomically; throws FileError.
    void writeWorld(const World& world) const;
    /// The bucket folders, sorted; names beginning with "." are never buckets.
    std::vector<std::string> bucketNames() const;
    /// The custom domains of a bucket, sorted.
    std::vector<std::string> domainNames(const std::string& bucket) const;
    /// The folder that serves a lower-case host: the first bucket carrying its marker, else the state's
    /// `elsewhere` entry. Never waits.
    std::optional<std::filesystem::path> hostFolder(const std::string& host) const;
    /// The ids of the upload keys, sorted.
    std::vector<std::string> keyIDs() const;
    /// The name the key was made with; "" for a key that isn't there.
    std::string keyName(const std::string& id) const;

    std::vector<CloudflareAccount> listAccounts(std::stop_token stop) override;
    std::vector<CloudflareZone> listZones(std::stop_token stop) override;
    void makeBucket(const std::string& name, const std::string& account, std::stop_token stop) override;
    std::vector<std::string> listBuckets(const std::string& account, std::stop_token stop) override;
    std::vector<std::string> listBucketDomains(const std::string& bucket, const std::string& account,
                                               std::stop_token stop) override;
    bool isDomainAttached(const std::string& domain, const std::string& bucket, const std::string& account,
                          std::stop_token stop) override;
    void attachDomain(const std::string& domain, const std::string& zoneID, const std::string& bucket,
                      const std::string& account, std::stop_token stop) override;
    CloudflareKey makeUploadKey(const std::string& name, const std::string& bucket, const std::string& account,
                                std::stop_token stop) override;
    void deleteUploadKey(const std::string& id, const std::string& account, std::stop_token stop) override;
    bool addressAnswers(const std::string& domain, std::stop_token stop) override;

    CloudflareGrant signIn(const Opener& open, std::stop_token stop) override;
    void revoke(const CloudflareGrant& grant, std::stop_token stop) override;

private:
    void wait(std::stop_token stop) const;
    /// Waits, reads the state and fails with signInExpired while it says so.
    World prepareCall(std::stop_token stop) const;

    std::filesystem::path root_;
    Clock::Duration delay_;
    Clock* clock_;
};

namespace json {
template <> struct Codec<SimulatedCloudflare::World> {
    static Json encode(const SimulatedCloudflare::World& v);
    static SimulatedCloudflare::World decode(const Json& j);
};
} // namespace json

} // namespace qm
