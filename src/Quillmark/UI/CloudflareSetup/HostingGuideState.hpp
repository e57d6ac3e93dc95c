#pragma once

#include "Cloudflare/CloudflareAccount.hpp"
#include "Cloudflare/CloudflareAppAddress.hpp"
#include "Cloudflare/CloudflareHostingResult.hpp"
#include "Hosting/R2Destination.hpp"
#include "Quillmark/Model/CloudflareSetupSession.hpp"
#include "Quillmark/Model/R2HostingResult.hpp"
#include "ReleaseCore/Records/R2UploadSettings.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The hosting guide without its widgets: what the sheet keeps while it is open, what it reads from the set-up
// session at each redraw, and the rules that turn both into texts, enabled flags and hand-back results.
namespace qm {

/// A by-hand connection test that passed, with exactly what it tested: its result vouches for these values only.
struct HostingGuideConnection {
    R2ConnectionCheck check;
    R2UploadSettings settings;
    std::string secret; ///< trimmed
    std::string folder; ///< the upload folder's absolute address

    bool operator==(const HostingGuideConnection&) const = default;
};

/// The sheet's own state; it lives as long as the sheet.
struct HostingGuideState {
    bool usesKey = false; ///< the by-hand path shows
    std::optional<CloudflareAccount> selectedAccount;
    // The by-hand form.
    std::string accountID;
    std::string bucket;
    std::string keyID;
    std::string secret;
    bool connecting = false;
    std::optional<HostingGuideConnection> connected;
    std::optional<std::string> failure;

    bool operator==(const HostingGuideState&) const = default;
};

/// What the guide reads from its session at one redraw.
struct HostingGuideSessionView {
    CloudflareSetupSession::Phase phase;
    std::string domain;
    std::vector<CloudflareSetupStep> steps;
    std::optional<CloudflareAppAddress> fixed;
    std::string folderName;
    bool hasAuthorizer = true;
    bool canEditDomain = true;
    std::optional<std::string> amazonRefusal;

    /// A snapshot of the session (reading its observed fields, so an observation pass records them).
    static HostingGuideSessionView of(const CloudflareSetupSession& session);
};

/// Everything one redraw of the guide is made from.
struct HostingGuideInputs {
    std::string appName;
    HostingGuideSessionView session;
    HostingGuideState state;
    /// Plain http for a local host is allowed in update addresses (Apple is simulated).
    bool allowLocalHTTP = false;
};

namespace hosting_guide {

/// The made-up update address the address field shows as its placeholder and the guide uses while none is typed.
inline constexpr std::string_view exampleAddress = "updates.example.com";

/// The title of the sheet.
inline constexpr std::string_view title = "Set Up Hosting on Cloudflare";
/// The sentence under the title.
std::string subtitle(bool usesKey, std::string_view appName);

/// The typed domain trimmed of white space and line breaks and lower-cased; the example address while that is
/// empty.
std::string shownDomain(std::string_view domain);
/// Whether the typed domain, trimmed and lower-cased, is a domain name.
bool isValidDomain(std::string_view domain);
/// The update location the address gives: the fixed address's, else the folder `folderName` on the typed
/// domain when that is a domain name and the address parses.
std::optional<UploadLocation> updateLocation(const HostingGuideSessionView& session, bool allowLocalHTTP);

/// The bucket name the by-hand path suggests, made from the shown domain.
std::string suggestedBucket(std::string_view domain);
/// The settings the by-hand form gives: account, key and bucket trimmed and lower-cased (the suggested bucket when
/// the field is blank), automatic uploads on; none unless the IDs are 32 hexadecimal digits, the bucket is a
/// bucket's name and the trimmed secret isn't empty.
std::optional<R2UploadSettings> typedSettings(const HostingGuideState& state, std::string_view domain);
/// The secret as it is used: trimmed of white space and line breaks.
std::string trimmedSecret(std::string_view secret);

/// Which form the by-hand status area shows.
enum class ConnectionForm { testing, connected, ready };
/// "Connected" only for a passed test that vouched for the very values in the form and the address now.
ConnectionForm connectionForm(const HostingGuideInputs& inputs);
/// A passed test no longer vouches for the form once a value it tested changed: it is forgotten then, so
/// "Use This" can never hand back untested credentials. Call after every edit.
void forgetStaleConnection(HostingGuideState& state, const HostingGuideSessionView& session, bool allowLocalHTTP);
/// "Connected. <n> file<s> in <path>/, served at <folder>."
std::string connectedSentence(const R2ConnectionCheck& check, const UploadLocation& location);

/// What "Use This Address"/"Use This Bucket" of the automatic path hands back.
R2HostingResult automaticResult(const CloudflareHostingResult& result, std::shared_ptr<CloudflareKeyClaim> claim);
/// What the by-hand path hands back: the tested values; none unless the form shows "Connected".
std::optional<R2HostingResult> typedKeyResult(const HostingGuideInputs& inputs);

/// "Use This Bucket" with a fixed address, else "Use This Address".
std::string useButtonTitle(bool hasFixedAddress);

/// The line of a step in the working list.
std::string stepTitle(CloudflareSetupStep step, const std::vector<CloudflareSetupStep>& steps, std::string_view d);
/// The finished card's summary of a result.
std::string resultSummary(const CloudflareHostingResult& result, std::string_view d);

} // namespace hosting_guide
} // namespace qm
