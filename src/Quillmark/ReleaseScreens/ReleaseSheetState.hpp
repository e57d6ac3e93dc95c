#pragma once

#include "Platform/Uuid/Uuid.hpp"
#include "ProjectIntegration/GitState.hpp"
#include "Quillmark/ReleaseScreens/Tone.hpp"
#include "ReleaseCore/Records/FeedHistory.hpp"
#include "ReleaseCore/Records/InputProblem.hpp"
#include "ReleaseCore/Records/NotesFormat.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/Release.hpp"
#include "ReleaseCore/Records/VersionSuggester.hpp"

#include <array>
#include <optional>
#include <string>

// What the release sheet shows and checks as the user types, computed from the project, its history and the
// sheet's own input.
namespace qm::screens {

/// The sheet's state when it opens.
struct ReleaseSheetStart {
    std::optional<Uuid> trackID;     ///< none: Stable
    std::string baseVersion;         ///< the version the pills bump
    std::string version;             ///< the version to release
    std::optional<VersionBump> bump; ///< none: "Other…", the custom version
    std::string initialNotes;

    bool operator==(const ReleaseSheetStart&) const = default;
};
/// Given version, notes and track come from "Start Over".
ReleaseSheetStart releaseSheetStart(const std::optional<Project>& project, const FeedHistory& history,
                                    const std::optional<std::string>& version, const std::optional<std::string>& notes,
                                    const std::optional<Uuid>& track);

/// The four pills: "Bug fix  1.4.3", "New features  1.5.0", "Major  2.0.0" and "Other…".
struct VersionPill {
    std::string title;
    bool enabled = true;

    bool operator==(const VersionPill&) const = default;
};
std::array<VersionPill, 4> versionPills(const std::string& baseVersion);
/// The pill of a bump; 3 ("Other…") for the custom version.
int pillIndex(const std::optional<VersionBump>& bump);
/// The version a bump gives, or the base version when it gives none.
std::string bumpedVersion(const std::string& baseVersion, VersionBump bump);

/// The build field's placeholder: "{next} (automatic)".
std::string buildPlaceholder(const FeedHistory& history);
/// The typed build trimmed of spaces and tabs, else the next build above the history's.
std::string effectiveBuild(const std::string& buildText, const FeedHistory& history);
/// The typed build's problem; an automatic build is never checked.
std::optional<InputProblem> buildProblem(const std::string& buildText, const FeedHistory& history);

/// The one line under the options: validation problems, warnings and a failed start.
struct MessageLine {
    std::string text;
    Tone tone = Tone::red;
    bool hidden = true;

    bool operator==(const MessageLine&) const = default;
};

/// What the sheet's input is at one render.
struct ReleaseSheetInput {
    Project project;
    const FeedHistory* history = nullptr;
    std::optional<Uuid> trackID;
    std::string version;
    std::string notesText; ///< as typed
    std::string buildText; ///< as typed; empty: automatic
    /// The newest release of the selected line still staged (AppModel::unfinishedRelease).
    std::optional<Release> unfinished;
    bool starting = false; ///< a start runs: no second start, no cancel racing it
};

/// Everything one render sets.
struct ReleaseSheetRender {
    std::string title;
    std::string audience;
    std::string releaseTitle;
    bool pillsHidden = false;
    std::string summaryVersion;
    std::string summaryBuild;
    std::string summaryFormat; ///< "ZIP" or "DMG"
    std::string counter;
    Tone counterTone = Tone::secondary;
    bool releaseEnabled = false;
    bool cancelEnabled = true;
    MessageLine message;
    // The update-window preview.
    std::string previewAppName;
    std::string previewVersion;
    std::optional<std::string> previewInstalled;
    std::string previewNotes; ///< trimmed
    NotesFormat previewFormat = NotesFormat::plainText;
    std::optional<std::string> previewIconPath;

    bool operator==(const ReleaseSheetRender&) const = default;
};
/// `previous` is the message line as it stands: a failed start's text stays until a problem or warning replaces it.
ReleaseSheetRender renderReleaseSheet(const ReleaseSheetInput& input, const MessageLine& previous);

/// Picking a track: segment 0 (or one that names no track) is Stable, segment n the n-th track.
struct TrackChoice {
    std::optional<Uuid> trackID;
    std::string version;
    std::optional<VersionBump> bump;

    bool operator==(const TrackChoice&) const = default;
};
TrackChoice chooseTrack(const Project& project, const FeedHistory& history, const std::string& baseVersion,
                        int segment);
/// The segment of a track: its 1-based position, 0 for Stable or a track that isn't found.
int trackSegment(const Project& project, const std::optional<Uuid>& trackID);

/// The editor's placeholder, and the texts around it.
std::string notesPlaceholder(const Project& project);
std::optional<std::string> branchLine(const GitState& git);
std::string releaseInfoText(const std::string& appName);

/// The question before a release without notes ("the app" when the project is gone).
struct NoNotesQuestion {
    std::string message;
    std::string informative;
    std::string release; ///< "Release Without Notes"
    std::string addNotes;

    bool operator==(const NoNotesQuestion&) const = default;
};
NoNotesQuestion noNotesQuestion(const std::optional<std::string>& appName, const std::string& version);

} // namespace qm::screens
