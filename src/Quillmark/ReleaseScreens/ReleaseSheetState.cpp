/*
 * Works out everything the release sheet shows from plain values. releaseSheetStart() gives the
 * opening choice of track, version and bump, while chooseTrack() and bumpedVersion() give the
 * version after a later pick. renderReleaseSheet() then recomputes the whole sheet from the
 * current input. Nothing is remembered between calls, so the caller hands the last message line
 * back in on each render. Problems with the version or build travel as optional values, not
 * exceptions, because each render needs them twice: for the release button and for the message.
 */
#include "Quillmark/ReleaseScreens/ReleaseSheetState.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/ReleaseInputValidation.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"

#include <algorithm>

namespace qm::screens {

namespace {

/// Spaces and tabs off both ends, as the sheet's fields are read.
std::string trimmedSpacesAndTabs(const std::string& text) {
    // Line breaks are not trimmed, only spaces and tabs. A text of nothing else becomes empty,
    // which the build functions below read as "automatic".
    const auto first = text.find_first_not_of(" \t");
    // Without this return, substr() would get npos as its start and throw std::out_of_range.
    if (first == std::string::npos)
        return {};
    // For " 42\t" the first kept character is at 1 and the last at 2, so the length is 2 - 1 + 1 =
    // 2, giving "42".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The first entry without a track, in the order the history lists them. Whether it is live is not
// checked here, unlike in installedVersion(), so a staged release can be the base of the next
// version.
std::optional<HistoryEntry> firstStableEntry(const FeedHistory& history) {
    for (auto& entry : history.entries())
        if (!entry.trackID())
            return entry;
    return std::nullopt;
}

/// What the line's users have installed: the newest live entry they are offered. A release still staged isn't on
/// the host, and a channel's testers get Stable's releases beside their own, but no other channel's.
std::optional<HistoryEntry> installedVersion(const FeedHistory& history, const std::optional<Track>& track) {
    if (!track)
        return history.latestLive(std::nullopt);
    const FeedHistory feed = history.feed(track);
    // A track without a channel has a feed of its own, so the newest live entry there needs no
    // filter by track.
    if (!track->channel())
        return feed.live().newestInFeed();
    // A channel shares its feed with Stable and other channels, so entries of a third track are
    // skipped. The first match is returned, which makes the order of entryRefs() decide what
    // counts as newest.
    for (const HistoryEntryRef& ref : feed.entryRefs())
        if (ref.isLive() && (!ref.trackID() || ref.trackID() == track->id))
            return ref.entry();
    return std::nullopt;
}

// Turns the validator's exception into a value. Only InputProblem is caught; any other exception
// passes through to the caller.
std::optional<InputProblem> versionProblem(const std::string& version) {
    try {
        ReleaseInputValidation::version(version);
        return std::nullopt;
    } catch (const InputProblem& problem) {
        return problem;
    }
}

// A message line doesn't record where it came from, so its tone and wording have to tell.
// renderReleaseSheet() uses this to hide a problem that no longer applies while keeping a failed
// start's text. A new red validation text must match one of these patterns, or it would stay on
// screen after the user has corrected the field.
bool isValidationText(const MessageLine& line) {
    return line.tone == Tone::orange || line.text.starts_with("Build ") || line.text.starts_with("Version ") ||
           line.text.starts_with("The version ") || line.text.find("isn't uploaded yet") != std::string::npos;
}

} // namespace

ReleaseSheetStart releaseSheetStart(const std::optional<Project>& project, const FeedHistory& history,
                                    const std::optional<std::string>& version, const std::optional<std::string>& notes,
                                    const std::optional<Uuid>& track) {
    ReleaseSheetStart start;
    // A track the project doesn't have leaves trackID empty, so the sheet opens on Stable.
    if (project && project->track(track))
        start.trackID = track;
    // The base falls back in steps: the history's first Stable entry, then the project's own
    // version, then "1.0".
    const std::optional<HistoryEntry> last = firstStableEntry(history);
    if (last)
        start.baseVersion = last->version();
    else if (project && project->projectVersion)
        start.baseVersion = *project->projectVersion;
    else
        start.baseVersion = "1.0";
    if (version)
        start.version = *version;
    else if (project)
        start.version = history.suggestedVersion(project->projectVersion);
    else
        start.version = "1.0";
    start.bump = VersionBump::bugFix;
    // The bug fix pill is selected only when the version shown can be a bump of the base: no
    // version was handed in, an earlier Stable release exists, its version is numeric and no track
    // is chosen. The test uses start.trackID, not the track argument, so an unknown track counts
    // as Stable here too.
    if (version || !last || !VersionSuggester::isNumeric(start.baseVersion) || start.trackID)
        start.bump.reset();
    start.initialNotes = notes.value_or("");
    return start;
}

std::string bumpedVersion(const std::string& baseVersion, VersionBump bump) {
    return VersionSuggester::bump(baseVersion, bump).value_or(baseVersion);
}

std::array<VersionPill, 4> versionPills(const std::string& baseVersion) {
    const bool numeric = VersionSuggester::isNumeric(baseVersion);
    std::array<VersionPill, 4> pills;
    // Pills follow the order of allVersionBumps, and pillIndex() relies on the same order. Index 3
    // belongs to "Other…", so the list can hold at most three bumps: a fourth would be overwritten
    // below and a fifth would write past the array.
    for (std::size_t i = 0; i < allVersionBumps.size(); ++i)
        pills[i] = {std::string(title(allVersionBumps[i])) + "  " + bumpedVersion(baseVersion, allVersionBumps[i]),
                    numeric};
    // Stays enabled for a base such as "beta", when the bump pills are off, so a version can still
    // be typed.
    pills[3] = {"Other\u2026", true};
    return pills;
}

int pillIndex(const std::optional<VersionBump>& bump) {
    if (!bump)
        return 3;
    return static_cast<int>(std::find(allVersionBumps.begin(), allVersionBumps.end(), *bump) - allVersionBumps.begin());
}

std::string buildPlaceholder(const FeedHistory& history) {
    return history.nextBuild().value_or("") + " (automatic)";
}

std::string effectiveBuild(const std::string& buildText, const FeedHistory& history) {
    std::string typed = trimmedSpacesAndTabs(buildText);
    if (!typed.empty())
        return typed;
    return history.nextBuild().value_or("");
}

std::optional<InputProblem> buildProblem(const std::string& buildText, const FeedHistory& history) {
    if (trimmedSpacesAndTabs(buildText).empty())
        return std::nullopt;
    try {
        // The blank case has returned already, so effectiveBuild() gives the trimmed typed text
        // here, never the automatic build. The history's builds go along for the validator to
        // compare it with.
        ReleaseInputValidation::build(effectiveBuild(buildText, history), history.allBuilds());
        return std::nullopt;
    } catch (const InputProblem& problem) {
        return problem;
    }
}

ReleaseSheetRender renderReleaseSheet(const ReleaseSheetInput& input, const MessageLine& previous) {
    // Stands in for a null history, so the code below can work with a reference throughout.
    static const FeedHistory emptyHistory;
    const FeedHistory& history = input.history ? *input.history : emptyHistory;
    const Project& project = input.project;
    const std::optional<Track> track = project.track(input.trackID);
    // Only the archive format is read from the resolved project. The name, icon and notes format
    // below come from the project itself, whatever the track.
    const Project effective = project.resolved(track);
    ReleaseSheetRender render;

    render.title = text::sentence("Build & Release {} {}", project.name, input.version);
    if (!track) {
        render.audience =
            text::sentence("{} configuration \u00B7 everyone using {}", project.configuration, project.name);
    } else if (track->destination.kind == TrackDestination::Case::channel) {
        render.audience = text::sentence(
            "{} configuration \u00B7 testers who turned on {} updates (channel \u201C{}\u201D in {}'s feed)",
            track->configuration, text::lowercased(track->name), track->destination.value, project.name);
    } else {
        render.audience =
            text::sentence("{} configuration \u00B7 testers using {}'s own feed", track->configuration, track->name);
    }
    render.releaseTitle = track ? text::sentence("Build & Release to {}", track->name) : "Build & Release";
    // Matches the bump rules of releaseSheetStart() and chooseTrack(), which select no bump for a
    // track.
    render.pillsHidden = track.has_value();

    const std::string build = effectiveBuild(input.buildText, history);
    render.summaryVersion = input.version;
    render.summaryBuild = build;
    render.summaryFormat = effective.format == ArchiveFormat::dmg ? "DMG" : "ZIP";

    // The counter, the length limit and the preview all use the trimmed notes, so blank lines at
    // the ends don't count against the limit.
    const std::string notes = text::trimmed(input.notesText);
    const auto count = static_cast<std::int64_t>(text::characterCount(notes));
    // At 3500 characters the counter is still empty; at 3501 it appears. It turns red only above
    // the maximum, the same bound that switches the release button off.
    if (count > 3500) {
        render.counter = std::to_string(count) + " / " + std::to_string(Constants::maxNotesLength);
        render.counterTone = count > Constants::maxNotesLength ? Tone::red : Tone::secondary;
    }

    const std::optional<InputProblem> version = versionProblem(input.version);
    const std::optional<InputProblem> buildIssue = buildProblem(input.buildText, history);
    // The warnings about a lower or repeated version are not part of this condition: they inform,
    // but the release can go ahead. An unfinished release does block it, although its message is
    // orange too.
    render.releaseEnabled =
        count <= Constants::maxNotesLength && !version && !buildIssue && !input.unfinished && !input.starting;
    render.cancelEnabled = !input.starting;

    render.previewAppName = project.name;
    render.previewVersion = input.version;
    if (const std::optional<HistoryEntry> installed = installedVersion(history, track))
        render.previewInstalled = installed->version();
    render.previewNotes = notes;
    render.previewFormat = project.notesFormat();
    render.previewIconPath = project.appIconPath;

    // The first case that applies wins.
    const std::optional<HistoryEntry> last = track ? std::nullopt : history.latestInFeed();
    if (input.unfinished) {
        render.message = {input.unfinished->version +
                              " isn't uploaded yet. Upload or cancel it first, or release to another track.",
                          Tone::orange, false};
    } else if (version && version->kind() != InputProblem::Kind::versionEmpty) {
        // An empty field explains the disabled button by itself; a version that is too long or holds a character
        // that isn't allowed says so, or the button would be off without a word.
        render.message = {version->description(), Tone::red, false};
    } else if (buildIssue) {
        render.message = {buildIssue->description(), Tone::red, false};
    } else if (last && VersionSuggester::isNumeric(input.version) &&
               SparkleVersionComparator::compare(input.version, last->version()) <= 0) {
        const std::string lastVersion = last->version();
        // The branch condition let through lower and equal versions, so the else below means
        // equal. With 1.4.2 as the last release, 1.4.1 gets the first text and 1.4.2 the second.
        if (SparkleVersionComparator::compare(input.version, lastVersion) < 0)
            render.message = {input.version + " is lower than " + lastVersion + ", the last release. It's still an " +
                                  "update, because build " + build + " is higher, but people will see an older " +
                                  "version number.",
                              Tone::orange, false};
        else
            render.message = {input.version + " is already in the feed. It's still an update, because build " + build +
                                  " is higher, and its file gets the build in its name.",
                              Tone::orange, false};
    } else {
        // With nothing to report, the old line is carried over with its own hidden flag, which
        // keeps a failed start's text in view. Validation text is only hidden, not erased, and
        // stays hidden when it is passed in again.
        render.message = previous;
        if (isValidationText(previous))
            render.message.hidden = true;
    }
    return render;
}

TrackChoice chooseTrack(const Project& project, const FeedHistory& history, const std::string& baseVersion,
                        int segment) {
    TrackChoice choice;
    const std::vector<Track> tracks = project.extraTracks();
    // Segment 1 is tracks[0]. The lower bound is tested before the cast, since a negative segment
    // would turn into a huge unsigned number.
    if (segment >= 1 && static_cast<std::size_t>(segment) <= tracks.size())
        choice.trackID = tracks[static_cast<std::size_t>(segment) - 1].id;
    // The same suggestion releaseSheetStart() uses, and it doesn't depend on the segment.
    // baseVersion only decides below whether a bump is selected.
    choice.version = history.suggestedVersion(project.projectVersion);
    // As when the sheet opens: a bump goes from the main feed's last release, so without one the version is the
    // suggestion itself.
    if (!choice.trackID && firstStableEntry(history) && VersionSuggester::isNumeric(baseVersion))
        choice.bump = VersionBump::bugFix;
    return choice;
}

// The reverse of chooseTrack(): both count through extraTracks() in its order, so the track at
// index 1 is segment 2 in either direction.
int trackSegment(const Project& project, const std::optional<Uuid>& trackID) {
    const std::vector<Track> tracks = project.extraTracks();
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (trackID && tracks[i].id == *trackID)
            return static_cast<int>(i) + 1;
    return 0;
}

std::string notesPlaceholder(const Project& project) {
    return project.notesFormat() == NotesFormat::markdown
               ? text::sentence("People see this when {} offers them the update. Markdown works here.", project.name)
               : text::sentence("People see this when {} offers them the update.", project.name);
}

std::optional<std::string> branchLine(const GitState& git) {
    if (!git.branch)
        return std::nullopt;
    // An unknown dirty state reads like a tidy one: uncommitted changes are mentioned only when
    // they are known to exist.
    return git.dirty.value_or(false) ? text::sentence("From the {} branch \u00B7 with uncommitted changes", *git.branch)
                                     : text::sentence("From the {} branch", *git.branch);
}

std::string releaseInfoText(const std::string& appName) {
    return text::sentence("Quillmark builds, notarizes, and signs {}. Most of the wait is Apple's check, so you can "
                          "close this window; you'll get a notification.",
                          appName);
}

NoNotesQuestion noNotesQuestion(const std::optional<std::string>& appName, const std::string& version) {
    return {appName ? text::sentence("Release {} {} without notes?", *appName, version)
                    : text::sentence("Release the app {} without notes?", version),
            "People offered this update won't see what's new: the update window shows no release notes. You can "
            "add notes later in History, then update the feed.",
            "Release Without Notes", "Add Notes"};
}

} // namespace qm::screens
