/*
 * Tries the model's release actions: starting, discarding and cancelling a release, keeping its
 * notes, locking the app while one is unfinished, and asking the live feed about a build. "h->"
 * reaches the model and "h." the harness, whose run() carries a task to its end and hands back its
 * result or exception. State is put in the store, in the model's maps, or in both, and read back
 * from them after the action.
 */
#include "OperationFixtures.hpp"

#include "Platform/Http/CurlFetcher.hpp"
#include "Platform/Plist/PlistSerialization.hpp"
#include "ReleaseCore/Engine/EngineError.hpp"
#include "fakes/LoopbackWebServer.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

/// A connected project with an upload folder, stored and in the model.
Project connect(ModelHarness& h, const std::string& name,
                const std::string& uploadFolder = "https://example.com/app/") {
    auto project = h.makeProject(name, h.root() / "projects" / (name + ".xcodeproj"));
    project.uploadFolder = uploadFolder;
    h.run(h->saveProject(project));
    return project;
}

// Makes a job at the given stage without adding it to the model; a test that needs the model to
// know it puts it in h->jobs itself. Despite the name, the lock test also builds completed and
// discarded jobs here.
ReleaseJob activeJob(const Project& project, const std::string& version, JobStage stage) {
    ReleaseJob job(Uuid::random(), project.id, version, "9", "", std::nullopt, std::nullopt, ArchiveFormat::zip, true,
                   Timestamp{std::chrono::milliseconds(1746194602000)});
    job.stage = stage;
    return job;
}

TEST(AppModelReleaseActionsTest, StartingChoosesTheBuildAndShowsTheProgress) {
    struct Case {
        std::vector<std::string> releasedBuilds;
        std::vector<std::string> importedBuilds;
        std::optional<std::string> typed;
        std::string expected;
    };
    // With no earlier build the first is 1. Otherwise the highest build, released or imported, has
    // its last part raised by one: 41 and 42.3 give 42.4. A typed build is taken as it is, so 100
    // follows 7.
    const std::vector<Case> cases{
        {{}, {}, std::nullopt, "1"},
        {{"41"}, {"42.3"}, std::nullopt, "42.4"},
        {{"42.3", "41"}, {}, std::nullopt, "42.4"},
        {{"7"}, {}, "100", "100"},
    };
    for (const auto& c : cases) {
        ModelHarness h;
        ScriptedEngine engine(h);
        auto project = connect(h, "Tally");
        FeedHistory history;
        for (const auto& build : c.releasedBuilds) {
            auto release = makeRelease(project, "1." + build, build);
            h.store().saveRelease(release);
            history.releases.push_back(release);
        }
        if (!c.importedBuilds.empty()) {
            ImportedFeed imported;
            for (const auto& build : c.importedBuilds) {
                ImportedItem item;
                item.build = build;
                imported.items.push_back(item);
            }
            history.imported = imported;
        }
        // The model's history is set directly, since saveRelease above went to the store alone and
        // the imported builds weren't stored.
        h->histories.mutate([&](auto& all) { all[project.id] = history; });

        h.run(h->startRelease(project.id, "2.0", c.typed, "Notes", std::nullopt));
        const auto jobs = h->jobs.get();
        ASSERT_EQ(jobs.size(), 1u);
        const auto& job = jobs.begin()->second;
        EXPECT_EQ(job.build, c.expected);
        EXPECT_EQ(job.version, "2.0");
        EXPECT_EQ(h->screens.get().at(project.id), ProjectScreen::progress(job.id));
        EXPECT_TRUE(h->notifier().hasRequestedAuthorization());
    }
}

TEST(AppModelReleaseActionsTest, RefusalsLeaveJobsAndScreensAlone) {
    ModelHarness h;
    ScriptedEngine engine(h);
    auto project = connect(h, "Tally");
    // Gives the project an entry in screens, so that at() below finds one and a refusal that moved
    // the screen would show.
    h->showHome(project.id);

    // A project that is no longer connected: nothing at all.
    h.run(h->startRelease(Uuid::random(), "1.0", std::nullopt, "", std::nullopt));
    EXPECT_TRUE(h->jobs.get().empty());

    struct Case {
        std::string version;
        std::string notes;
        std::string sentence;
    };
    const std::vector<Case> cases{
        {"one", "",
         "Version one has more than numbers. Use numbers and dots only, like 1.2.3; the build tells "
         "releases apart."},
        {"1.0", std::string(4001, 'x'), "The notes are 4001 characters; the limit is 4000."},
    };
    for (const auto& c : cases) {
        try {
            h.run(h->startRelease(project.id, c.version, std::nullopt, c.notes, std::nullopt));
            ADD_FAILURE() << "no refusal for " << c.version;
        } catch (const EngineError& error) {
            EXPECT_EQ(std::string(error.what()), c.sentence);
        }
        EXPECT_TRUE(h->jobs.get().empty());
        EXPECT_EQ(h->screens.get().at(project.id), ProjectScreen::home());
    }

    h.run(h->startRelease(project.id, "1.0", std::nullopt, "", std::nullopt));
    const auto screen = h->screens.get().at(project.id);
    try {
        h.run(h->startRelease(project.id, "1.1", std::nullopt, "", std::nullopt));
        ADD_FAILURE() << "a second release started";
    } catch (const EngineError& error) {
        EXPECT_EQ(std::string(error.what()), "A release of this app is already in progress.");
    }
    EXPECT_EQ(h->jobs.get().size(), 1u);
    EXPECT_EQ(h->screens.get().at(project.id), screen);
}

TEST(AppModelReleaseActionsTest, DiscardingAlwaysGoesHome) {
    ModelHarness h;
    auto project = connect(h, "Tally");
    const auto job = activeJob(project, "1.0", JobStage::archiving); // unknown to the engine: its discard fails
    h->screens.mutate([&](auto& all) { all[project.id] = ProjectScreen::progress(job.id); });
    // The engine's failure isn't thrown out of h.run: the screen goes home whether or not the
    // engine could do its part.
    h.run(h->discardJob(job));
    EXPECT_EQ(h->screens.get().at(project.id), ProjectScreen::home());

    const auto release = Uuid::random();
    h->showUpload(project.id, release);
    EXPECT_EQ(h->screens.get().at(project.id), ProjectScreen::upload(release));
    h->showHome(project.id);
    EXPECT_EQ(h->screens.get().at(project.id), ProjectScreen::home());
}

TEST(AppModelReleaseActionsTest, NotesTypedForAnAppWaitForItsNextRelease) {
    ModelHarness h;
    ScriptedEngine engine(h);
    auto tally = connect(h, "Tally");
    auto pebble = connect(h, "Pebble");
    EXPECT_EQ(h->releaseNotesDraft(tally.id), std::nullopt);

    // Longer than the 4000 characters startRelease accepts: a draft is kept whole, and the limit
    // is applied at the start.
    const std::string notes = std::string(4099, 'n');
    h->keepReleaseNotesDraft(tally.id, notes);
    h->keepReleaseNotesDraft(pebble.id, "Pebble's own");
    EXPECT_EQ(h->releaseNotesDraft(tally.id), notes);
    h->keepReleaseNotesDraft(pebble.id, " \n\t");
    EXPECT_EQ(h->releaseNotesDraft(pebble.id), std::nullopt) << "white space is no draft";

    // A refused start keeps them; one that starts takes them.
    EXPECT_THROW(h.run(h->startRelease(tally.id, "one", std::nullopt, notes, std::nullopt)), EngineError);
    EXPECT_EQ(h->releaseNotesDraft(tally.id), notes);
    // The notes passed in differ from the draft. The draft is dropped all the same, and the job
    // carries these notes.
    h.run(h->startRelease(tally.id, "1.0", std::nullopt, "Faster counting.", std::nullopt));
    EXPECT_EQ(h->releaseNotesDraft(tally.id), std::nullopt);

    // A discarded release hands its notes back for the next one.
    const ReleaseJob job = h->jobs.get().begin()->second;
    h.run(h->discardJob(job));
    // The text comes from the job's notes, not from the longer draft that the start dropped.
    EXPECT_EQ(h->releaseNotesDraft(tally.id), "Faster counting.");
    const auto unnoted = activeJob(pebble, "2.0", JobStage::archiving);
    h.run(h->discardJob(unnoted));
    EXPECT_EQ(h->releaseNotesDraft(pebble.id), std::nullopt);
}

TEST(AppModelReleaseActionsTest, TheReleaseLockNamesTheUnfinishedRelease) {
    ModelHarness h;
    auto project = connect(h, "Pebble");
    const std::string sentence =
        "Pebble 1.4 isn't finished. Finish or discard it first: it depends on the project and the feed as they are.";
    struct Case {
        std::optional<JobStage> stage;
        std::optional<std::string> lock;
    };
    // Failing doesn't finish a release: failed and buildFailed lock the app just as
    // waitingForApple does, while completed and discarded free it. With no job there is no lock.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt},      {JobStage::waitingForApple, sentence}, {JobStage::failed, sentence},
        {JobStage::buildFailed, sentence}, {JobStage::completed, std::nullopt},   {JobStage::discarded, std::nullopt},
    };
    for (const auto& c : cases) {
        // Jobs have random ids, so without this the earlier ones would stay beside the new one,
        // and the completed case would still meet the lock of the failed ones.
        h->jobs.set({});
        if (c.stage) {
            const auto job = activeJob(project, "1.4", *c.stage);
            h->jobs.mutate([&](auto& all) { all[job.id] = job; });
        }
        const auto lock = h->releaseLock(project.id);
        EXPECT_EQ(lock ? std::optional<std::string>(lock->what()) : std::nullopt, c.lock);
    }
    // A job whose project is gone locks nothing.
    const auto orphan = activeJob(h.makeProject("Gone", h.root()), "2.0", JobStage::archiving);
    // The project was made but not saved, so the model now holds a job for a project id it doesn't
    // know.
    h->jobs.mutate([&](auto& all) { all[orphan.id] = orphan; });
    EXPECT_FALSE(h->releaseLock(orphan.projectID));
}

TEST(AppModelReleaseActionsTest, TheLiveFeedSaysWhetherItListsTheBuild) {
    struct Case {
        int status;
        std::string body;
        std::optional<bool> answer;
    };
    // Three answers are told apart. A 404 means there is no feed, so the build isn't listed:
    // false. A 500, or a page that isn't a feed, says nothing about the build: no value. A
    // readable feed is matched by exact text, so 057 doesn't count as 57.
    const std::vector<Case> cases{
        {404, "Not Found", false},
        {500, "oops", std::nullopt},
        {200, "<html><body>Hello</body></html>", std::nullopt},
        {200, feedListing({"56", "57"}), true},
        {200, feedListing({"057"}), false},
        {200, feedListing({}), false},
    };
    for (const auto& c : cases) {
        fakes::LoopbackWebServer server([&](const fakes::LoopbackWebServer::Request&) {
            return fakes::LoopbackWebServer::Response{c.status, c.body, {}};
        });
        ModelHarness h;
        h->env.fetcher = std::make_shared<CurlFetcher>();
        auto project = connect(h, "Pebble", "http://127.0.0.1:" + std::to_string(server.port()) + "/pebble/");
        const auto release = makeRelease(project, "1.4", "57");
        EXPECT_EQ(h.run(h->liveFeedListsBuild(release)), c.answer) << c.status << " " << c.body;
        const auto requests = server.requests();
        // One request per question, even after the 500: there is no retry. The target shows that
        // appcast.xml is added to the upload folder's path.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests.front().target, "/pebble/appcast.xml");
    }

    ModelHarness h;
    h->env.fetcher = std::make_shared<CurlFetcher>();
    // Nobody listens on port 9 of the loopback address: no answer at all.
    auto project = connect(h, "Pebble", "http://127.0.0.1:9/pebble/");
    EXPECT_EQ(h.run(h->liveFeedListsBuild(makeRelease(project, "1.4", "57"))), std::nullopt);
    auto unplaced = connect(h, "Tally", "");
    // Without an upload folder there is no address to ask, which also gives no value. The second
    // save is needed because connect had already stored the project with a folder.
    unplaced.uploadFolder.reset();
    h.run(h->saveProject(unplaced));
    EXPECT_EQ(h.run(h->liveFeedListsBuild(makeRelease(unplaced, "1.0", "1"))), std::nullopt);
}

// Writes a minimal .xcarchive: a folder whose Info.plist names the app under
// ApplicationProperties, so the archive can be tied to an app by its bundle identifier.
void makeArchive(const fs::path& archive, const std::string& bundleIdentifier) {
    fs::create_directories(archive);
    PlistDict properties;
    properties["CFBundleIdentifier"] = bundleIdentifier;
    PlistDict info;
    info["ApplicationProperties"] = properties;
    files::writeAtomically(archive / "Info.plist", PlistSerialization::xml(PlistValue(info)));
}

TEST(AppModelReleaseActionsTest, CancellingAStagedReleaseMovesItsFilesToTheTrash) {
    privateTrashHome();
    ModelHarness h;
    auto project = connect(h, "Pebble");
    auto release = makeRelease(project, "1.4", "57");
    // releaseFolder names a folder inside the one for this release; its parent is what is staged,
    // and cancelled, as a whole.
    const auto staged = ReleaseNaming::releaseFolder(h->env.pipeline.releasesRoot, "Pebble", "1.4", "57").parent_path();
    fs::create_directories(staged);
    files::writeAtomically(staged / release.archiveFilename, "hello");
    release.stagedFolder = staged.string();
    h.store().saveRelease(release);
    const auto archive = h->env.pipeline.archivesRoot / "2025-05-02" / "Pebble 1.4 (57).xcarchive";
    makeArchive(archive, project.bundleIdentifier);
    // Same day, version and build as Pebble's archive, but another name and bundle identifier, so
    // it must stay where it is.
    const auto otherApps = h->env.pipeline.archivesRoot / "2025-05-02" / "Other 1.4 (57).xcarchive";
    makeArchive(otherApps, "com.example.Other");

    // A second release whose record names a folder outside the releases folder: that folder is never touched.
    auto other = makeRelease(project, "1.3", "56");
    const auto outside = h.root() / "Documents";
    fs::create_directories(outside);
    other.stagedFolder = outside.string();
    h.store().saveRelease(other);
    // The releases were saved straight to the store; the reload brings them into the model's
    // history, which is checked after the cancel.
    h.run(h->reloadHistory(project.id));
    ASSERT_EQ(h->history(project.id).releases.size(), 2u);

    // Refused while a release of the app is unfinished; nothing moves.
    const auto job = activeJob(project, "1.5", JobStage::archiving);
    h->jobs.mutate([&](auto& all) { all[job.id] = job; });
    try {
        h.run(h->cancelStagedRelease(release));
        ADD_FAILURE() << "cancelled while locked";
    } catch (const ReleaseLock& lock) {
        EXPECT_EQ(std::string(lock.what()), "Pebble 1.5 isn't finished. Finish or discard it first: it depends on "
                                            "the project and the feed as they are.");
    }
    EXPECT_TRUE(fs::exists(staged));
    h->jobs.set({});

    // Puts a check and an upload screen in place, so that their removal by the cancel can be seen.
    h->uploadChecks.mutate([&](auto& all) { all[release.id] = UploadCheckState::live(); });
    h->showUpload(project.id, release.id);
    // The staged folder comes first, then the archive; the release's record folder, which the
    // cancel also moves, isn't in this list.
    EXPECT_EQ(h->stagedReleaseFiles(release), (std::vector<fs::path>{staged, archive}));
    h.run(h->cancelStagedRelease(release));

    const auto releaseFolder = h.store().projectFolder(project.id) / "releases" / "57";
    for (const auto& gone : {staged, archive, releaseFolder})
        EXPECT_FALSE(fs::exists(gone)) << gone;
    EXPECT_TRUE(fs::exists(otherApps));
    // A listing row ends in a tab, the full original path and a line break. Matching both ends
    // keeps a longer path, such as a file inside the staged folder, from passing for the folder.
    const auto listing = trashListing();
    for (const auto& trashed : {staged, archive, releaseFolder})
        EXPECT_NE(listing.find("\t" + trashed.string() + "\n"), std::string::npos) << trashed << "\n" << listing;
    EXPECT_FALSE(h->uploadChecks.get().contains(release.id));
    EXPECT_EQ(h->screens.get().at(project.id), ProjectScreen::home());
    ASSERT_EQ(h->history(project.id).releases.size(), 1u);
    EXPECT_EQ(h->history(project.id).releases.front().build, "56");

    // The other release: its upload screen stays while another is cancelled, and its outside folder stays.
    auto third = makeRelease(project, "1.5", "58");
    h.store().saveRelease(third);
    h->showUpload(project.id, other.id);
    // A cancel goes home if the screen shows the cancelled release, as it did for 1.4. Here the
    // screen shows another one, so it stays.
    h.run(h->cancelStagedRelease(third));
    EXPECT_EQ(h->screens.get().at(project.id), ProjectScreen::upload(other.id));
    h.run(h->cancelStagedRelease(other));
    // The cancel ends without an exception although the folder is left: a stagedFolder outside the
    // releases root is passed over, not reported as an error.
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ(trashListing().find(outside.string()), std::string::npos);
}

} // namespace
} // namespace qm::testing
