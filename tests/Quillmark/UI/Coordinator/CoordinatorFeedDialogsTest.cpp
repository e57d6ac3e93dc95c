// The live feed: cancelling a staged release after asking it, importing it from a file, and reading it again, with
// the feed served by a real nginx on loopback.
#include "CoordinatorFixture.hpp"

#include "Appcast/AppcastImporter.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Http/CurlFetcher.hpp"
#include "fakes/NginxPeer.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

/// Feeds served from a folder by nginx: "<site>/<app>/appcast.xml".
struct FeedSite {
    FeedSite() { fs::create_directories(site.path() / "Tally"); }
    void publish(const std::string& text) { files::writeAtomically(site.path() / "Tally" / "appcast.xml", text); }
    void unpublish() { fs::remove(site.path() / "Tally" / "appcast.xml"); }
    std::string folder() const { return nginx.url("/Tally/"); }

    TemporaryFolder site{"qm-feed-site-"};
    fakes::NginxPeer nginx{"    location / {\n      root " + site.path().string() + ";\n    }"};
};

/// A folder address nothing answers at: connections to it are refused.
const std::string unreachableFolder = "http://127.0.0.1:1/Tally/";

/// The world reads the web through curl, and Tally's files go to `folder`.
Project tallyAt(CoordinatorWorld& w, const std::string& folder) {
    w.h->env.fetcher = std::make_shared<CurlFetcher>();
    Project project = w.connect("Tally");
    project.uploadFolder = folder;
    w.h.run(w.h->saveProject(project));
    return project;
}

Problem feedProblem(const std::string& details) {
    Problem problem;
    problem.kind = Problem::Kind::feedImport;
    problem.title = "Quillmark couldn't read Tally's live feed";
    problem.message = "It needs the feed.";
    problem.mainAction = Problem::Action::tryAgain;
    problem.secondaryAction = Problem::Action::importFeedFile;
    problem.details = details;
    return problem;
}

TEST(CoordinatorFeedDialogsTest, AStagedReleaseIsCancelledOnlyWhenTheLiveFeedDoesntListIt) {
    privateTrashHome();
    FeedSite feeds;
    CoordinatorWorld w;
    Project project = tallyAt(w, feeds.folder());
    const Release release = w.stage(project, "1.0", "10");

    // An unfinished job: refused with the model's reason.
    w.workingJob(project);
    w.coordinator->cancelStagedRelease(release);
    ASSERT_EQ(w.h.dialogs.alerts.size(), 1u);
    EXPECT_EQ(w.h.dialogs.alerts[0].request.messageText, "Tally 1.0 can't be cancelled right now");
    EXPECT_EQ(w.h.dialogs.alerts[0].request.informativeText, w.h->releaseLock(project.id)->message());
    EXPECT_EQ(w.h.dialogs.alerts[0].window, &w.window);
    w.h->jobs.set({});

    // Listed: only the warning.
    feeds.publish(feedListing({"9", "10"}));
    w.coordinator->cancelStagedRelease(release);
    ASSERT_TRUE(w.h.runUntil([&] { return w.h.dialogs.alerts.size() == 2; }));
    EXPECT_EQ(w.h.dialogs.alerts[1].request.messageText, "Tally 1.0 is already in your live feed");
    EXPECT_EQ(w.h.dialogs.alerts[1].request.buttons.size(), 1u);
    w.h.dialogs.pressButton(0);

    // No feed yet (404): the confirmation without the paragraph about the feed; Keep It keeps it.
    feeds.unpublish();
    w.coordinator->cancelStagedRelease(release);
    ASSERT_TRUE(w.h.runUntil([&] { return w.h.dialogs.alerts.size() == 3; }));
    const auto& confirmation = w.h.dialogs.alerts[2].request;
    EXPECT_EQ(confirmation.messageText, "Cancel Tally 1.0 (10)?");
    EXPECT_EQ(confirmation.informativeText.find("couldn't reach your feed"), std::string::npos);
    w.h.dialogs.pressButton(1);
    w.h.queue.runUntilIdle();
    EXPECT_EQ(w.h->history(project.id).releases.size(), 1u);

    // Unreachable: the confirmation says so; Cancel Release takes the release away.
    project.uploadFolder = unreachableFolder;
    w.h.run(w.h->saveProject(project));
    w.coordinator->cancelStagedRelease(release);
    ASSERT_TRUE(w.h.runUntil([&] { return w.h.dialogs.alerts.size() == 4; }));
    EXPECT_NE(w.h.dialogs.alerts[3].request.informativeText.find(
                  "\n\nQuillmark couldn't reach your feed to confirm this release isn't uploaded."),
              std::string::npos);
    w.h.dialogs.pressButton(0);
    ASSERT_TRUE(w.h.runUntil([&] { return w.h->history(project.id).releases.empty(); }));
    EXPECT_TRUE(w.errors().empty());
}

// One press, one question: Cancel pressed again while the feed is asked, or while its question is open, asks
// nothing more (a second question would act on a release the first answer already took away).
TEST(CoordinatorFeedDialogsTest, CancellingAsksOnceWhileItsQuestionIsOnItsWayOrOpen) {
    privateTrashHome();
    FeedSite feeds;
    CoordinatorWorld w;
    Project project = tallyAt(w, feeds.folder());
    const Release release = w.stage(project, "1.0", "10");
    const auto questions = [&] {
        std::size_t count = 0;
        for (const auto& alert : w.h.dialogs.alerts)
            count += alert.request.messageText == "Cancel Tally 1.0 (10)?" ? 1 : 0;
        return count;
    };

    w.coordinator->cancelStagedRelease(release);
    w.coordinator->cancelStagedRelease(release);
    w.settle();
    EXPECT_EQ(questions(), 1u) << "pressed twice while the feed was asked";
    w.coordinator->cancelStagedRelease(release);
    w.settle();
    EXPECT_EQ(questions(), 1u) << "pressed while the question is open";

    // Answered, the question can be asked again; Cancel Release then takes the release away once.
    w.h.dialogs.pressButton(1);
    w.coordinator->cancelStagedRelease(release);
    w.settle();
    EXPECT_EQ(questions(), 2u);
    w.h.dialogs.pressButton(0);
    w.settle();
    EXPECT_TRUE(w.h->history(project.id).releases.empty());
    EXPECT_TRUE(w.errors().empty());
}

TEST(CoordinatorFeedDialogsTest, AFeedFileIsReadStoredAndClearsTheProblem) {
    CoordinatorWorld w;
    const Project project = w.connect("Tally");
    w.h->attention.mutate([&](auto& all) { all[project.id] = feedProblem("https://x/appcast.xml\nHTTP 500"); });
    struct Case {
        std::string name;
        std::string contents;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases{
        {"not a feed", "<?xml version=\"1.0\"?><html><body/></html>", "That file isn't an RSS appcast."},
        {"too large", std::string(AppcastImporter::maximumFeedSize + 1, ' '),
         "The feed is larger than Quillmark accepts."},
        {"a feed", feedListing({"41", "42"}), std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const fs::path file = w.h.root() / ("feed" + std::to_string(i) + ".xml");
        files::writeAtomically(file, c.contents);
        w.coordinator->importFeedFile(project);
        ASSERT_EQ(w.h.dialogs.openPanels.size(), i + 1);
        EXPECT_EQ(w.h.dialogs.openPanels[i].request.message, "Choose Tally's appcast.xml, as it is on your host.");
        EXPECT_EQ(w.h.dialogs.openPanels[i].request.extensions, std::vector<std::string>{"xml"});
        w.h.dialogs.answerOpenPanel(i, file);
        if (c.error) {
            ASSERT_TRUE(w.h.runUntil([&] { return !w.errors().empty(); }));
            EXPECT_EQ(w.errors().back(), *c.error);
            EXPECT_EQ(w.h.store().loadImportedFeed(project.id), std::nullopt);
            EXPECT_TRUE(w.h->attention.get().contains(project.id)) << "the problem stays: try again";
            w.h.alerts.alerts.clear();
            continue;
        }
        ASSERT_TRUE(w.h.runUntil([&] { return w.h->history(project.id).imported.has_value(); }));
        EXPECT_FALSE(w.h->attention.get().contains(project.id));
        const auto imported = w.h.store().loadImportedFeed(project.id);
        ASSERT_TRUE(imported);
        EXPECT_EQ(imported->items.size(), 2u);
        EXPECT_EQ(imported->sourceURL, file.string());
    }
    // Cancelling the panel reads nothing.
    w.coordinator->importFeedFile(project);
    w.h.dialogs.answerOpenPanel(cases.size(), std::nullopt);
    w.h.queue.runUntilIdle();
    EXPECT_TRUE(w.errors().empty());
}

TEST(CoordinatorFeedDialogsTest, TheLiveFeedIsReadAgain) {
    FeedSite feeds;
    CoordinatorWorld w;
    Project project = tallyAt(w, feeds.folder());
    const auto withProblem = [&] {
        w.h->attention.mutate([&](auto& all) { all[project.id] = feedProblem("old details"); });
    };

    // Unreachable: the problem stays, its details say where and why.
    project.uploadFolder = unreachableFolder;
    w.h.run(w.h->saveProject(project));
    withProblem();
    w.coordinator->rereadFeed(project);
    ASSERT_TRUE(w.h.runUntil([&] { return w.h->attention.get().at(project.id).details != "old details"; }));
    const std::string details = w.h->attention.get().at(project.id).details;
    EXPECT_EQ(details.rfind(std::string(unreachableFolder) + "appcast.xml\nQuillmark couldn't download the feed: ", 0),
              0u)
        << details;

    // Not there yet (404): nothing to number above, the problem goes, nothing is stored.
    project.uploadFolder = feeds.folder();
    w.h.run(w.h->saveProject(project));
    w.coordinator->rereadFeed(project);
    ASSERT_TRUE(w.h.runUntil([&] { return !w.h->attention.get().contains(project.id); }));
    EXPECT_EQ(w.h.store().loadImportedFeed(project.id), std::nullopt);

    // Live: stored and read into the history.
    feeds.publish(feedListing({"7", "8", "9"}));
    withProblem();
    w.coordinator->rereadFeed(project);
    ASSERT_TRUE(w.h.runUntil([&] { return w.h->history(project.id).imported.has_value(); }));
    EXPECT_FALSE(w.h->attention.get().contains(project.id));
    EXPECT_EQ(w.h.store().loadImportedFeed(project.id)->items.size(), 3u);

    // Without an upload folder there is nothing to read.
    Project nowhere = w.connect("Nowhere");
    nowhere.uploadFolder.reset();
    w.h.run(w.h->saveProject(nowhere));
    w.coordinator->rereadFeed(nowhere);
    w.h.queue.runUntilIdle();
    EXPECT_TRUE(w.h.dialogs.alerts.empty());
    EXPECT_TRUE(w.errors().empty());
}

} // namespace
} // namespace qm::testing
