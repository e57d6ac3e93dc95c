/*
 * Runs the functions behind the release sheet on small records and compares the values they hand
 * back with the texts and button states a user would see. releaseSheetStart turns a project and
 * its history into the opening state, and the base version it returns feeds versionPills and
 * chooseTrack. renderReleaseSheet then takes the current input plus the message shown before, so a
 * sheet can be followed through several edits by changing the input and rendering again. The
 * history is handed to the input by address and must outlive the render. Stable is represented
 * throughout by an empty track id.
 */
#include "Quillmark/ReleaseScreens/ReleaseSheetState.hpp"

#include "Quillmark/ReleaseScreens/ScreenFixtures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::screens {
namespace {

using testing::channelTrack;
using testing::historyOf;
using testing::importedItem;
using testing::liveRelease;
using testing::screenProject;
using testing::screenRelease;
using testing::separateTrack;

// Keeps the pills' order, so a case can list its four expected titles as plain strings and a
// mismatch prints readably.
std::vector<std::string> titles(const std::array<VersionPill, 4>& pills) {
    std::vector<std::string> out;
    for (const VersionPill& pill : pills)
        out.push_back(pill.title);
    return out;
}

// Each row goes through releaseSheetStart, and the base version that comes out goes through
// versionPills, so the two are checked as a pair.
TEST(ReleaseSheetStateTest, TheSheetOpensOnTheNextVersion) {
    Project project = screenProject();
    // This release is staged, not live. The sheet still counts from it: the next version follows
    // the last one made, whether or not it has reached the host.
    const FeedHistory history = historyOf({screenRelease(project, "1.4.2", "40")});

    struct Case {
        std::string name;
        FeedHistory history;
        // Empty in every row, so an empty history falls back to 1.0. The fallback to a project's
        // own version is covered by the test on going back to Stable.
        std::optional<std::string> projectVersion;
        // A version handed in when starting over. It wins over the computed one, and the loop
        // passes old notes along with it.
        std::optional<std::string> givenVersion;
        bool onTrack;
        // In order: track id, base version, offered version, bump and notes.
        ReleaseSheetStart start;
        std::vector<std::string> pills;
        // Checked on the first pill. "Other…" must stay enabled in every row.
        bool pillsEnabled;
    };
    const Track beta = channelTrack();
    // A bug fix raises the last part: 1.4.2 gives 1.4.3, 1.4 gives 1.5 and 7 gives 8. New features
    // raise the second part, adding it when absent, so 7 gives 7.1. Major raises the first and
    // zeroes the rest, so 1.4.2 gives 2.0.0. A base such as "2.0 beta" can't be counted up: its
    // pills repeat it and are disabled, while the offered version drops the word and becomes 2.0.
    const std::vector<Case> cases{
        {"after 1.4.2",
         history,
         std::nullopt,
         std::nullopt,
         false,
         {std::nullopt, "1.4.2", "1.4.3", VersionBump::bugFix, ""},
         {"Bug fix  1.4.3", "New features  1.5.0", "Major  2.0.0", "Other\u2026"},
         true},
        {"after 1.4",
         historyOf({screenRelease(project, "1.4", "4")}),
         std::nullopt,
         std::nullopt,
         false,
         {std::nullopt, "1.4", "1.5", VersionBump::bugFix, ""},
         {"Bug fix  1.5", "New features  1.5", "Major  2.0", "Other\u2026"},
         true},
        {"after 7",
         historyOf({screenRelease(project, "7", "7")}),
         std::nullopt,
         std::nullopt,
         false,
         {std::nullopt, "7", "8", VersionBump::bugFix, ""},
         {"Bug fix  8", "New features  7.1", "Major  8", "Other\u2026"},
         true},
        {"first release",
         {},
         std::nullopt,
         std::nullopt,
         false,
         {std::nullopt, "1.0", "1.0", std::nullopt, ""},
         {"Bug fix  1.1", "New features  1.1", "Major  2.0", "Other\u2026"},
         true},
        {"an imported beta",
         historyOf({}, {importedItem("12", "2.0 beta")}),
         std::nullopt,
         std::nullopt,
         false,
         {std::nullopt, "2.0 beta", "2.0", std::nullopt, ""},
         {"Bug fix  2.0 beta", "New features  2.0 beta", "Major  2.0 beta", "Other\u2026"},
         false},
        {"start over",
         history,
         std::nullopt,
         "3.1",
         false,
         {std::nullopt, "1.4.2", "3.1", std::nullopt, "Old notes"},
         {"Bug fix  1.4.3", "New features  1.5.0", "Major  2.0.0", "Other\u2026"},
         true},
        {"on a track",
         history,
         std::nullopt,
         std::nullopt,
         true,
         {beta.id, "1.4.2", "1.4.3", std::nullopt, ""},
         {"Bug fix  1.4.3", "New features  1.5.0", "Major  2.0.0", "Other\u2026"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps one row's settings out of the next.
        Project p = project;
        p.projectVersion = c.projectVersion;
        // The track has to be in the project, otherwise its id would be taken as Stable and the
        // "on a track" row would fail.
        p.tracks = std::vector<Track>{beta};
        const std::optional<std::string> notes =
            c.givenVersion ? std::optional<std::string>("Old notes") : std::nullopt;
        const ReleaseSheetStart start =
            releaseSheetStart(p, c.history, c.givenVersion, notes, c.onTrack ? std::optional(beta.id) : std::nullopt);
        EXPECT_EQ(start, c.start);
        // The pills count from the base version, not from the offered one: the "start over" row
        // offers 3.1 while its pills still read 1.4.3, 1.5.0 and 2.0.0.
        const auto pills = versionPills(start.baseVersion);
        EXPECT_EQ(titles(pills), c.pills);
        EXPECT_EQ(pills[0].enabled, c.pillsEnabled);
        EXPECT_TRUE(pills[3].enabled);
    }
    // A track the project no longer has is Stable; without a project the sheet offers 1.0.
    EXPECT_FALSE(releaseSheetStart(project, history, std::nullopt, std::nullopt, Uuid::random()).trackID);
    EXPECT_EQ(releaseSheetStart(std::nullopt, history, std::nullopt, std::nullopt, std::nullopt).version, "1.0");
    // Indexes follow the order of the pills. No bump selects index 3, "Other…", which is where a
    // version that isn't a plain step belongs.
    EXPECT_EQ(pillIndex(VersionBump::major), 2);
    EXPECT_EQ(pillIndex(std::nullopt), 3);
}

// One state of the sheet: the first three texts are what was typed, the two flags after them set
// the scene, and the rest is what the render must answer. The defaults let the shorter rows stop
// early.
struct SheetCase {
    std::string name;
    std::string version;
    std::string notes;
    std::string build;
    bool onTrack = false;
    // Puts the history's staged release into the input as the unfinished one, which blocks another
    // release to the same track.
    bool unfinished = false;
    bool enabled = true;
    MessageLine message;
    // Empty means no counter is shown, and then its tone isn't compared.
    std::string counter;
    Tone counterTone = Tone::secondary;
};

// The rows sit on both sides of each limit, so moving a limit by one breaks a row.
TEST(ReleaseSheetStateTest, EveryKeystrokeChecksWhatWasTyped) {
    Project project = screenProject();
    const Track beta = channelTrack();
    project.tracks = std::vector<Track>{beta};
    // Build 40 is the number to beat: a typed 12 is refused, and an empty build field becomes 41,
    // the number named in the "same version again" warning.
    const Release last = screenRelease(project, "1.4.2", "40");
    const FeedHistory history = historyOf({last});
    // A default line is hidden. Comparing whole lines therefore also proves that nothing is shown.
    const MessageLine hidden{};
    // Notes get a counter from 3501 characters and block the release from 4001. An empty version
    // blocks it without a message, since nothing wrong has been typed yet. Red messages go with a
    // disabled button; a repeated or lower version warns in orange and stays allowed because the
    // build is higher. The build " 50\t" is read as 50, so surrounding blanks don't matter. On a
    // track, a lower version brings no warning.
    const std::vector<SheetCase> cases{
        {"a good release", "1.4.3", "Fixes", "", false, false, true, hidden, ""},
        {"3500 characters", "1.4.3", std::string(3500, 'x'), "", false, false, true, hidden, ""},
        {"3501 characters", "1.4.3", std::string(3501, 'x'), "", false, false, true, hidden, "3501 / 4000"},
        {"4001 characters", "1.4.3", std::string(4001, 'x'), "", false, false, false, hidden, "4001 / 4000", Tone::red},
        {"a version with letters",
         "1.2b",
         "Fixes",
         "",
         false,
         false,
         false,
         {"Version 1.2b has more than numbers. Use numbers and dots only, like 1.2.3; the build tells releases apart.",
          Tone::red, false},
         ""},
        {"no version", "", "Fixes", "", false, false, false, hidden, ""},
        {"a version over 64 characters",
         std::string(65, '1'),
         "Fixes",
         "",
         false,
         false,
         false,
         {"The version is longer than 64 characters.", Tone::red, false},
         ""},
        {"a build below the feed's",
         "1.4.3",
         "Fixes",
         "12",
         false,
         false,
         false,
         {"Build 12 isn't higher than build 40, already in the feed.", Tone::red, false},
         ""},
        {"a build that isn't one",
         "1.4.3",
         "Fixes",
         "12a",
         false,
         false,
         false,
         {"Build 12a isn't a valid build number.", Tone::red, false},
         ""},
        {"the same version again",
         "1.4.2",
         "Fixes",
         "",
         false,
         false,
         true,
         {"1.4.2 is already in the feed. It's still an update, because build 41 is higher, and its file gets the "
          "build in its name.",
          Tone::orange, false},
         ""},
        {"a lower version",
         "1.3",
         "Fixes",
         " 50\t",
         false,
         false,
         true,
         {"1.3 is lower than 1.4.2, the last release. It's still an update, because build 50 is higher, but people "
          "will see an older version number.",
          Tone::orange, false},
         ""},
        {"a lower version on a track", "1.3", "Fixes", "", true, false, true, hidden, ""},
        {"a staged release of the track",
         "1.4.3",
         "Fixes",
         "",
         false,
         true,
         false,
         {"1.4.2 isn't uploaded yet. Upload or cancel it first, or release to another track.", Tone::orange, false},
         ""},
    };
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseSheetInput input;
        input.project = project;
        input.history = &history;
        input.trackID = c.onTrack ? std::optional(beta.id) : std::nullopt;
        input.version = c.version;
        input.notesText = c.notes;
        input.buildText = c.build;
        if (c.unfinished)
            input.unfinished = last;
        // An empty earlier message is passed, so whatever line appears comes from this input
        // alone.
        const ReleaseSheetRender render = renderReleaseSheet(input, MessageLine{});
        EXPECT_EQ(render.releaseEnabled, c.enabled);
        EXPECT_EQ(render.message, c.message);
        EXPECT_EQ(render.counter, c.counter);
        if (!c.counter.empty()) {
            EXPECT_EQ(render.counterTone, c.counterTone);
        }
    }
}

// One input is rendered again and again with another track or history, so later checks depend on
// the assignments made before them.
TEST(ReleaseSheetStateTest, TheTrackDecidesAudienceTitleAndPreview) {
    Project project = screenProject();
    // With this Sparkle version the preview treats the notes as Markdown.
    project.sparkleVersion = "2.9.0";
    // Name and channel differ here on purpose of the check: the audience text has to use the name
    // for the testers and the channel for the feed.
    const Track beta = channelTrack("Beta Testers", "beta");
    Track nightly = separateTrack();
    // The track's own format must win over the project's zip in the summary.
    nightly.format = ArchiveFormat::dmg;
    project.tracks = std::vector<Track>{beta, nightly};
    // Nightly has its own feed, yet its build 41 counts for the whole app: the next Stable build
    // is 42, not 41.
    const FeedHistory history = historyOf({liveRelease(screenRelease(project, "1.4.2", "40")),
                                           liveRelease(screenRelease(project, "1.5b", "41", nightly))});
    ReleaseSheetInput input;
    input.project = project;
    input.history = &history;
    input.version = "1.4.3";
    // Blanks and line breaks around the notes must be gone in the preview, leaving "Fixes".
    input.notesText = "  \n Fixes \n";

    ReleaseSheetRender render = renderReleaseSheet(input, {});
    EXPECT_EQ(render.title, "Build & Release Atlas 1.4.3");
    EXPECT_EQ(render.audience, "Release configuration \u00B7 everyone using Atlas");
    EXPECT_EQ(render.releaseTitle, "Build & Release");
    EXPECT_FALSE(render.pillsHidden);
    EXPECT_EQ(render.summaryBuild, "42");
    EXPECT_EQ(render.summaryFormat, "ZIP");
    EXPECT_EQ(render.previewInstalled, "1.4.2");
    EXPECT_EQ(render.previewNotes, "Fixes");
    EXPECT_EQ(render.previewFormat, NotesFormat::markdown);

    input.trackID = beta.id;
    render = renderReleaseSheet(input, {});
    EXPECT_EQ(render.audience, "Beta configuration \u00B7 testers who turned on beta testers updates (channel "
                               "\u201Cbeta\u201D in Atlas's feed)");
    EXPECT_EQ(render.releaseTitle, "Build & Release to Beta Testers");
    // On a track the version pills are hidden, which is why chooseTrack returns no bump for one.
    EXPECT_TRUE(render.pillsHidden);
    EXPECT_EQ(render.previewInstalled, "1.4.2"); // a channel is in the main feed

    input.trackID = nightly.id;
    render = renderReleaseSheet(input, {});
    EXPECT_EQ(render.audience, "Debug configuration \u00B7 testers using Nightly's own feed");
    EXPECT_EQ(render.summaryFormat, "DMG");
    // A separate feed's users have that feed's release, so the main feed's 1.4.2 must not show up
    // here.
    EXPECT_EQ(render.previewInstalled, "1.5b");

    // What the line's users have installed: a newer release still staged isn't on the host.
    const FeedHistory staged =
        historyOf({liveRelease(screenRelease(project, "1.4.2", "40")),
                   liveRelease(screenRelease(project, "1.4.3b", "41", beta)), screenRelease(project, "1.4.3", "42")});
    input.history = &staged;
    input.version = "1.4.4";
    input.trackID = beta.id;
    // Build 42 is newer but staged, so it is passed over and Beta's live build 41 is what testers
    // have.
    EXPECT_EQ(renderReleaseSheet(input, {}).previewInstalled, "1.4.3b");
    input.trackID.reset();
    // Stable users don't receive channel releases: with 42 staged and 41 on Beta, they are still
    // on build 40.
    EXPECT_EQ(renderReleaseSheet(input, {}).previewInstalled, "1.4.2");

    // A channel's testers are offered Stable's releases beside their own, never another channel's.
    const Track alpha = channelTrack("Alpha", "alpha");
    ReleaseSheetInput channels = input;
    // Adds Alpha to this copy of the project. The releases below can still be made from the other
    // copy, since they take only its id and name.
    channels.project.tracks = std::vector<Track>{beta, alpha, nightly};
    struct Case {
        std::string name;
        FeedHistory history;
        std::optional<Uuid> track;
        // Empty when no live release reaches the track's testers.
        std::optional<std::string> installed;
    };
    // In the second row build 43 is Alpha's and is skipped, which leaves Stable's 42 above Beta's
    // 41, so the answer is 1.4.4. With Alpha alone live, Beta's testers have nothing installed.
    const std::vector<Case> cases{
        {"Beta, with a newer Alpha",
         historyOf({liveRelease(screenRelease(project, "1.4.2", "40")),
                    liveRelease(screenRelease(project, "1.4.3b", "41", beta)),
                    liveRelease(screenRelease(project, "1.5a", "42", alpha))}),
         beta.id, "1.4.3b"},
        {"Beta, Stable newer than Beta's own",
         historyOf({liveRelease(screenRelease(project, "1.4.3b", "41", beta)),
                    liveRelease(screenRelease(project, "1.4.4", "42")),
                    liveRelease(screenRelease(project, "1.5a", "43", alpha))}),
         beta.id, "1.4.4"},
        {"Beta, only Alpha live", historyOf({liveRelease(screenRelease(project, "1.5a", "42", alpha))}), beta.id,
         std::nullopt},
        {"Alpha, with an older Beta",
         historyOf({liveRelease(screenRelease(project, "1.4.2", "40")),
                    liveRelease(screenRelease(project, "1.4.3b", "41", beta))}),
         alpha.id, "1.4.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        channels.history = &c.history;
        channels.trackID = c.track;
        EXPECT_EQ(renderReleaseSheet(channels, {}).previewInstalled, c.installed);
    }

    // Segment 0 is Stable and the project's tracks follow in order, so 2 is Nightly. The version
    // still counts from Stable's 1.4.2, not from Nightly's own 1.5b.
    EXPECT_EQ(chooseTrack(project, history, "1.4.2", 2), (TrackChoice{nightly.id, "1.4.3", std::nullopt}));
    EXPECT_EQ(chooseTrack(project, history, "1.4.2", 0), (TrackChoice{std::nullopt, "1.4.3", VersionBump::bugFix}));
    // A segment beyond the last track falls back to Stable. The version comes from the history, so
    // it is 1.4.3 even with a base of "2.0 beta", which yields no bump.
    EXPECT_EQ(chooseTrack(project, history, "2.0 beta", 7), (TrackChoice{std::nullopt, "1.4.3", std::nullopt}));
    // The reverse of chooseTrack's index: an unknown id gives segment 0, matching how the sheet
    // opens on Stable for it.
    EXPECT_EQ(trackSegment(project, nightly.id), 2);
    EXPECT_EQ(trackSegment(project, Uuid::random()), 0);
}

// Back on Stable, a bump is offered only where the sheet opens with one: from the main feed's last release. Without
// one the version is the project's own, and "Other…" holds it.
TEST(ReleaseSheetStateTest, BackOnStableNoBumpWithoutAMainFeedRelease) {
    Project project = screenProject();
    // Offered as it stands while no Stable release exists. Once 2.3 has been released, the next
    // version is 2.4.
    project.projectVersion = "2.3";
    const Track beta = channelTrack();
    project.tracks = std::vector<Track>{beta};
    struct Case {
        std::string name;
        FeedHistory history;
        TrackChoice stable;
    };
    const std::vector<Case> cases{
        {"no release at all", historyOf({}), {std::nullopt, "2.3", std::nullopt}},
        {"only a Beta release",
         historyOf({liveRelease(screenRelease(project, "2.3b", "5", beta))}),
         {std::nullopt, "2.3", std::nullopt}},
        {"a Stable release",
         historyOf({liveRelease(screenRelease(project, "2.3", "5"))}),
         {std::nullopt, "2.4", VersionBump::bugFix}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReleaseSheetStart start = releaseSheetStart(project, c.history, std::nullopt, std::nullopt, std::nullopt);
        // Segment 1 is Beta, where no bump is expected whatever the history holds.
        EXPECT_EQ(chooseTrack(project, c.history, start.baseVersion, 1).bump, std::nullopt);
        const TrackChoice back = chooseTrack(project, c.history, start.baseVersion, 0);
        EXPECT_EQ(back, c.stable);
        // Leaving Stable and returning must give the same selection as opening there, so both
        // functions have to apply the same rule.
        EXPECT_EQ(back.bump, start.bump) << "as when the sheet opened on Stable";
    }
}

// The message from one render is passed into the next, which is how a failure outlasts a redraw.
TEST(ReleaseSheetStateTest, AFailedStartStaysUntilAProblemReplacesIt) {
    Project project = screenProject();
    const FeedHistory history = historyOf({screenRelease(project, "1.4.2", "40")});
    ReleaseSheetInput input;
    input.project = project;
    input.history = &history;
    input.version = "1.4.3";
    input.notesText = "Fixes";
    const MessageLine failed{"A release of this app is already in progress.", Tone::red, false};
    // The input has no problem of its own, so the earlier red line is kept unchanged.
    EXPECT_EQ(renderReleaseSheet(input, failed).message, failed);
    input.version = "1.4.2";
    // Typing 1.4.2 again raises an orange warning, and the line about the current input takes the
    // failure's place.
    const MessageLine warning = renderReleaseSheet(input, failed).message;
    EXPECT_EQ(warning.tone, Tone::orange);
    input.version = "1.4.3";
    // An orange warning isn't carried over as a red failure is: it goes as soon as the version is
    // good again.
    EXPECT_TRUE(renderReleaseSheet(input, warning).message.hidden);

    // While a start runs, neither a second start nor a cancel can race it.
    input.starting = true;
    const ReleaseSheetRender starting = renderReleaseSheet(input, {});
    EXPECT_FALSE(starting.releaseEnabled);
    EXPECT_FALSE(starting.cancelEnabled);
}

TEST(ReleaseSheetStateTest, TextsAroundTheEditor) {
    Project project = screenProject();
    EXPECT_EQ(notesPlaceholder(project), "People see this when Atlas offers them the update.");
    // From 2.9 the placeholder mentions Markdown; a project with no known Sparkle version gets the
    // shorter text.
    project.sparkleVersion = "2.9";
    EXPECT_EQ(notesPlaceholder(project), "People see this when Atlas offers them the update. Markdown works here.");
    // No branch means no line at all, not a line with a gap in it.
    EXPECT_FALSE(branchLine(GitState{}));
    EXPECT_EQ(branchLine(GitState{"main", "abc", false}), "From the main branch");
    EXPECT_EQ(branchLine(GitState{"main", "abc", true}), "From the main branch \u00B7 with uncommitted changes");
    // Without a project name the question falls back to "the app".
    EXPECT_EQ(noNotesQuestion(std::nullopt, "2.0").message, "Release the app 2.0 without notes?");
    EXPECT_EQ(noNotesQuestion(std::string("Atlas"), "2.0"),
              (NoNotesQuestion{"Release Atlas 2.0 without notes?",
                               "People offered this update won't see what's new: the update window shows no release "
                               "notes. You can add notes later in History, then update the feed.",
                               "Release Without Notes", "Add Notes"}));
    // The staged build 40 counts, so the automatic number is 41.
    EXPECT_EQ(buildPlaceholder(historyOf({screenRelease(project, "1.0", "40")})), "41 (automatic)");
    // Blanks count as nothing typed, and with an empty history the automatic build starts at 1.
    EXPECT_EQ(effectiveBuild(" \t", {}), "1");
}

} // namespace
} // namespace qm::screens
