/*
 * Turns the sheet's drafts into an edited copy of the stored project, or into the first reason why
 * that can't be done. `prepareSave` starts from the stored project and applies the address,
 * format, signing, track and upload drafts in turn; a refusal returns at once and throws the
 * half-edited copy away. Secrets travel beside the project in the request, not inside it.
 * `signingCandidates` also fills the Signing tab's picker, so the user picks from the same kind of
 * list the save searches.
 */
#include "Quillmark/UI/AppSettings/AppSettingsSave.hpp"

#include "BuildEngine/SimulatedSigningIdentities.hpp"
#include "Platform/Text/Text.hpp"
#include "Quillmark/UI/AppSettings/AddTrackDrafts.hpp"
#include "Quillmark/UI/AppSettings/UploadDraftChecks.hpp"
#include "ReleaseCore/Records/TrackConfigurations.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <algorithm>
#include <chrono>

namespace qm::appsettings {

namespace {

/// A year of 365 days, as the simulated certificate lasts.
constexpr std::chrono::seconds simulatedCertificateLife{31'536'000};

// Only the checks in the upload switch pass `true`; the other refusals leave the flag off.
SaveRefusal refuse(std::string message, bool showsUpload = false) {
    return SaveRefusal{std::move(message), showsUpload};
}

// Empty text becomes "no override". The text isn't trimmed, so blanks alone count as a value.
std::optional<std::string> nonEmpty(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    return text;
}

/// Every stored track in its stored order, each edited by its draft with the same id; draft tracks the project no
/// longer has are dropped. A renamed track meets a new track's name rules, beside the other tracks as edited.
std::variant<std::optional<std::vector<Track>>, SaveRefusal> editedTracks(const Project& stored,
                                                                          const std::vector<Track>& drafts) {
    // Works in two passes, so names are compared with the finished list. If Beta and Nightly swap
    // names, the first track, now Nightly, is checked against a list holding only Beta.
    std::vector<Track> tracks;
    for (const Track& track : stored.extraTracks()) {
        // A stored track without a draft is kept as it is, so a track the sheet doesn't know about
        // survives the save.
        const auto draft =
            std::find_if(drafts.begin(), drafts.end(), [&](const Track& each) { return each.id == track.id; });
        tracks.push_back(draft == drafts.end() ? track : *draft);
        // Trimmed before the comparison below, so a stray blank after an unchanged name doesn't
        // count as a rename.
        tracks.back().name = trimmedBlanks(tracks.back().name);
    }
    // The first pass adds exactly one entry per stored track in order, so index `i` means the same
    // track in both lists. Unchanged names are skipped and can't block a save.
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].name == stored.extraTracks()[i].name)
            continue;
        // The track is taken out of the copy so that it doesn't clash with itself.
        std::vector<Track> others = tracks;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        if (auto problem = addtrack::nameProblem(stored.name, tracks[i].name, others))
            return refuse(std::move(*problem));
    }
    if (tracks.empty())
        return std::nullopt;
    return tracks;
}

} // namespace

// While Apple is simulated the identities found are ignored; `now` matters only in that case.
std::vector<SigningIdentity> signingCandidates(bool simulateApple, const std::vector<SigningIdentity>& identities,
                                               Timestamp now) {
    if (simulateApple)
        return {simulatedSigningIdentity(SimulatedSigningIdentities(now + simulatedCertificateLife))};
    return identities;
}

// The order of the checks decides which sentence the user sees: a bad folder together with a
// missing FTP password reports only the folder.
std::variant<std::monostate, SaveRequest, SaveRefusal> prepareSave(const AppSettingsDrafts& drafts,
                                                                   const SaveFacts& facts) {
    if (!facts.stored)
        return std::monostate{};
    const Project& stored = *facts.stored;
    // Both projects start as the stored one, so fields this sheet doesn't edit are carried over.
    // Only the first is changed; `base` stays as read.
    SaveRequest request{stored, stored, std::nullopt, std::nullopt};
    Project& edited = request.edited;

    // For a pinned project the folder and feed drafts aren't even parsed; the download prefix
    // below can still change.
    if (!stored.pinned) {
        const auto location = UploadLocation::parse(drafts.uploadFolder, facts.simulateApple);
        if (const auto* problem = std::get_if<UploadLocation::Problem>(&location))
            return refuse(std::string(description(*problem)));
        edited.uploadFolder = std::get<UploadLocation>(location).folder.text();

        const std::string feed = trimmedBlanks(drafts.feedURL);
        if (feed.empty()) {
            edited.feedURLOverride.reset();
        } else {
            // Two steps give two messages: an ftp address is "not a web address", while an http
            // one gets past that and is refused for lacking https unless Apple is simulated.
            const auto url = Url::parse(feed);
            if (!url || (url->scheme() != "https" && url->scheme() != "http"))
                return refuse("The feed URL isn't a web address.");
            // Sparkle reads an http feed, but anyone on the way could hand the app another one.
            if (url->scheme() != "https" && !facts.simulateApple)
                return refuse("The feed URL needs an https:// address.");
            edited.feedURLOverride = feed;
        }
    }

    const std::string prefix = trimmedBlanks(drafts.downloadPrefix);
    if (prefix.empty()) {
        edited.downloadPrefixOverride.reset();
    } else {
        // Simulation lifts only the demand for https. The text must still parse, because `url` is
        // dereferenced below.
        const auto url = Url::parse(prefix);
        if (!url || (url->scheme() != "https" && !facts.simulateApple))
            return refuse("The download prefix needs an https:// address.");
        edited.downloadPrefixOverride = UploadLocation::withTrailingSlash(*url).text();
    }

    if (drafts.format == ArchiveFormat::dmg && drafts.signingMode == SigningMode::xcodeManaged && !facts.simulateApple)
        return refuse("Choose a certificate in your Keychain to make DMGs, or switch to ZIP.");

    edited.format = drafts.format;
    // Empty drafts differ here: an empty scheme keeps the stored one, while an empty configuration
    // becomes "Release".
    if (std::string scheme = trimmedBlanks(drafts.scheme); !scheme.empty())
        edited.scheme = std::move(scheme);
    const std::string configuration = trimmedBlanks(drafts.configuration);
    edited.configuration = configuration.empty() ? "Release" : configuration;

    if (drafts.signingMode == SigningMode::xcodeManaged) {
        edited.signing = SigningSetup{SigningMode::xcodeManaged, std::nullopt};
    } else {
        const auto candidates = signingCandidates(facts.simulateApple, facts.identities, facts.now);
        std::optional<SigningIdentity> identity;
        for (const auto& candidate : candidates)
            if (candidate.sha1 == drafts.identitySHA1) {
                identity = candidate;
                break;
            }
        // If the chosen certificate is no longer among the candidates, the first one is taken: a
        // draft naming C with A and B on offer saves A. With no candidates the mode is still
        // saved, without an identity.
        if (!identity && !candidates.empty())
            identity = candidates.front();
        edited.signing = SigningSetup{SigningMode::localIdentity, identity};
    }

    edited.releaseFolderOverride = nonEmpty(drafts.releaseFolder);
    edited.developerDir = nonEmpty(drafts.developerDir);
    // On is stored as no value and off as `false`. A project whose Sparkle lacks Markdown support
    // keeps its stored setting.
    if (edited.supportsMarkdownNotes())
        edited.markdownNotes = drafts.markdownNotes ? std::nullopt : std::optional<bool>(false);
    auto tracks = editedTracks(stored, drafts.tracks);
    if (auto* refusal = std::get_if<SaveRefusal>(&tracks))
        return std::move(*refusal);
    edited.tracks = std::get<0>(std::move(tracks));
    // Compares the stored with the edited project, so it must follow the lines that set the
    // configuration and the tracks.
    if (auto clash = newConfigurationClash(stored, edited))
        return refuse(std::move(*clash));

    // Each case clears the settings it doesn't use, so a saved project holds R2 or FTP settings,
    // not both.
    switch (drafts.uploadChoice) {
    case UploadChoice::byHand:
        edited.r2.reset();
        edited.ftp.reset();
        break;
    case UploadChoice::cloudflare: {
        auto checked = checkR2Draft(drafts);
        if (const auto* refusal = std::get_if<UploadDraftError>(&checked))
            return refuse(refusal->message, true);
        auto settings = std::get<R2UploadSettings>(std::move(checked));
        if (!R2UploadSettings::isPlausibleBucket(settings.bucket))
            return refuse("Enter the R2 bucket's name in Upload.", true);
        // A pasted secret often brings a line break or blanks along, which no R2 secret holds.
        const std::string secret = text::trimmed(drafts.r2Secret);
        // An empty field means "keep the stored secret", which works only if one exists for this
        // key ID. The callback is called without a test, so `SaveFacts` must supply it; the same
        // goes for the FTP one.
        if (secret.empty() && !facts.r2SecretStored(settings.keyID))
            return refuse("Enter the access key's secret in Upload.", true);
        // Reads the key ID before `settings` is moved from below.
        if (!secret.empty())
            request.r2Secret = AppModel::NewR2Secret{secret, settings.keyID};
        edited.r2 = std::move(settings);
        edited.ftp.reset();
        break;
    }
    case UploadChoice::ftp: {
        auto checked = checkFTPDraft(drafts);
        if (const auto* refusal = std::get_if<UploadDraftError>(&checked))
            return refuse(refusal->message, true);
        auto settings = std::get<FTPUploadSettings>(std::move(checked));
        // Unlike the R2 secret, the password isn't trimmed: it is refused or passed on exactly as
        // typed.
        if (!FTPUploadSettings::isPlausiblePassword(drafts.ftpPassword))
            return refuse("The password has a line break or a tab in it. Enter it again in Upload.", true);
        if (drafts.ftpPassword.empty() && !facts.ftpPasswordStored(settings.passwordAccount()))
            return refuse("Enter the FTP password in Upload.", true);
        if (!drafts.ftpPassword.empty())
            request.ftpPassword = AppModel::NewFTPPassword{drafts.ftpPassword, settings};
        edited.ftp = std::move(settings);
        edited.r2.reset();
        break;
    }
    }
    return request;
}

} // namespace qm::appsettings
