#pragma once

#include "Platform/Uuid/Uuid.hpp"
#include "Quillmark/Model/HostUploadState.hpp"
#include "Quillmark/Model/StagedFeed.hpp"
#include "Quillmark/Model/UploadHost.hpp"
#include "ReleaseCore/Records/FeedHistory.hpp"
#include "ReleaseCore/Records/Problem.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/Release.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <optional>
#include <string>
#include <vector>

// What the upload screen shows: the page built once, the check panel and the host panel.
namespace qm::screens {

/// What an upload screen is about: one release, or one staged feed update.
struct UploadContent {
    enum class Kind { release, feed };
    Kind kind = Kind::release;
    Uuid releaseID;                 ///< release only
    std::optional<StagedFeed> feed; ///< feed only

    static UploadContent release(const Uuid& releaseID) { return {Kind::release, releaseID, std::nullopt}; }
    static UploadContent stagedFeed(StagedFeed feed) { return {Kind::feed, Uuid{}, std::move(feed)}; }

    friend bool operator==(const UploadContent&, const UploadContent&) = default;
};

/// The key of the screen's entries in the model's upload checks and host uploads: the release's id; for a staged
/// feed its newest release's id, else the project's.
Uuid uploadCheckKey(const Uuid& projectID, const UploadContent& content);

/// The location the page shows: a release's separate feed, else the app's; a staged feed's own, else the app's.
std::optional<UploadLocation> uploadPageLocation(const Project& project, const UploadContent& content,
                                                 const std::optional<Release>& release);

/// A staged file the user drags to the host.
struct UploadFileCard {
    std::string path;
    std::string caption;

    bool operator==(const UploadFileCard&) const = default;
};

/// One numbered step card of the page.
struct UploadStep {
    enum class Body {
        hostPanel,  ///< the host panel
        checkPanel, ///< the check panel
        fileCards,  ///< files to drag, side by side
    };
    int number = 1;
    std::string title;
    Body body = Body::fileCards;
    std::vector<UploadFileCard> files;
    std::optional<std::string> caption;

    bool operator==(const UploadStep&) const = default;
};

/// The page, fixed when the screen is built.
struct UploadPage {
    std::string title;
    std::string folderPrefix;
    std::string folderAddress; ///< the location's folder, with its trailing "/"
    std::optional<std::string> trackPill;
    std::vector<UploadStep> steps;

    bool operator==(const UploadPage&) const = default;
};

/// The page for a release (the release as found in the history, or none) or a staged feed; none when the page
/// stays empty: no own location, no release, or no location for it.
std::optional<UploadPage> uploadPage(const Project& project, const FeedHistory& history, const UploadContent& content,
                                     const std::optional<Release>& release);

/// The caption under "Upload to {host}" for n files.
std::string hostCaption(const UploadHost& host, int fileCount);

/// The check button: "I've Uploaded Them. Check." for a release, "I've Uploaded It. Check." for a feed.
std::string checkButtonTitle(const UploadContent& content);

/// The live card's two lines.
struct LiveCard {
    std::string title;  ///< "{app} {version} is live", or "{app}'s [{track} ]feed is live" for a feed without an item
    std::string detail; ///< who gets the update: everyone, a track's testers, or nobody
    bool operator==(const LiveCard&) const = default;
};
/// The live card for the app named `app`: a track's item names the track's testers as the ones who get it, and a
/// feed left without an item offers nobody an update.
LiveCard liveCard(const std::string& app, const FeedHistory& history, const UploadContent& content,
                  const std::optional<Release>& release);

/// One file row of the host panel.
struct HostFileRow {
    std::string name;
    std::string symbol; ///< "doc.text" for the feed, "doc.zipper" for archives
    HostUploadState::FileStatus status;
    /// uploading: the share sent ("13%"); waiting: "Waiting" while the upload runs, "Didn't arrive" for the file
    /// on its way when the upload stopped with a problem, else empty;
    /// uploaded and already there: "Uploaded" and "Already there".
    std::string caption;
    bool doneBadge = false;

    bool operator==(const HostFileRow&) const = default;
};

/// What the host panel shows under its rows.
struct HostPanel {
    enum class Foot {
        uploadButton, ///< "Upload to {host}": no upload yet
        problem,      ///< the upload stopped with a problem
        checking,     ///< "Uploaded. Checking it's live…", only while the check that follows the upload runs
        queued,       ///< waits for another upload of the same app
        nothing,      ///< a running upload, or a finished one whose check isn't running
    };
    std::vector<HostFileRow> rows;
    Foot foot = Foot::uploadButton;
    std::string footText; ///< the button's title, or the line shown
    std::optional<Problem> problem;

    bool operator==(const HostPanel&) const = default;
};

/// The files the host panel lists before an upload exists: the staged feed's file, or the release's archive,
/// latest copy and feed; none when something is missing.
std::vector<std::string> expectedUploadFiles(const UploadContent& content, const std::optional<Release>& release,
                                             const std::optional<UploadLocation>& location);
/// `checking`: the live check under the same key runs now.
HostPanel hostPanel(const std::optional<HostUploadState>& upload, const std::vector<std::string>& expectedNames,
                    const std::string& hostName, const std::string& appName, bool checking);

/// The public addresses "Copy Links" puts on the clipboard, one per line; none when the app has no location.
std::optional<std::string> copyLinksText(const Project& project, const UploadContent& content,
                                         const std::optional<Release>& release);

} // namespace qm::screens
