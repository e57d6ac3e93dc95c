#pragma once

#include "Cloudflare/CloudflareMovePlan.hpp"
#include "Platform/Url/Url.hpp"
#include "ReleaseCore/Records/R2UploadSettings.hpp"

#include <string>

namespace qm {

/// What a finished hosting setup hands to the app's upload settings.
struct CloudflareHostingResult {
    /// Which path ran: an existing bucket used, a new one made, or the app's live files moved into a new one.
    struct Outcome {
        enum class Case { found, made, moved };
        Case kind = Case::made;
        CloudflareMoveReport report; ///< moved only

        static Outcome found() { return {Case::found, {}}; }
        static Outcome made() { return {Case::made, {}}; }
        static Outcome moved(CloudflareMoveReport report) { return {Case::moved, report}; }
        bool operator==(const Outcome&) const = default;
    };

    Url folder;                ///< the folder of the app's files, with its trailing "/"
    R2UploadSettings settings; ///< the account, the bucket, the new key's id, automatic uploads on
    std::string secret;        ///< the new key's secret access key
    /// Whether the app's address answered during the run (for a move: with the bucket's copy of the feed).
    bool addressAnswered = false;
    Outcome outcome;

    bool operator==(const CloudflareHostingResult&) const = default;
};

} // namespace qm
