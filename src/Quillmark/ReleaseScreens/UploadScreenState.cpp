/*
 * Builds what the upload page says: its steps, the host panel's rows, the links to copy and the
 * card shown once all is live. Most functions split on whether a release or only a feed goes up,
 * and uploadPageLocation() settles which folder and feed address apply. A project with an upload
 * host gets one step with a host panel; otherwise the files appear as cards to upload by hand.
 * Nothing is stored here, so the page follows the project, history and upload state passed in.
 */
#include "Quillmark/ReleaseScreens/UploadScreenState.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "Quillmark/ReleaseScreens/ScreenFormats.hpp"

#include <filesystem>

namespace qm::screens {

namespace {

std::string stagedPath(const Release& release, const std::string& name) {
    // A release without a staged folder still names its files, which then can't be found.
    return (std::filesystem::path(release.stagedFolder.value_or("")) / name).string();
}

// Two steps in the order the files have to go up: the app files, then the feed that points at
// them. uploadPage() adds the check as step 3.
std::vector<UploadStep> byHandReleaseSteps(const Release& release, const FeedHistory& history,
                                           const UploadLocation& location, const Project& project) {
    // What Stable's users have and what its link serves: a Stable release still staged isn't on the host, and one
    // taken out of the feed since is still in the link.
    const std::optional<HistoryEntry> live = history.latestLive(std::nullopt);
    const std::optional<std::string> stable = live ? std::optional(live->version()) : std::nullopt;
    const std::optional<HistoryEntry> linked = history.latestUploaded(std::nullopt);
    UploadStep app{1, "Upload the app", UploadStep::Body::fileCards, {}, std::nullopt};
    app.files.push_back({stagedPath(release, release.archiveFilename), byteCount(release.length) + " \u00B7 drag me"});
    app.files.push_back({stagedPath(release, release.latestFilename),
                         release.trackName
                             ? text::sentence("Link for testers: always the newest {}", *release.trackName)
                             : std::string("For your website's download link")});
    if (release.trackName) {
        // Asks for Stable's link file, not the track's, because the caption reassures the user
        // about the file this upload leaves alone.
        const std::string latest = history.latestFilename(project.name, project.format, std::nullopt);
        app.caption = linked ? text::sentence("Your website's {} stays on Stable {}.", latest, linked->version())
                             : text::sentence("Your website's {} stays on Stable.", latest);
    }
    UploadStep feed{2, "Then upload the feed", UploadStep::Body::fileCards, {}, std::nullopt};
    feed.files.push_back({stagedPath(release, location.appcastFilename()),
                          release.channel ? "The same feed, with " + release.version + " added"
                                          : text::sentence("Tells {} there's an update", project.name)});
    // Only a channel's release goes into the feed that Stable's users read, so only here does the
    // caption say who sees what. A track with its own feed gets the plain caption.
    if (release.channel) {
        feed.caption = "Last. " + release.version + " is in the \u201C" + *release.channel +
                       "\u201D channel: testers who opted in get it, and everyone else still sees " +
                       stable.value_or("the Stable release") + ".";
    } else {
        feed.caption = "Last, so nobody is pointed at a file that isn't there yet.";
    }
    return {std::move(app), std::move(feed)};
}

// The number is passed in because the check is step 2 after a host panel or a feed, and step 3
// after the two steps by hand.
UploadStep checkStep(int number) {
    return {number, "Check it's live", UploadStep::Body::checkPanel, {}, std::nullopt};
}

} // namespace

// A release is keyed by its own ID. A feed is keyed by the newest release it names, so it shares a
// key with the upload of that release, and by the project when it names none.
Uuid uploadCheckKey(const Uuid& projectID, const UploadContent& content) {
    if (content.kind == UploadContent::Kind::release)
        return content.releaseID;
    return content.feed && content.feed->newestReleaseID ? *content.feed->newestReleaseID : projectID;
}

std::optional<UploadLocation> uploadPageLocation(const Project& project, const UploadContent& content,
                                                 const std::optional<Release>& release) {
    // A release that can't be found has no location; the project's folder is not used in its
    // place.
    if (content.kind == UploadContent::Kind::release)
        return release ? AppModel::uploadLocation(*release, project) : std::nullopt;
    const std::optional<std::string> separate = content.feed ? content.feed->separateFeedURL : std::nullopt;
    if (auto location = AppModel::feedLocation(separate, project))
        return location;
    // Thanks to this fallback, a feed has a location whenever the project has one. uploadPage()
    // and copyLinksText() check the project's location first and then use the result for a feed
    // without testing it.
    return project.uploadLocation();
}

std::string hostCaption(const UploadHost& host, int fileCount) {
    std::string caption;
    // A host is either R2 or FTP, so without R2 settings the FTP settings are read directly.
    if (const auto* r2 = host.r2())
        caption = "To " + r2->bucket + " on Cloudflare R2. ";
    else
        caption = std::string("By ") +
                  (host.ftpSettings()->security == FTPUploadSettings::Security::none ? "plain FTP" : "FTPS") + ". ";
    // A feed goes up alone and is passed as 1, so the sentence about order is left out; a release
    // passes 3.
    if (fileCount >= 2)
        caption += "The archive first, the feed last. ";
    caption += host.r2() ? "Nothing on your bucket is deleted, and a release's archive is never replaced."
                         : "Each file goes up under a temporary name, then takes its place, and a release's archive "
                           "is never replaced.";
    return caption;
}

std::optional<UploadPage> uploadPage(const Project& project, const FeedHistory& history, const UploadContent& content,
                                     const std::optional<Release>& release) {
    // Besides ending early for a project with no upload folder, this makes the dereference of the
    // feed's location below valid.
    if (!project.uploadLocation())
        return std::nullopt;
    const std::optional<UploadHost> host = UploadHost::of(project);
    UploadPage page;
    if (content.kind == UploadContent::Kind::feed) {
        // Content without a feed still gives a page, built as for a feed with no track and an
        // empty file path.
        const StagedFeed feed = content.feed.value_or(StagedFeed{});
        const std::optional<UploadLocation> location = uploadPageLocation(project, content, release);
        page.title = feed.trackName
                         ? text::sentence("Put {}'s updated {} feed on your host", project.name, *feed.trackName)
                         : text::sentence("Put {}'s updated feed on your host", project.name);
        page.folderAddress = location->folder.text();
        if (feed.trackName) {
            page.folderPrefix = text::sentence("{}'s own folder: ", *feed.trackName);
            page.trackPill = feed.trackName;
        } else {
            page.folderPrefix = "Your upload folder: ";
        }
        if (host) {
            page.steps.push_back({1,
                                  text::sentence("Upload to {}", host->placeName()),
                                  UploadStep::Body::hostPanel,
                                  {},
                                  hostCaption(*host, 1)});
        } else {
            page.steps.push_back({1,
                                  "Upload the feed",
                                  UploadStep::Body::fileCards,
                                  {{feed.appcast, "Replaces the appcast.xml on your host"}},
                                  "The app files are already there; only the feed changed."});
        }
        page.steps.push_back(checkStep(2));
        return page;
    }

    if (!release)
        return std::nullopt;
    const std::optional<UploadLocation> location = uploadPageLocation(project, content, release);
    // Needed although the project has a location: the release's own location is worked out
    // separately and may be missing.
    if (!location)
        return std::nullopt;
    // One release alone doesn't make the user a returning one, but imported items do, even beside
    // a single release. It only affects the folder wording for a Stable release.
    const bool returning = history.releases.size() > 1 || (history.imported && !history.imported->items.empty());
    page.title = text::sentence("Put {} {} on your host", project.name, release->version);
    page.folderAddress = location->folder.text();
    if (release->trackName) {
        page.trackPill = release->trackName;
        // A separate feed means the track has its own folder. A track without one shares Stable's,
        // and the text says so.
        page.folderPrefix = release->separateFeedURL ? text::sentence("{}'s own folder: ", *release->trackName)
                                                     : std::string("Same place as Stable: ");
    } else {
        page.folderPrefix = returning ? "Same place as last time: " : "Your upload folder: ";
    }
    if (host) {
        // The 3 stands for the archive, the link file and the feed, the same three that
        // expectedUploadFiles() lists for a release.
        page.steps.push_back({1,
                              text::sentence("Upload to {}", host->placeName()),
                              UploadStep::Body::hostPanel,
                              {},
                              hostCaption(*host, 3)});
        page.steps.push_back(checkStep(2));
    } else {
        // This assignment replaces the whole list, so the check step has to be added after it.
        page.steps = byHandReleaseSteps(*release, history, *location, project);
        page.steps.push_back(checkStep(3));
    }
    return page;
}

std::string checkButtonTitle(const UploadContent& content) {
    return content.kind == UploadContent::Kind::release ? "I've Uploaded Them. Check." : "I've Uploaded It. Check.";
}

LiveCard liveCard(const std::string& appName, const FeedHistory& history, const UploadContent& content,
                  const std::optional<Release>& release) {
    std::optional<HistoryEntry> entry;
    std::optional<std::string> feedTrack;
    if (content.kind == UploadContent::Kind::feed) {
        // The staged feed lists only what is live: a newer release still staged isn't in it.
        entry = history.feed(content.feed ? content.feed->separateFeedURL : std::nullopt).live().newestInFeed();
        feedTrack = content.feed ? content.feed->trackName : std::nullopt;
    } else if (release) {
        // The release comes straight from the argument, so the card names it whatever the history
        // says about it.
        entry = HistoryEntry(*release);
    } else {
        // The release is gone, so the card speaks of the newest live Stable version instead.
        entry = history.latestLive(std::nullopt);
    }
    constexpr std::string_view checked = "All the files check out. ";
    // An entry with an empty version is treated like no entry, as the title would otherwise have a
    // gap where the version belongs.
    if (!entry || entry->version().empty())
        return {feedTrack ? text::sentence("{}'s {} feed is live", appName, *feedTrack)
                          : text::sentence("{}'s feed is live", appName),
                std::string(checked) + "The feed lists no release, so nobody is offered an update."};
    // Only those on the track's channel or reading its own feed are offered a track's release.
    const auto track = entry->trackName();
    // The wording follows the entry's own track, not the feed's: if a shared feed's newest entry
    // belongs to a track, the card speaks of that track's testers.
    return {text::sentence("{} {} is live", appName, entry->version()),
            std::string(checked) +
                (track ? text::sentence("{} testers get the update the next time {} looks for one.", *track, appName)
                       : text::sentence("People get the update the next time {} looks for one.", appName))};
}

std::vector<std::string> expectedUploadFiles(const UploadContent& content, const std::optional<Release>& release,
                                             const std::optional<UploadLocation>& location) {
    if (content.kind == UploadContent::Kind::feed) {
        if (!content.feed)
            return {};
        // Only the last part of the path is kept, since the host panel's rows are bare file names:
        // "/a/b/appcast.xml" becomes "appcast.xml".
        return {std::filesystem::path(content.feed->appcast).filename().string()};
    }
    if (!release || !location)
        return {};
    // Archive first and feed last, the order the page's texts promise. The panel shows its rows in
    // this order until an upload brings its own list.
    return {release->archiveFilename, release->latestFilename, location->appcastFilename()};
}

HostPanel hostPanel(const std::optional<HostUploadState>& upload, const std::vector<std::string>& expectedNames,
                    const std::string& hostName, const std::string& appName, bool checking) {
    using Kind = HostUploadState::FileStatus::Kind;
    HostPanel panel;
    // Running as the screen sees it: an upload that has not ended, queued ones included.
    const bool running = upload && !upload->finished && !upload->problem;
    // Once an upload exists its own file list counts, and the expected names are ignored.
    for (const std::string& name : upload ? upload->files : expectedNames) {
        HostFileRow row;
        row.name = name;
        // The length test has to come first: for a shorter name, size() - 4 would wrap around to a
        // huge position and compare() would throw.
        row.symbol = name.size() >= 4 && name.compare(name.size() - 4, 4, ".xml") == 0 ? "doc.text" : "doc.zipper";
        if (upload)
            if (const auto found = upload->status.find(name); found != upload->status.end())
                row.status = found->second;
        // A file on its way when the upload stopped didn't arrive, however much of it curl had sent.
        if (upload && upload->problem && row.status.kind == Kind::uploading) {
            // Only the copy in this row changes; the upload's own status is left as it was. Files
            // that had already finished keep their "Uploaded" caption and badge.
            row.status = HostUploadState::FileStatus::waiting();
            row.caption = "Didn't arrive";
        }
        switch (row.status.kind) {
        case Kind::uploading:
            row.caption = percentText(row.status.fraction());
            break;
        case Kind::waiting:
            // The caption is already set when the file was cut off above, and "Didn't arrive" must
            // not be overwritten. Otherwise a waiting file says "Waiting" only while the upload
            // runs, and nothing before it starts or after it fails.
            if (row.caption.empty())
                row.caption = running ? "Waiting" : "";
            break;
        case Kind::uploaded:
            row.caption = "Uploaded";
            row.doneBadge = true;
            break;
        case Kind::alreadyThere:
            row.caption = "Already there";
            row.doneBadge = true;
            break;
        }
        panel.rows.push_back(std::move(row));
    }
    // The order of these tests sets the priority: a problem hides the finished state, and queued
    // matters only while neither applies. An upload under way falls through to an empty foot, as
    // its rows already show the progress.
    if (!upload) {
        panel.foot = HostPanel::Foot::uploadButton;
        panel.footText = text::sentence("Upload to {}", hostName);
    } else if (upload->problem) {
        panel.foot = HostPanel::Foot::problem;
        panel.problem = upload->problem;
    } else if (upload->finished) {
        // The line names the check: once it ended (live or a problem), the check panel speaks for it.
        if (checking) {
            panel.foot = HostPanel::Foot::checking;
            panel.footText = "Uploaded. Checking it's live\u2026";
        } else {
            panel.foot = HostPanel::Foot::nothing;
        }
    } else if (upload->queued) {
        panel.foot = HostPanel::Foot::queued;
        panel.footText = text::sentence("Waiting for another upload of {} to finish.", appName);
    } else {
        panel.foot = HostPanel::Foot::nothing;
    }
    return panel;
}

std::optional<std::string> copyLinksText(const Project& project, const UploadContent& content,
                                         const std::optional<Release>& release) {
    const std::optional<UploadLocation> own = project.uploadLocation();
    if (!own)
        return std::nullopt;
    std::vector<std::string> links;
    if (content.kind == UploadContent::Kind::feed) {
        // The project's location was checked above, so uploadPageLocation() has at least that to
        // return for a feed.
        links.push_back(uploadPageLocation(project, content, release)->feedURL.text());
    } else if (release) {
        // If the release has no location of its own, its links are built on the project's, so
        // there is still something to copy.
        const UploadLocation location = AppModel::uploadLocation(*release, project).value_or(*own);
        links = {location.enclosureURL(release->archiveFilename).text(),
                 location.enclosureURL(release->latestFilename).text(), location.feedURL.text()};
    } else {
        // The release is gone, which leaves the project's own feed address as the one link to
        // give.
        links.push_back(own->feedURL.text());
    }
    std::string text;
    for (std::size_t i = 0; i < links.size(); ++i) {
        // The line feed goes before each link but the first, so the copied text doesn't end in an
        // empty line.
        if (i > 0)
            text += '\n';
        text += links[i];
    }
    return text;
}

} // namespace qm::screens
