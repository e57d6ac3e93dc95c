#pragma once

#include "Cloudflare/CloudflareMovePlan.hpp"
#include "Cloudflare/CloudflareZone.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The vocabulary of the automatic R2 hosting setup; CloudflareSetup names them as its nested types.
namespace qm {

/// One step of a hosting setup, in the order of its raw values.
enum class CloudflareSetupStep {
    download = 0, ///< downloads the app's live files into a temporary folder (move only)
    bucket = 1,   ///< makes the R2 bucket
    key = 2,      ///< makes the upload key and checks that R2 accepts it
    upload = 3,   ///< copies the downloaded files into the bucket (move only)
    domain = 4,   ///< attaches each of the app's hosts to the bucket as a custom domain
    address = 5,  ///< waits for the app's address to answer on the web
};

inline constexpr std::array<CloudflareSetupStep, 6> allCloudflareSetupSteps{
    CloudflareSetupStep::download, CloudflareSetupStep::bucket, CloudflareSetupStep::key,
    CloudflareSetupStep::upload,   CloudflareSetupStep::domain, CloudflareSetupStep::address};

/// The step of a raw value; none outside 0 to 5.
std::optional<CloudflareSetupStep> cloudflareSetupStep(int rawValue);

/// The state of the app's domain in the chosen account.
struct CloudflareZoneState {
    enum class Case { pending, active, missing };

    Case kind = Case::missing;
    std::optional<CloudflareZone> zone; ///< set for pending and active

    static CloudflareZoneState pending(CloudflareZone zone) { return {Case::pending, std::move(zone)}; }
    static CloudflareZoneState active(CloudflareZone zone) { return {Case::active, std::move(zone)}; }
    static CloudflareZoneState missing() { return {Case::missing, std::nullopt}; }

    bool operator==(const CloudflareZoneState&) const = default;
};

/// What the setup will do.
struct CloudflareSetupPlan {
    /// A bucket of the account already serves every host of the app: only an upload key is made.
    struct Use {
        std::string bucket;
        bool operator==(const Use&) const = default;
    };
    /// Nothing serves the app and nothing is live: a new bucket is made.
    struct Make {
        std::string bucket;
        bool operator==(const Make&) const = default;
    };

    /// Use, Make, or the move plan of an app already live elsewhere.
    std::variant<Use, Make, CloudflareMovePlan> value;

    static CloudflareSetupPlan use(std::string bucket) { return {Use{std::move(bucket)}}; }
    static CloudflareSetupPlan make(std::string bucket) { return {Make{std::move(bucket)}}; }
    static CloudflareSetupPlan move(CloudflareMovePlan plan) { return {std::move(plan)}; }

    /// The steps the plan runs, in order: use: key; make: bucket, domain, address, key;
    /// move: download, bucket, key, upload, domain, address.
    std::vector<CloudflareSetupStep> steps() const;
    /// The plan's bucket name.
    const std::string& bucket() const;

    bool operator==(const CloudflareSetupPlan&) const = default;
};

/// A bucket name from any text: lower-cased, every character that isn't an ASCII letter or digit made "-",
/// cut to 63 characters, "-" trimmed from both ends. May be empty; R2's naming rules are not checked.
std::string cloudflareBucketName(std::string_view name);

} // namespace qm
