/*
 * Turns drafts, stored records and lock states into the strings, picker entries and enabled flags
 * that App Settings shows. The functions share no state: each works from its arguments and returns
 * a new value, so a view calls them again on render to pick up a change. The picker functions put
 * a drafted value that the project's choices lack back into the list, so the current setting stays
 * visible. The removal functions test their conditions in one order, which keeps the button's
 * tooltip and the error line in agreement.
 */
#include "Quillmark/UI/AppSettings/AppSettingsTexts.hpp"

#include "Platform/Text/Counted.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Url/Url.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

namespace qm::appsettings {

std::string settingsTitle(const std::string& appName) {
    return text::sentence("{} Settings", appName);
}

std::optional<Banner> banner(const std::string& appName, const std::optional<std::string>& settingsLock,
                             const std::optional<ReleaseJob>& latestActiveJob) {
    // The lock is tested first, so when a lock and a job are both present only the lock's own text
    // is shown.
    if (settingsLock)
        return Banner{"lock.fill", true, *settingsLock};
    if (latestActiveJob)
        return Banner{
            "info.circle.fill", false,
            text::sentence("{} {} stopped on a problem. Changes you make here apply when you click Try Again.", appName,
                           latestActiveJob->version)};
    return std::nullopt;
}

std::vector<SchemeOption> schemeOptions(const AppSettingsDrafts& drafts) {
    std::vector<SchemeOption> options;
    // Without choices the loop is skipped, and the list then holds at most the drafted scheme.
    if (drafts.choices)
        for (const auto& choice : drafts.choices->schemes) {
            switch (choice.kind) {
            case SchemeChoice::Kind::thisApp:
                options.push_back({choice.name, choice.name, true});
                break;
            case SchemeChoice::Kind::otherApp:
                options.push_back({choice.name, text::sentence("{} (a different app)", choice.name), false});
                break;
            case SchemeChoice::Kind::notAnApp:
                options.push_back({choice.name, text::sentence("{} (not an app)", choice.name), false});
                break;
            }
        }
    // The comparison uses the stored name, not the label. A drafted scheme that belongs to a
    // different app therefore counts as listed: it keeps its unselectable entry and gets no
    // second, selectable one.
    const bool listed = std::any_of(options.begin(), options.end(),
                                    [&](const SchemeOption& option) { return option.name == drafts.scheme; });
    // An empty draft adds nothing. With Alpha and Beta listed and Gamma drafted, the result is
    // Gamma, Alpha, Beta, and Gamma can be selected.
    if (!drafts.scheme.empty() && !listed)
        options.insert(options.begin(), SchemeOption{drafts.scheme, drafts.scheme, true});
    return options;
}

std::vector<std::string> trackConfigurationOptions(const AppSettingsDrafts& drafts, const std::string& configuration) {
    // This is a copy, so the insert below leaves the drafts' own choices as they were.
    std::vector<std::string> options = drafts.choices ? drafts.choices->configurations : std::vector<std::string>{};
    // With Debug and Release listed, a configuration of Beta gives Beta, Debug, Release, while
    // Release leaves the list and its order alone. An empty configuration is never added as a
    // blank entry.
    if (!configuration.empty() && std::find(options.begin(), options.end(), configuration) == options.end())
        options.insert(options.begin(), configuration);
    return options;
}

std::vector<std::string> configurationOptions(const AppSettingsDrafts& drafts) {
    return trackConfigurationOptions(drafts, drafts.configuration);
}

std::string xcodeName(const std::string& developerDir) {
    if (developerDir.empty())
        return "Your Mac's default";
    std::string path = developerDir;
    // Trailing slashes go first because parent_path would spend a step on them:
    // "Xcode.app/Contents/Developer/" would end at Contents instead of Xcode.app. The size test
    // stops a path of only slashes at "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // Two steps up lead from the developer folder to the application bundle, so
    // "/Applications/Xcode.app/Contents/Developer" gives "Xcode.app", extension included.
    const std::filesystem::path application = std::filesystem::path(path).parent_path().parent_path();
    return application.filename().string();
}

std::string formatTitle(ArchiveFormat format) {
    return format == ArchiveFormat::dmg ? "DMG" : "ZIP";
}

std::string stableSubtitle(const AppSettingsDrafts& drafts, const std::string& appName) {
    return text::sentence("{} · {} · {} · everyone using {}", drafts.scheme, drafts.configuration,
                          formatTitle(drafts.format), appName);
}

std::string trackSubtitle(const Track& track) {
    // The destination's value is put into the text only for a track that isn't on a separate feed,
    // where it is the channel's name.
    if (track.destination.kind == TrackDestination::Case::separateFeed)
        return text::sentence("{} · {} · {} · its own feed", track.scheme, track.configuration,
                              formatTitle(track.format));
    return text::sentence("{} · {} · {} · channel “{}” in the app's feed", track.scheme, track.configuration,
                          formatTitle(track.format), track.destination.value);
}

std::string goesTo(const Track& track, const std::string& appName) {
    if (track.destination.kind == TrackDestination::Case::channel)
        return text::sentence("The “{}” channel in {}'s feed", track.destination.value, appName);
    // A track that isn't on a channel shows its feed's address when it has a separate location,
    // and the general wording below when it has none.
    if (const auto location = track.separateLocation())
        return location->feedURL.text();
    return "Its own feed";
}

std::string keyBackupText(const KeyBackupState& state, const screens::DateContext& dates) {
    switch (state.kind) {
    case KeyBackupState::Case::saved:
        return "Saved " + screens::abbreviatedDate(state.savedAt, dates);
    case KeyBackupState::Case::notNeeded:
        return "Made before Quillmark";
    case KeyBackupState::Case::pending:
        return "No backup yet";
    // Leaves the switch for the return below it, so the function also has a result for a kind that
    // no case names.
    case KeyBackupState::Case::dismissed:
        break;
    }
    return "Skipped";
}

std::string publicKeyText(const SparkleBinding& binding, bool revealed) {
    if (revealed)
        return binding.publicKey;
    std::string hidden;
    // The count is fixed, so the hidden text doesn't show how long the key is. The bullet is
    // appended as a string because it takes more than one byte in UTF-8 and can't be a single
    // char.
    for (int i = 0; i < 24; ++i)
        hidden += "•";
    return hidden;
}

std::string undoMessage(const BackupRecord& backup, const screens::DateContext& dates) {
    // The same count picks the noun and the verb phrase, so the two agree: one entry takes "goes
    // back to how it was", two take "go back to how they were".
    const auto n = static_cast<std::int64_t>(backup.entries.size());
    return text::counted(n, "file", "files") +
           text::agreeing(n, " goes back to how it was on ", " go back to how they were on ") +
           screens::abbreviatedDateShortTime(backup.createdAt, dates) + ". Files the change created are removed.";
}

std::string projectChangeText(const BackupRecord& backup, const screens::DateContext& dates) {
    return text::sentence("{}, {}", backup.reason, screens::abbreviatedDateShortTime(backup.createdAt, dates));
}

std::string removeTrackMessage(const Track& track, std::size_t trackCount, const std::string& appName) {
    std::string message =
        track.destination.kind == TrackDestination::Case::channel
            ? text::sentence("{} releases stay in History and in {}'s feed, so testers keep the build they have. They "
                             "move on when a newer Stable build comes out.",
                             track.name, appName)
            : text::sentence("{} releases stay in History and in their feed, so testers keep the build they have; "
                             "that feed gets no more releases.",
                             track.name);
    message += "\n\nYour Xcode project isn't changed.";
    // The count still includes the track being removed. At 1 only Stable is left afterwards, so
    // the sentence is added; at 2 another track remains and it is left out.
    if (trackCount == 1)
        message += text::sentence(" {} goes back to one track.", appName);
    return message;
}

std::filesystem::path defaultReleaseFolder(const std::filesystem::path& releasesRoot, const std::string& appName) {
    // The name has to be a relative path: with an absolute right side, the path operator would
    // drop the releases root. An empty name gives the root with a trailing separator.
    return releasesRoot / appName;
}

std::string abbreviatingHome(const std::string& path, const std::string& home) {
    // An empty home would match at every position without moving the search forward, so the loop
    // below would not end. A home of "/" would turn each separator into "~".
    if (home.empty() || home == "/")
        return path;
    std::string shown;
    std::size_t start = 0;
    for (std::size_t found = path.find(home); found != std::string::npos; found = path.find(home, start)) {
        // Copies the stretch between the previous match and this one. With home "/Users/sam", the
        // path "/Users/sam/Builds" becomes "~", and the append after the loop adds "/Builds".
        shown.append(path, start, found - start);
        shown += "~";
        start = found + home.size();
    }
    shown.append(path, start, std::string::npos);
    return shown;
}

BottomBar bottomBar(const std::optional<std::string>& appName, bool hasActiveJob, bool uploading,
                    const std::optional<std::string>& settingsLock, bool saving) {
    BottomBar bar;
    bar.removeName = appName.value_or("App");
    bar.removeEnabled = !hasActiveJob && !uploading;
    // An active job wins over a running upload, so with both the tooltip names the release.
    // removalRefusal below keeps this order.
    if (hasActiveJob)
        bar.removeTooltip = "Finish or discard the release first";
    else if (uploading)
        bar.removeTooltip = "Wait for the upload to finish";
    // Saving depends only on the lock and on a save already running. An active job or an upload
    // blocks removal but not saving.
    bar.saveEnabled = !settingsLock && !saving;
    return bar;
}

std::optional<std::string> removalRefusal(const std::string& appName, bool hasActiveJob, bool uploading) {
    if (hasActiveJob)
        return text::sentence("{} wasn't removed: finish or discard the release first.", appName);
    if (uploading)
        return text::sentence("{} wasn't removed: wait for the upload to finish.", appName);
    return std::nullopt;
}

std::optional<std::string> hostingGuideRefusal(const Project& project, bool hasCloudflareAddress) {
    // An app without a pinned address can still be given any address, so it is never refused here.
    if (!project.pinned || hasCloudflareAddress)
        return std::nullopt;
    const auto feed = Url::parse(project.pinned->feedURL);
    // When the feed can't be parsed or has no host, the whole stored text takes the host's place,
    // so the message still says where copies look.
    const std::string host = feed && feed->host() ? *feed->host() : project.pinned->feedURL;
    return text::sentence("Quillmark can't set up Cloudflare for {}: its copies read updates from {}, which isn't a "
                          "domain Cloudflare can serve.",
                          project.name, host);
}

} // namespace qm::appsettings
