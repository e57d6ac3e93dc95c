// The Add Track sheet's GUI-free half: what its fields start at, how the name leads the channel and the
// configuration, and the first problem that keeps Add disabled.
#include "AppSettingsFixtures.hpp"

#include "Quillmark/UI/AppSettings/AddTrackDrafts.hpp"
#include "Quillmark/UI/AppSettings/ChannelCode.hpp"

#include <gtest/gtest.h>

namespace qm::addtrack {
namespace {

// Checks how a new track is drafted, judged and turned into a Track, without opening a window. The
// drafts tests build their Facts here, let prepare fill an AddTrackDrafts from them, change the
// drafts through the setters or field by field, then read back the fields, validationMessage or
// draftTrack. Facts holds the stored project and the scheme's configurations, which decide what
// names, channels and configurations are already taken. The model's verdict is passed in as a
// function, so no model has to run. The last test covers the sentence channelcode builds from a
// track.
Facts notesFacts() {
    Facts facts;
    facts.project = testing::storedApp();
    // Nightly is a channel track that shares Release with the app's own releases. That leaves
    // Debug and Beta as configurations nothing builds with, and "nightly" as a channel already in
    // use.
    facts.project.tracks = std::vector{Track{Uuid::random(), "Nightly", "Notes", "Release", ArchiveFormat::zip,
                                             TrackDestination::channel("nightly"), Timestamp{}}};
    SchemeChoices choices;
    choices.configurations = {"Debug", "Release", "Beta"};
    facts.choices = choices;
    return facts;
}

TEST(AddTrackDraftsTest, TheNameLeadsTheChannelAndAConfigurationOfThatName) {
    const auto facts = notesFacts();
    AddTrackDrafts drafts;
    prepare(drafts, facts);
    EXPECT_EQ(drafts.scheme, "Notes");
    EXPECT_EQ(drafts.configuration, "Beta") << "a configuration named like the track";
    EXPECT_EQ(drafts.channel, "beta");

    // The channel is the name made into a slug: lower case, a hyphen for the space, the "!"
    // dropped.
    setName(drafts, facts, "Early Access!");
    EXPECT_EQ(drafts.channel, "early-access");
    EXPECT_EQ(drafts.configuration, "Beta") << "no configuration of that name: the choice stays";
    setName(drafts, facts, "Debug");
    EXPECT_EQ(drafts.configuration, "Debug");

    // A typed channel goes through the same slug rule, and from here on setName leaves the channel
    // alone.
    setChannel(drafts, "QA Team");
    EXPECT_EQ(drafts.channel, "qa-team");
    setName(drafts, facts, "Testers");
    EXPECT_EQ(drafts.channel, "qa-team") << "a channel typed by hand is kept";
    // No usable character is left of "!!!", so the channel becomes "beta" rather than "testers"
    // from the current name: it can't end up empty.
    setChannel(drafts, "!!!");
    EXPECT_EQ(drafts.channel, "beta");
}

TEST(AddTrackDraftsTest, AnotherFolderOrConfigurationForgetsTheReviewedChange) {
    AddTrackDrafts drafts;
    prepare(drafts, notesFacts());
    // Set by hand, as if a review had finished, so the setters alone decide whether it survives.
    drafts.planChecked = true;
    setFolder(drafts, drafts.folder);
    EXPECT_TRUE(drafts.planChecked) << "the same folder changes nothing";
    setFolder(drafts, "https://updates.example.com/notes-beta/");
    EXPECT_FALSE(drafts.planChecked);
    drafts.planChecked = true;
    // The drafts started on Beta, so this is a real change; a review made for Beta's settings says
    // nothing about Debug's.
    setConfiguration(drafts, "Debug");
    EXPECT_FALSE(drafts.planChecked);
}

TEST(AddTrackDraftsTest, TheFirstProblemOfTheDrafts) {
    struct Case {
        const char* name;
        std::function<void(AddTrackDrafts&)> arrange;
        // The exact message expected, or nullopt when the drafts may be added.
        std::optional<std::string> problem;
    };
    // The cases write the fields directly instead of calling setName or setDestination. Those
    // would move the channel or the configuration along with the edit, and a second problem could
    // hide the one meant. Whatever a case leaves alone keeps its start from prepare: channel
    // "beta", configuration "Beta".
    const std::vector<Case> cases{
        {"a fresh channel", [](auto&) {}, std::nullopt},
        {"a name of blanks", [](auto& d) { d.name = " \t"; }, "Give the track a name."},
        {"the default line's name", [](auto& d) { d.name = "stable"; }, "Notes already has a track named stable."},
        {"a track's name in other case", [](auto& d) { d.name = " NIGHTLY "; },
         "Notes already has a track named NIGHTLY."},
        {"a name with a direction control", [](auto& d) { d.name = "Be\u202Eta"; },
         "A name can't hold U+202E (RIGHT-TO-LEFT OVERRIDE), an invisible character that turns the text after it "
         "around. Type the name without it."},
        {"a channel in use",
         [](auto& d) {
             // "Night" differs from "Nightly", so the name passes and the check gets as far as the
             // channel.
             d.name = "Night";
             d.channel = "nightly";
         },
         "Another track already uses the “nightly” channel."},
        {"a separate feed without an address",
         [](auto& d) {
             d.destination = AddTrackDestination::separateFeed;
             d.folder = "notes beta";
         },
         "The upload folder isn't a web address."},
        {"a separate feed the model refuses",
         [](auto& d) {
             d.destination = AddTrackDestination::separateFeed;
             // The app's own upload folder, letter for letter. The address is well formed and Beta
             // is free, so only the refusal passed in can object.
             d.folder = "https://updates.example.com/notes/";
         },
         "refused: https://updates.example.com/notes/"},
        {"a separate feed of its own",
         [](auto& d) {
             d.destination = AddTrackDestination::separateFeed;
             // The missing closing slash is no problem.
             d.folder = "https://updates.example.com/notes-beta";
         },
         std::nullopt},
        {"a separate feed in a folder with a \"..\"",
         [](auto& d) {
             d.destination = AddTrackDestination::separateFeed;
             // Resolved, this address is the app's own folder /notes/, yet the expected message is
             // about how it is written, not the refusal.
             d.folder = "https://updates.example.com/x/../notes/";
         },
         "Write the folder address without “//”, “/./” or “/../” in it: a host can't name a folder that way."},
        {"a separate feed built like the app's own releases",
         [](auto& d) {
             d.destination = AddTrackDestination::separateFeed;
             d.folder = "https://updates.example.com/notes-beta";
             // The Nightly track builds with Release too; the message names the app's own releases
             // as the other party.
             d.configuration = "Release";
         },
         "Notes's own releases and the Beta track both build with the Release configuration. A track with a "
         "separate feed needs a configuration of its own, since Quillmark points that configuration's SUFeedURL at "
         "the track's feed."},
    };
    const auto facts = notesFacts();
    // The model's judgement, standing in: the app's own folder is taken.
    const auto refusal = [&facts](const Track& track) -> std::optional<std::string> {
        // An exact comparison, and the folder is dereferenced only once it has matched the app's.
        if (track.separateFolder() == facts.project.uploadFolder)
            return "refused: " + *track.separateFolder();
        return std::nullopt;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh drafts for each case, so one case's edits can't reach the next.
        AddTrackDrafts drafts;
        prepare(drafts, facts);
        c.arrange(drafts);
        EXPECT_EQ(validationMessage(drafts, facts, refusal), c.problem);
    }
}

// The feed change points the track's configuration at its feed: whatever else builds with it would follow.
TEST(AddTrackDraftsTest, ASeparateFeedTakesAConfigurationNothingElseBuildsWith) {
    auto facts = notesFacts();
    // A copy, extended and stored back, so Nightly stays beside Preview. Now Release is used by
    // the app and Nightly, and Beta by Preview's separate feed.
    auto tracks = facts.project.extraTracks();
    tracks.push_back(Track{Uuid::random(), "Preview", "Notes", "Beta", ArchiveFormat::zip,
                           TrackDestination::separateFeed("https://updates.example.com/notes-preview/"), Timestamp{}});
    facts.project.tracks = tracks;
    facts.choices->configurations = {"Debug", "Release", "Beta", "Staging"};

    AddTrackDrafts drafts;
    prepare(drafts, facts);
    EXPECT_EQ(drafts.configuration, "Beta") << "named like the track, as for a channel";
    EXPECT_EQ(freeConfigurations(drafts, facts), (std::vector<std::string>{"Debug", "Staging"}));
    setFolder(drafts, "https://updates.example.com/notes-beta/");
    // Switching to a separate feed checks the configuration again: Beta belongs to Preview, so the
    // draft moves to Debug, first of the free Debug and Staging.
    setDestination(drafts, facts, AddTrackDestination::separateFeed);
    EXPECT_EQ(drafts.configuration, "Debug") << "the first configuration nothing builds with";
    // Accepts any track, so a message below can come only from the drafts' own checks.
    const auto noRefusal = [](const Track&) { return std::optional<std::string>(); };
    EXPECT_EQ(validationMessage(drafts, facts, noRefusal), std::nullopt);
    setDestination(drafts, facts, AddTrackDestination::channel);
    EXPECT_EQ(drafts.configuration, "Debug") << "a channel keeps it";

    // setConfiguration isn't given the facts, so it takes a configuration in use without
    // complaint; validationMessage is what reports the clash, for a channel as well.
    setConfiguration(drafts, "Beta");
    EXPECT_EQ(validationMessage(drafts, facts, noRefusal),
              "The Preview and Beta tracks both build with the Beta configuration. A track with a separate feed "
              "needs a configuration of its own, since Quillmark points that configuration's SUFeedURL at the "
              "track's feed.")
        << "a channel on a separate feed's configuration would read that feed";
    // Beta was picked by hand this time, and the switch replaces it all the same.
    setDestination(drafts, facts, AddTrackDestination::separateFeed);
    EXPECT_EQ(drafts.configuration, "Debug");

    // Nothing left: the choice stays, and Add says why.
    facts.choices->configurations = {"Release", "Beta"};
    // New drafts, because the earlier ones already sit on Debug, which is no longer among the
    // choices. These start on Beta, by the track's name.
    AddTrackDrafts full;
    prepare(full, facts);
    setFolder(full, "https://updates.example.com/notes-beta/");
    setDestination(full, facts, AddTrackDestination::separateFeed);
    EXPECT_TRUE(freeConfigurations(full, facts).empty());
    EXPECT_EQ(full.configuration, "Beta");
    EXPECT_EQ(validationMessage(full, facts, noRefusal),
              "The Preview and Beta tracks both build with the Beta configuration. A track with a separate feed "
              "needs a configuration of its own, since Quillmark points that configuration's SUFeedURL at the "
              "track's feed.");
}

TEST(AddTrackDraftsTest, TheDraftTrackKeepsItsIdentityAndStoresTheFolderInItsNormalForm) {
    auto facts = notesFacts();
    AddTrackDrafts drafts;
    prepare(drafts, facts);
    // The blanks around the name are there to be trimmed: draftTrack must give "Beta".
    setName(drafts, facts, "  Beta ");
    drafts.destination = AddTrackDestination::separateFeed;
    setFolder(drafts, "https://updates.example.com/notes-beta");
    // The id comes from the drafts rather than being made anew for each call, so the track that is
    // checked and the track that is stored are the same one. The folder gains its closing slash
    // here.
    const Track track = draftTrack(drafts, false);
    EXPECT_EQ(track.id, drafts.trackID);
    EXPECT_EQ(track.name, "Beta");
    EXPECT_EQ(track.destination, TrackDestination::separateFeed("https://updates.example.com/notes-beta/"));
    EXPECT_EQ(draftTrack(drafts, false).id, track.id) << "the same track every time";
}

TEST(ChannelCodeTest, TheSentenceNamesTheTrackAndNeverAnEmptyName) {
    Track beta{Uuid::random(), "Beta", "Notes", "Release", ArchiveFormat::zip, TrackDestination::channel("beta"),
               Timestamp{}};
    EXPECT_EQ(channelcode::explanation(beta, "Notes"),
              "Add this to Notes's updater delegate behind a \"Get beta updates\" setting, and ship it in a Stable "
              "release. Until then, nobody sees Beta releases.");
    // Only the name is blanked; the channel is still "beta", and the sentence doesn't borrow it. A
    // name of blanks counts as empty, and simply leaving it out would show as two spaces in a row,
    // as in "sees  releases".
    for (const char* blank : {"", " \t "}) {
        beta.name = blank;
        const std::string sentence = channelcode::explanation(beta, "Notes");
        EXPECT_EQ(sentence.find("  "), std::string::npos) << sentence;
        EXPECT_EQ(sentence, "Add this to Notes's updater delegate behind a setting for this track, and ship it in a "
                            "Stable release. Until then, nobody sees the track's releases.");
    }
}

} // namespace
} // namespace qm::addtrack
