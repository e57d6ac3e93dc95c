/*
 * Turns a snapshot of the set-up session and the sheet's own state into the texts, checks and
 * hand-back results of the hosting guide. The functions keep nothing between calls: a redraw takes
 * a fresh `HostingGuideSessionView::of` and passes it in with the state. On the by-hand path, the
 * form is normalised by `typedSettings`, the address by `updateLocation`, and both are compared
 * with the values stored by the last passed test. That one comparison decides the form shown,
 * whether a test is forgotten and whether a result may be handed back.
 */
#include "Quillmark/UI/CloudflareSetup/HostingGuideState.hpp"

#include "Cloudflare/CloudflareSetup.hpp"
#include "Cloudflare/DomainName.hpp"
#include "Platform/Text/Counted.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"

#include <variant>

namespace qm {

// Copies each value out, so texts made from the view agree with each other even if the session
// moves on during the redraw.
HostingGuideSessionView HostingGuideSessionView::of(const CloudflareSetupSession& session) {
    HostingGuideSessionView view;
    view.phase = session.phase.get();
    view.domain = session.domain.get();
    view.steps = session.steps.get();
    view.fixed = session.fixed();
    view.folderName = session.folderName();
    // Only the presence of an authorizer is recorded; the view takes no share in it.
    view.hasAuthorizer = session.authorizing() != nullptr;
    view.canEditDomain = session.canEditDomain();
    view.amazonRefusal = session.amazonRefusal();
    return view;
}

namespace hosting_guide {

std::string subtitle(bool usesKey, std::string_view appName) {
    if (usesKey)
        return text::sentence("About ten minutes in the Cloudflare dashboard. You end with {} uploading each release "
                              "by itself.",
                              appName);
    return text::sentence("A few minutes if your domain is already on Cloudflare. You end with {} uploading each "
                          "release by itself.",
                          appName);
}

std::string shownDomain(std::string_view domain) {
    std::string d = CloudflareSetupSession::hostOf(domain);
    return d.empty() ? std::string(exampleAddress) : d;
}

bool isValidDomain(std::string_view domain) {
    return isValidDomainName(CloudflareSetupSession::hostOf(domain));
}

// A fixed address wins before the typed domain is even looked at. The typed text goes through
// `hostOf` and not `shownDomain`, so the example address never becomes a real upload location.
std::optional<UploadLocation> updateLocation(const HostingGuideSessionView& session, bool allowLocalHTTP) {
    if (session.fixed)
        return session.fixed->location;
    const std::string d = CloudflareSetupSession::hostOf(session.domain);
    if (!isValidDomainName(d))
        return std::nullopt;
    auto parsed = UploadLocation::parse("https://" + d + "/" + session.folderName + "/", allowLocalHTTP);
    if (auto* location = std::get_if<UploadLocation>(&parsed))
        return *location;
    // A parse that gives anything but a location ends here, and its reason is dropped.
    return std::nullopt;
}

// Works on the shown domain, so a name can be suggested from the example address before anything
// is typed.
std::string suggestedBucket(std::string_view domain) {
    return CloudflareSetup::bucketName(shownDomain(domain));
}

std::string trimmedSecret(std::string_view secret) {
    return text::trimmed(secret);
}

std::optional<R2UploadSettings> typedSettings(const HostingGuideState& state, std::string_view domain) {
    const std::string account = text::lowercased(text::trimmed(state.accountID));
    const std::string key = text::lowercased(text::trimmed(state.keyID));
    std::string bucket = text::lowercased(text::trimmed(state.bucket));
    // `domain` matters only here. While the bucket field is blank, editing the domain can
    // therefore change the settings, and with them whether a passed test still counts.
    if (bucket.empty())
        bucket = suggestedBucket(domain);
    // The secret must not be blank, but it isn't part of the returned settings: callers read it
    // separately through `trimmedSecret`.
    if (!R2UploadSettings::isPlausibleID(account) || !R2UploadSettings::isPlausibleID(key) ||
        !R2UploadSettings::isPlausibleBucket(bucket) || trimmedSecret(state.secret).empty())
        return std::nullopt;
    return R2UploadSettings{account, bucket, key, true};
}

namespace {

/// Whether the passed test vouches for the form and the address exactly as they are now.
bool vouchesForNow(const HostingGuideState& state, const HostingGuideSessionView& session, bool allowLocalHTTP) {
    if (!state.connected)
        return false;
    // Both sides are compared in normalised form. Extra spaces, or capitals in the IDs, don't undo
    // a passed test, and a blank bucket field equals the suggested name typed out. The secret is
    // only trimmed, so a change of case in it does count.
    const auto settings = typedSettings(state, session.domain);
    const auto location = updateLocation(session, allowLocalHTTP);
    // The two optionals are tested first, because the comparisons after them dereference both.
    return settings && location && state.connected->settings == *settings &&
           state.connected->secret == trimmedSecret(state.secret) && state.connected->folder == location->folder.text();
}

} // namespace

ConnectionForm connectionForm(const HostingGuideInputs& inputs) {
    // Checked first, so a running test shows as testing even while an earlier pass still matches
    // the form.
    if (inputs.state.connecting)
        return ConnectionForm::testing;
    if (vouchesForNow(inputs.state, inputs.session, inputs.allowLocalHTTP))
        return ConnectionForm::connected;
    return ConnectionForm::ready;
}

// Clearing the stored test makes the loss lasting: typing the old value back needs a new test.
// `connectionForm` alone would show "Connected" again as soon as the values matched.
void forgetStaleConnection(HostingGuideState& state, const HostingGuideSessionView& session, bool allowLocalHTTP) {
    if (state.connected && !vouchesForNow(state, session, allowLocalHTTP))
        state.connected.reset();
}

std::string connectedSentence(const R2ConnectionCheck& check, const UploadLocation& location) {
    // The path is shown decoded, or as it stands when decoding fails. With its outer slashes
    // removed, "/my%20app/" becomes "my app", and the sentence adds one slash back after it.
    std::string path = Url::percentDecode(location.folder.path()).value_or(location.folder.path());
    while (path.starts_with('/'))
        path.erase(0, 1);
    while (path.ends_with('/'))
        path.pop_back();
    return text::sentence("Connected. {} in {}/, served at {}.", text::counted(check.objectsInFolder, "file", "files"),
                          path, location.folder.text());
}

R2HostingResult automaticResult(const CloudflareHostingResult& result, std::shared_ptr<CloudflareKeyClaim> claim) {
    // The key's claim travels with the credentials. A key typed by hand has none, so
    // `typedKeyResult` passes null in its place.
    return R2HostingResult{result.folder.text(), result.settings, result.secret, std::move(claim)};
}

std::optional<R2HostingResult> typedKeyResult(const HostingGuideInputs& inputs) {
    if (connectionForm(inputs) != ConnectionForm::connected)
        return std::nullopt;
    // The connected form implies that `connected` holds a value. The tested copies are handed
    // back, not the raw fields, so the receiver gets the trimmed and lower-cased values that
    // passed.
    const auto& tested = *inputs.state.connected;
    return R2HostingResult{tested.folder, tested.settings, tested.secret, nullptr};
}

std::string useButtonTitle(bool hasFixedAddress) {
    return hasFixedAddress ? "Use This Bucket" : "Use This Address";
}

std::string stepTitle(CloudflareSetupStep step, const std::vector<CloudflareSetupStep>& steps, std::string_view d) {
    // A list that starts with the download step means existing files are being moved. This changes
    // only the wording of the address step, so the order of `steps` matters here.
    const bool moving = !steps.empty() && steps.front() == CloudflareSetupStep::download;
    switch (step) {
    case CloudflareSetupStep::download:
        return "Download the files and check their signatures";
    case CloudflareSetupStep::bucket:
        return "Make the bucket";
    case CloudflareSetupStep::key:
        return "Make an upload key for this bucket only";
    case CloudflareSetupStep::upload:
        return "Upload the files to the bucket";
    case CloudflareSetupStep::domain:
        return text::sentence("Attach {}", d);
    case CloudflareSetupStep::address:
        return moving ? "Check the address serves your feed, up to a few minutes"
                      : "Wait for the address to answer, up to a few minutes";
    }
    // Reached only for a value that none of the cases names.
    return {};
}

std::string resultSummary(const CloudflareHostingResult& result, std::string_view d) {
    const std::string& bucket = result.settings.bucket;
    const std::string folder = result.folder.text();
    switch (result.outcome.kind) {
    case CloudflareHostingResult::Outcome::Case::found:
        return text::sentence("{} already serves {}. Each release goes to it, served at {}.", bucket, d, folder);
    case CloudflareHostingResult::Outcome::Case::made:
        return text::sentence("Each release goes to {}, served at {}.", bucket, folder);
    case CloudflareHostingResult::Outcome::Case::moved: {
        // The report's file count is read only for a move; the other outcomes don't mention files.
        return text::sentence("Moved {} to {}, and Cloudflare serves {} now. Each release goes there.",
                              text::counted(result.outcome.report.copied, "file", "files"), bucket, d);
    }
    }
    return {};
}

} // namespace hosting_guide
} // namespace qm
