/*
 * Computes the home page of one project from a snapshot of its state, together with the key that
 * tells whether it has to be drawn again. homePage() flattens the history into rows, picks one
 * attention state, and then adds notices, recent releases and the footer. A readiness problem
 * takes over the card and leaves out the track rows, notices and footer, while the recent releases
 * are still listed. The helpers return pointers into the row list, so that list must stay alive
 * and unchanged while the page is built.
 */
#include "Quillmark/ReleaseScreens/HomeScreenState.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Quillmark/ReleaseScreens/HistorySheetState.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"
#include "ReleaseCore/Records/VersionSuggester.hpp"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace qm::screens {

namespace {

std::string uppercased(const std::string& text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    // The root locale makes the result independent of the user's language: under Turkish rules "i"
    // would become a dotted capital. ICU also handles letters outside ASCII, which a bytewise
    // conversion would leave alone or damage.
    unicode.toUpper(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

/// The newest row of a line (none: the main feed) that people can have. A release still staged isn't on the host:
/// the row then shows it as not live yet, and what the line's users get is the one before it.
const HistoryEntryRef* latestLive(const std::vector<HistoryEntryRef>& rows, const std::optional<Uuid>& trackID) {
    // The first match wins, so the rows have to come newest first. An absent track ID equals
    // another absent one, which is how passing none selects the main feed.
    for (const HistoryEntryRef& row : rows)
        if (row.trackID() == trackID && row.isLive())
            return &row;
    return nullptr;
}

/// The newest row of a line whose files went to the host: its "latest" copy, which a release taken out of the feed
/// since still fills.
const HistoryEntryRef* latestUploaded(const std::vector<HistoryEntryRef>& rows, const std::optional<Uuid>& trackID) {
    // This differs from latestLive() only in its test: a row can count here without being live, so
    // for one line the two may return different rows.
    for (const HistoryEntryRef& row : rows)
        if (row.trackID() == trackID && row.isUploaded())
            return &row;
    return nullptr;
}

std::string liveDetail(const HistoryEntryRef& row) {
    return row.version() + " (build " + row.build() + ") is live";
}

/// "No {line} release yet", or, when the line has releases but all were taken out of its feed, that none is in it.
std::string noReleaseDetail(const std::vector<HistoryEntryRef>& rows, const std::optional<Uuid>& trackID,
                            const std::string& line) {
    // Any release of the line counts, whatever its status; imported items don't.
    const bool released = std::any_of(rows.begin(), rows.end(), [&](const HistoryEntryRef& row) {
        return row.release && row.release->trackID == trackID;
    });
    return released ? text::sentence("No {} release in its feed", line) : text::sentence("No {} release yet", line);
}

/// The warning under a track whose "latest" link still gets an older build than Stable's users have.
std::string staleLinkWarning(const Project& project, const FeedHistory& history, const Track& track,
                             const HistoryEntryRef& latest, const HistoryEntryRef& stable) {
    const std::string file = history.latestFilename(project.name, track.format, track);
    // Equal versions differ only in their builds, so the builds tell them apart.
    const bool sameVersion = latest.version() == stable.version();
    // With 2.0 build 40 behind the link and 2.0 build 41 on Stable, both texts carry their build;
    // with 1.9 against 2.0 the versions alone are enough.
    const auto shown = [&](const HistoryEntryRef& row) {
        return sameVersion ? row.version() + " (build " + row.build() + ")" : row.version();
    };
    // A separate feed's builds read only that feed: its testers never move to Stable by themselves.
    if (track.destination.kind == TrackDestination::Case::separateFeed)
        return text::sentence("The {} link is older than Stable: {} still gets {}. Testers who start there stay on "
                              "{}'s own feed; the next {} release refreshes the link.",
                              track.name, file, shown(latest), track.name, track.name);
    return text::sentence("The {} link is older than Stable: {} still gets {}. Testers who start there update to {} "
                          "on their own; the next {} release refreshes the link.",
                          track.name, file, shown(latest), shown(stable), track.name);
}

// Only the first unfinished release of a line is returned, so the order of the list decides which
// one its row shows.
std::optional<Release> unfinishedOn(const std::vector<Release>& unfinished, const std::optional<Uuid>& trackID) {
    for (const Release& release : unfinished)
        if (release.trackID == trackID)
            return release;
    return std::nullopt;
}

HomeTrackRow trackRow(int tag, std::string title, Tone tone, std::string detail, std::optional<Release> unfinished) {
    HomeTrackRow row;
    row.tag = tag;
    row.title = std::move(title);
    row.titleTone = tone;
    row.detail = std::move(detail);
    // The version has to be read before the release is moved into the row below.
    if (unfinished)
        row.headline = unfinished->version + " isn't live yet";
    row.unfinished = std::move(unfinished);
    return row;
}

} // namespace

Problem stagedReleaseProblem(const std::string& appName, const Release& release) {
    Problem problem;
    problem.kind = Problem::Kind::notUploaded;
    problem.severity = Problem::Severity::warning;
    problem.title = text::sentence("{} {} isn't live yet", appName, release.version);
    problem.message = "It's built, notarized, and signed. Put its three files on your host, then Quillmark checks "
                      "they're live.";
    problem.mainAction = Problem::Action::uploadFiles;
    problem.secondaryAction = Problem::Action::cancelStagedRelease;
    return problem;
}

HomeHistoryFacts homeHistoryFacts(const FeedHistory& history) {
    HomeHistoryFacts facts;
    facts.releases.reserve(history.releases.size());
    // The values are matched to the fields of Row by position, and several neighbours share a
    // type, so swapping two could still compile. A field the home screen starts to read has to be
    // added to Row and here, or a change in it alone leaves the facts equal.
    for (const Release& r : history.releases)
        facts.releases.push_back({r.id, r.version, r.build, r.trackID, r.trackName, r.separateFeedURL, r.latestFilename,
                                  r.feedStatus, r.uploadStatus, r.completedAt});
    if (history.imported)
        for (const ImportedItem& item : history.imported->items)
            facts.items.push_back({item.build, item.shortVersion, item.pubDate});
    return facts;
}

std::string releaseButtonTitle(const std::string& version) {
    return "Build & Release " + version;
}

std::string releaseButtonTooltip(const std::string& version, const std::string& keyHint) {
    return "Build & Release " + version + " (" + keyHint + ")";
}

std::optional<Track> homeRowTrack(const Project& project, int tag) {
    const std::vector<Track> tracks = project.extraTracks();
    // Tags start at 1, so with two tracks only 1 and 2 are valid and 2 gives the second. Testing
    // the lower bound first keeps a negative tag from being cast to a large index. homePage()
    // numbers its rows over the same extraTracks() order, and both must stay in step.
    if (tag < 1 || static_cast<std::size_t>(tag) > tracks.size())
        return std::nullopt;
    return tracks[static_cast<std::size_t>(tag) - 1];
}

HomePage homePage(const HomeInputs& inputs, const DateContext& context) {
    // A project without a loaded history is treated as one with no entries. The static object
    // gives the reference something that outlives the call, so neither case copies a history.
    static const FeedHistory emptyHistory;
    const FeedHistory& history = inputs.history ? *inputs.history : emptyHistory;
    const Project& project = inputs.project;
    const std::vector<HistoryEntryRef> rows = history.entryRefs();
    const std::vector<Track> tracks = project.extraTracks();

    HomePage page;
    page.name = project.name;
    page.status = inputs.statusText;
    page.statusGood = inputs.statusGood;

    const HistoryEntryRef* stable = latestLive(rows, std::nullopt);
    std::optional<std::string> lastReleased;
    // The version suggestion starts from the newest row outside any track, whether or not it is
    // live. If 1.5 is staged and 1.4 is live, 1.5 is the one passed on, while the stable row above
    // is still 1.4.
    for (const HistoryEntryRef& row : rows) {
        if (!row.release || !row.release->trackID) {
            lastReleased = row.version();
            break;
        }
    }
    page.suggestedVersion = VersionSuggester::suggestion(lastReleased, project.projectVersion);

    const std::optional<Release> firstUnfinished =
        inputs.unfinishedReleases.empty() ? std::nullopt : std::optional(inputs.unfinishedReleases.front());
    // True when the first unfinished release belongs to a track the project no longer has. No row
    // of the tracks section would match its ID, so it needs the card instead.
    const bool trackGone =
        firstUnfinished && firstUnfinished->trackID &&
        std::none_of(tracks.begin(), tracks.end(), [&](const Track& t) { return t.id == *firstUnfinished->trackID; });
    // The order of these branches is the priority. The staged card comes before the track rows
    // only if there are no tracks or the release's track is gone; otherwise unfinished releases
    // appear inside their own line's row.
    if (inputs.readinessProblem) {
        page.attention = HomeAttention::problem;
        page.card = inputs.readinessProblem;
    } else if (firstUnfinished && (tracks.empty() || trackGone)) {
        page.attention = HomeAttention::stagedRelease;
        page.card = stagedReleaseProblem(project.name, *firstUnfinished);
        page.staged = firstUnfinished;
    } else if (tracks.empty()) {
        page.attention = HomeAttention::nextUp;
    } else {
        page.attention = HomeAttention::tracks;
        // Stable goes first with tag 0, the tag for which homeRowTrack() finds no track.
        page.tracks.push_back(trackRow(0, "STABLE \u00B7 everyone", Tone::secondary,
                                       stable ? liveDetail(*stable) : noReleaseDetail(rows, std::nullopt, "Stable"),
                                       unfinishedOn(inputs.unfinishedReleases, std::nullopt)));
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const Track& track = tracks[i];
            const HistoryEntryRef* latest = latestLive(rows, track.id);
            std::string detail = noReleaseDetail(rows, track.id, track.name);
            // The text for a line without a live release is the starting value and is replaced
            // when there is one, for example by "1.4 (build 57) is live in its own feed".
            if (latest) {
                detail = liveDetail(*latest) +
                         (track.destination.kind == TrackDestination::Case::separateFeed
                              ? " in its own feed"
                              : text::sentence(" in the \u201C{}\u201D channel", track.destination.value));
            }
            HomeTrackRow row =
                trackRow(static_cast<int>(i) + 1, text::sentence("{} \u00B7 testers", uppercased(track.name)),
                         Tone::orange, std::move(detail), unfinishedOn(inputs.unfinishedReleases, track.id));
            // The link is judged by what was uploaded, not by what is live, because a release
            // removed from the feed can still be the file behind it. With Stable at build 57 and
            // the link at build 52 the warning is set; equal builds give none. Both rows must
            // exist for there to be anything to compare.
            const HistoryEntryRef* linked = latestUploaded(rows, track.id);
            if (linked && stable && SparkleVersionComparator::compare(stable->build(), linked->build()) > 0)
                row.staleLink = staleLinkWarning(project, history, track, *linked, *stable);
            page.tracks.push_back(std::move(row));
        }
    }

    if (!inputs.readinessProblem) {
        // The position stored with each notice is the index into feedsNeedingUpdate, so it can be
        // traced back to its feed only in a list of the same order. A feed without a track name
        // gets the general wording.
        for (std::size_t p = 0; p < inputs.feedsNeedingUpdate.size(); ++p) {
            const std::optional<std::string>& name = inputs.feedsNeedingUpdate[p].second;
            page.notices.push_back(
                {static_cast<int>(p),
                 name ? text::sentence("You changed {}'s notes or feed. Stage a fresh appcast.xml for its own feed.",
                                       *name)
                      : "You changed notes or the feed. Stage a fresh appcast.xml to upload.",
                 name ? text::sentence("Update {} Feed\u2026", *name) : "Update Feed\u2026"});
        }
    }

    // The first four rows are taken from all lines together, so a busy track can fill the list by
    // itself.
    for (std::size_t i = 0; i < rows.size() && i < 4; ++i) {
        const HistoryEntryRef& row = rows[i];
        HomeReleaseRow out;
        out.version = row.version();
        out.track = row.trackName();
        if (row.release) {
            out.date = abbreviatedDate(row.release->completedAt, context);
            // Removed is tested before live, in the same order as historyStatusText(), so a
            // release removed after its upload isn't shown as live.
            if (row.release->feedStatus == FeedStatus::removed)
                out.status = "Removed", out.tone = Tone::secondary;
            else if (row.release->uploadStatus == UploadStatus::verifiedLive)
                out.status = "Live", out.tone = Tone::green;
            else
                out.status = "Not uploaded", out.tone = Tone::orange;
        } else {
            // An absent date stays blank here, unlike in the history sheet, where it becomes a
            // dash.
            out.date = row.item->pubDate ? abbreviatedDate(*row.item->pubDate, context) : "";
            out.status = "Live";
            out.tone = Tone::green;
        }
        page.releases.push_back(std::move(out));
    }

    if (!inputs.readinessProblem) {
        // Each release's preflight checks signing and Sparkle again and each one is notarized: the latest of those and
        // the setup check is when it all was last checked.
        std::optional<Timestamp> checked = project.lastCheckedAt;
        // This keeps the latest time in any order of the releases. With a setup check on Monday
        // and releases completed on Sunday and Wednesday, Wednesday is used; with neither a check
        // nor a release the value stays absent.
        for (const Release& release : history.releases)
            if (!checked || release.completedAt > *checked)
                checked = release.completedAt;
        page.footer = homeFooter(checked, inputs.now, context);
        page.footerSimulated = inputs.simulateApple;
        // The absolute time is stored beside the sentence, because the sentence only tells it
        // relative to the inputs' present time.
        page.checkedAt = checked;
    }
    return page;
}

// Without a time there is nothing to tell, so the sentence says when the checks take place
// instead.
std::string homeFooter(const std::optional<Timestamp>& checked, Timestamp now, const DateContext& context) {
    return checked ? "Signing, notarization, and Sparkle all checked " + relativeDate(*checked, now, context)
                   : "Signing, notarization, and Sparkle are checked each time you release";
}

std::string homeRenderKey(std::uint64_t projectCount, std::uint64_t historyCount,
                          const std::optional<Problem>& readinessProblem, const std::vector<Release>& unfinished,
                          const std::vector<FeedKey>& feedsNeedingUpdate, const std::optional<bool>& notaryValid,
                          std::int64_t settingsRevision) {
    // Free texts carry their length, so no title or address can pass for a separator.
    const auto counted = [](const std::string& text) { return std::to_string(text.size()) + ":" + text; };
    // The separators are written even when a part is empty, so each part keeps its place. Counts 2
    // and 5, no problem, nothing unfinished, the main feed pending, a valid notary state and
    // revision 3 give "2|5|||3:app|valid|3".
    std::string key = std::to_string(projectCount) + "|" + std::to_string(historyCount) + "|";
    if (readinessProblem)
        key += counted(readinessProblem->title);
    key += "|";
    for (const Release& release : unfinished)
        key += release.id.text();
    key += "|";
    // The main feed has no address and is written as "app", so a pending main feed still differs
    // from no pending feed at all.
    for (const FeedKey& feed : feedsNeedingUpdate)
        key += counted(feed.separateFeedURL.value_or("app"));
    key += "|";
    // An absent notary state has its own word, so going from unknown to invalid changes the key
    // too.
    key += notaryValid ? (*notaryValid ? "valid" : "invalid") : "absent";
    key += "|" + std::to_string(settingsRevision);
    return key;
}

} // namespace qm::screens
