// Every sentence of the screens, App Settings and the coordinator that names the app or a track reads in its own
// order when the app is named in Hebrew and the track in Arabic: each name set apart, drawn as it reads on its own,
// with the sentence's words and numbers left in their English places around it.
#include "Platform/Text/Isolation.hpp"
#include "Quillmark/ReleaseScreens/HistorySheetState.hpp"
#include "Quillmark/ReleaseScreens/HomeScreenState.hpp"
#include "Quillmark/ReleaseScreens/ProgressScreenState.hpp"
#include "Quillmark/ReleaseScreens/ReleaseSheetState.hpp"
#include "Quillmark/ReleaseScreens/ScreenFixtures.hpp"
#include "Quillmark/ReleaseScreens/UploadScreenState.hpp"
#include "Quillmark/UI/AppSettings/AddTrackDrafts.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsRows.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsTexts.hpp"
#include "Quillmark/UI/Coordinator/CoordinatorTexts.hpp"
#include "fakes/VisualOrder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qm {
namespace {

using testing::channelTrack;
using testing::historyOf;
using testing::screenProject;
using testing::screenRelease;
using testing::separateTrack;

const std::string hebrewApp = "\u05E2\u05D5\u05E8\u05DA \u05D8\u05E7\u05E1\u05D8";
// One word, where the app's name has two: the space inside the Hebrew name must travel with the
// name and not be ordered as part of the sentence.
const std::string arabicTrack = "\u062A\u062C\u0631\u064A\u0628\u064A";
// Stand-ins that read left to right and are the same in upper and lower case, as the Arabic name is.
const std::string appStandIn = "\u7532";
const std::string trackStandIn = "\u4E59";

/// The texts one builder makes for an app named `app` with one track named `track`.
struct Sentences {
    // Used in failure messages, to tell which builder made the text that failed.
    const char* what;
    std::function<std::vector<std::string>(const std::string& app, const std::string& track)> make;
};

/// An app under `app` with a channel track under `track`.
Project appWithTrack(const std::string& app, const std::string& track) {
    // Assigning the whole list replaces whatever tracks the fixture project came with, so
    // `tracks->front()` is the track under test in each builder that starts here.
    Project project = screenProject(app);
    project.tracks = std::vector<Track>{channelTrack(track)};
    return project;
}

// The stage is set by hand after construction, so a failed or half-finished job can be had without
// running a release. The id is random and differs between the two runs of a builder, so a text
// that showed it would fail the comparison. The job holds the project's id and not its name, which
// is why the screens are handed the app's name separately.
ReleaseJob jobAt(const Project& project, JobStage stage) {
    ReleaseJob job(Uuid::random(), project.id, "2.4", "40", "Notes", NotesFormat::markdown, std::nullopt,
                   ArchiveFormat::zip, true, testing::screenTime());
    job.stage = stage;
    return job;
}

// Counts matches that don't overlap, because each search resumes just past the last match. For
// "aXbX" and "X" it finds 1, resumes at 2, finds 3, resumes at 4 and stops with 2. `part` must not
// be empty: an empty string is found at every position and the step would be 0, so the loop would
// not end.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(NamedSentencesTest, ARightToLeftAppAndTrackKeepEverySentenceInItsOrder) {
    const std::vector<Sentences> builders{
        {"progress headlines",
         [](const std::string& app, const std::string&) {
             const Project project = screenProject(app);
             std::vector<std::string> texts;
             // Goes through the whole list of stages, so a headline worded for one stage alone is
             // checked as well, failures included.
             for (const JobStage stage : allJobStages) {
                 const auto headline = screens::progressHeadline(jobAt(project, stage), app, testing::screenTime());
                 texts.push_back(headline.title);
                 texts.push_back(headline.subtitle);
             }
             return texts;
         }},
        {"the title over a problem card",
         [](const std::string& app, const std::string&) {
             // The problem gets a fixed title without a name, so an app name in the screen's title
             // can come only from the `app` argument.
             ReleaseJob job = jobAt(screenProject(app), JobStage::buildFailed);
             job.problem = Problem{};
             job.problem->title = "Xcode stopped";
             return std::vector<std::string>{
                 screens::ProgressScreenState::make(job, app, testing::screenTime(), false).title};
         }},
        {"the staged release's card",
         [](const std::string& app, const std::string&) {
             const Project project = screenProject(app);
             const Problem card = screens::stagedReleaseProblem(app, screenRelease(project, "1.5", "50"));
             return std::vector<std::string>{card.title, card.message};
         }},
        {"the home's track rows",
         [](const std::string& app, const std::string& track) {
             const Project project = appWithTrack(app, track);
             Release live = screenRelease(project, "1.4", "40", project.tracks->front());
             // The track has both a live release, 1.4 in the history, and an unfinished 1.5
             // outside it, so its row is made from both kinds of input at once.
             live.uploadStatus = UploadStatus::verifiedLive;
             const FeedHistory history = historyOf({live});
             screens::HomeInputs inputs;
             inputs.project = project;
             // The inputs hold a pointer to the history, so the local has to stay alive until the
             // page has been made.
             inputs.history = &history;
             inputs.unfinishedReleases = {screenRelease(project, "1.5", "50", project.tracks->front())};
             std::vector<std::string> texts;
             for (const auto& row : screens::homePage(inputs, testing::english).tracks) {
                 texts.push_back(row.title);
                 texts.push_back(row.detail);
                 texts.push_back(row.headline);
             }
             return texts;
         }},
        {"the home's stale link and feed notices",
         [](const std::string& app, const std::string& track) {
             Project project = appWithTrack(app, track);
             // Both tracks carry the same name but differ in kind: index 0 is a channel, index 1
             // has a feed of its own. The history below gives one release to the app without a
             // track and one to each of these, so each line of releases has something to show.
             project.tracks->push_back(separateTrack(track));
             const FeedHistory history = historyOf({screenRelease(project, "1.4", "40"),
                                                    screenRelease(project, "1.3", "30", project.tracks->at(0)),
                                                    screenRelease(project, "1.2", "20", project.tracks->at(1))});
             screens::HomeInputs inputs;
             inputs.project = project;
             inputs.history = &history;
             // The first feed comes without an address or a track name and the second with both,
             // so the inputs cover a notice for the app's own feed and one for a named track.
             inputs.feedsNeedingUpdate = {{FeedKey{project.id, std::nullopt}, std::nullopt},
                                          {FeedKey{project.id, "https://example.com/n/appcast.xml"}, track}};
             const screens::HomePage page = screens::homePage(inputs, testing::english);
             std::vector<std::string> texts;
             // A row without a stale link still adds an entry, an empty one. Skipping it would
             // shift the later texts if the two runs ever differed, and the index pairing would
             // then compare unrelated sentences.
             for (const auto& row : page.tracks)
                 texts.push_back(row.staleLink.value_or(""));
             for (const auto& notice : page.notices) {
                 texts.push_back(notice.text);
                 texts.push_back(notice.button);
             }
             // Takes the key of the second feed, the one that belongs to the named track, so the
             // button is worded with the track's name.
             texts.push_back(screens::updateFeedButton(inputs.feedsNeedingUpdate[1].first, track, std::nullopt).title);
             return texts;
         }},
        {"the upload screen",
         [](const std::string& app, const std::string& track) {
             Project project = appWithTrack(app, track);
             project.tracks->push_back(separateTrack(track));
             const Release stable = screenRelease(project, "1.4", "40");
             std::vector<std::string> texts;
             // One pass for the channel track and one for the separate track. In both, the release
             // shown is also in the history, and the content refers to it by the same id.
             for (const Track& line : *project.tracks) {
                 const Release onTrack = screenRelease(project, "1.5", "50", line);
                 const auto page = screens::uploadPage(project, historyOf({stable, onTrack}),
                                                       screens::UploadContent::release(onTrack.id), onTrack);
                 texts.push_back(page->title);
                 texts.push_back(page->folderPrefix);
                 for (const auto& step : page->steps) {
                     texts.push_back(step.caption.value_or(""));
                     for (const auto& file : step.files)
                         texts.push_back(file.caption);
                 }
             }
             // A staged feed is shown without a release of its own, so the page gets no release as
             // its last argument, and the track's name reaches it through the feed.
             const StagedFeed feed{"/f", "/f/appcast.xml", std::nullopt, "https://example.com/atlas/nightly/", track};
             const auto page = screens::uploadPage(project, historyOf({stable}),
                                                   screens::UploadContent::stagedFeed(feed), std::nullopt);
             texts.push_back(page->title);
             texts.push_back(page->folderPrefix);
             return texts;
         }},
        {"the live card",
         [](const std::string& app, const std::string& track) {
             const Project project = appWithTrack(app, track);
             const Release onTrack = screenRelease(project, "1.5", "50", project.tracks->front());
             const Release stable = screenRelease(project, "1.4", "40");
             const StagedFeed empty{"/f", "/f/appcast.xml", std::nullopt, "https://example.com/atlas/nightly/", track};
             std::vector<std::string> texts;
             // Three cases: a release on the track, a release without a track, and a staged feed
             // with an empty history and no release.
             for (const auto& card :
                  {screens::liveCard(app, historyOf({onTrack}), screens::UploadContent::release(onTrack.id), onTrack),
                   screens::liveCard(app, historyOf({stable}), screens::UploadContent::release(stable.id), stable),
                   screens::liveCard(app, historyOf({}), screens::UploadContent::stagedFeed(empty), std::nullopt)}) {
                 texts.push_back(card.title);
                 texts.push_back(card.detail);
             }
             return texts;
         }},
        {"the release sheet",
         [](const std::string& app, const std::string& track) {
             Project project = appWithTrack(app, track);
             project.tracks->push_back(separateTrack(track));
             const FeedHistory history = historyOf({});
             std::vector<std::string> texts;
             // No id means the app's release without a track; the other two choose the channel and
             // the separate track. Each element is spelled out as an optional because a braced
             // list in a range-for needs a single element type.
             for (const std::optional<Uuid> line :
                  {std::optional<Uuid>(), std::optional<Uuid>(project.tracks->at(0).id),
                   std::optional<Uuid>(project.tracks->at(1).id)}) {
                 screens::ReleaseSheetInput input;
                 input.project = project;
                 input.history = &history;
                 input.trackID = line;
                 input.version = "2.0";
                 const auto render = screens::renderReleaseSheet(input, {});
                 texts.push_back(render.title);
                 texts.push_back(render.audience);
             }
             texts.push_back(screens::releaseInfoText(app));
             texts.push_back(screens::notesPlaceholder(project));
             return texts;
         }},
        {"App Settings",
         [](const std::string& app, const std::string& track) {
             Project project = appWithTrack(app, track);
             const Track channel = project.tracks->front();
             const Track separate = separateTrack(track);
             AppSettingsDrafts drafts;
             drafts.scheme = "Atlas";
             drafts.configuration = "Release";
             // The banner and the two refusals are dereferenced unchecked, so the inputs have to
             // be ones that produce a text: the banner gets a job at `buildFailed`, and each
             // refusal has exactly one of its two flags set. The removal messages cover both kinds
             // of track, with the numbers 1 and 2.
             std::vector<std::string> texts{
                 appsettings::settingsTitle(app),
                 appsettings::banner(app, std::nullopt, jobAt(project, JobStage::buildFailed))->text,
                 appsettings::stableSubtitle(drafts, app),
                 appsettings::goesTo(channel, app),
                 appsettings::removeTrackMessage(channel, 1, app),
                 appsettings::removeTrackMessage(separate, 2, app),
                 *appsettings::removalRefusal(app, true, false),
                 *appsettings::removalRefusal(app, false, true),
             };
             // The note is made from the project's own version field, so the project is changed in
             // place for each pass: first no version, then two different ones.
             for (const std::optional<std::string>& sparkle :
                  {std::optional<std::string>(), std::optional<std::string>("2.6.0"),
                   std::optional<std::string>("2.1")}) {
                 project.sparkleVersion = sparkle;
                 texts.push_back(appsettings::markdownNote(project));
             }
             return texts;
         }},
        {"Add Track",
         [](const std::string& app, const std::string& track) {
             addtrack::Facts facts;
             facts.project = appWithTrack(app, track);
             AddTrackDrafts drafts;
             // The draft repeats the name of a track the project already has, so `nameProblem`
             // below has a clash to report and can be dereferenced.
             drafts.name = track;
             drafts.configuration = "Beta";
             const FeedHistory history = historyOf({screenRelease(facts.project, "1.0", "10")});
             return std::vector<std::string>{
                 addtrack::sheetTitle(facts.project),
                 addtrack::changeHeading(facts.project),
                 addtrack::noFreeConfigurationText(facts.project),
                 *addtrack::nameProblem(app, track, *facts.project.tracks),
                 addtrack::explanation(drafts, facts, &history),
                 addtrack::changeSummary(drafts, facts),
             };
         }},
        {"the coordinator's alerts",
         [](const std::string& app, const std::string&) {
             const Release release = screenRelease(screenProject(app), "1.5", "50");
             // The flag is true here, so the wording for that case is checked; the cancel
             // questions in the other alert tests pass false.
             const AlertRequest cancel = coordination::cancelStagedQuestion(app, release, true);
             const AlertRequest live = coordination::alreadyLiveWarning(app, release);
             return std::vector<std::string>{coordination::notAnXcodeProjectTitle(app),
                                             coordination::notMovedTitle(app),
                                             cancel.messageText,
                                             cancel.informativeText,
                                             live.messageText,
                                             live.informativeText};
         }},
    };
    for (const Sentences& builder : builders) {
        // Both runs go through the same builder, so whatever differs between the two lists comes
        // from the names.
        const auto made = builder.make(hebrewApp, arabicTrack);
        const auto plain = builder.make(appStandIn, trackStandIn);
        // The loop below indexes `plain` by positions in `made`, so the lengths must match first.
        // A failed ASSERT leaves the whole test, and the remaining builders aren't tried.
        ASSERT_EQ(made.size(), plain.size()) << builder.what;
        for (std::size_t i = 0; i < made.size(); ++i) {
            // The bidirectional algorithm orders each paragraph on its own, so a text of several
            // lines has to be split before its order can be compared.
            const auto madeLines = testing::paragraphsOf(made[i]);
            const auto plainLines = testing::paragraphsOf(plain[i]);
            ASSERT_EQ(madeLines.size(), plainLines.size()) << builder.what << ": " << made[i];
            for (std::size_t l = 0; l < madeLines.size(); ++l) {
                const std::string& line = madeLines[l];
                const std::string& standIn = plainLines[l];
                EXPECT_EQ(occurrences(line, text::isolated(hebrewApp)), occurrences(standIn, appStandIn))
                    << builder.what << ": the app isn't set apart in \"" << line << "\"";
                EXPECT_EQ(occurrences(line, text::isolated(arabicTrack)), occurrences(standIn, trackStandIn))
                    << builder.what << ": the track isn't set apart in \"" << line << "\"";
                EXPECT_EQ(testing::visualOrder(line),
                          testing::expectedOrder(testing::expectedOrder(standIn, appStandIn, hebrewApp), trackStandIn,
                                                 arabicTrack))
                    << builder.what << ": \"" << line << "\"";
            }
        }
    }
}

} // namespace
} // namespace qm
