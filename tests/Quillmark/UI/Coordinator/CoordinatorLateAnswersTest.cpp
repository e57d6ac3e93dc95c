// An answer that arrives after a wait (a history read, git, a panel, the web) acts only on the world it was asked
// in: the app still there, and for a sheet, the user still where they were.
#include "CoordinatorFixture.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Http/CurlFetcher.hpp"
#include "Quillmark/Model/InterleavingFixtures.hpp"
#include "fakes/NginxPeer.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

bool made(const CoordinatorWorld& w, const std::string& name) {
    return std::find(w.sheetsMade.begin(), w.sheetsMade.end(), name) != w.sheetsMade.end();
}

/// A notary key that checks out: a connected app is ready to release.
void notaryKeyReady(CoordinatorWorld& w) {
    w.h->status.mutate([](EnvironmentStatus& status) {
        status.notaryProfile = "Quillmark";
        status.notaryValid = true;
    });
}

fs::path dataFolderOf(CoordinatorWorld& w, const Uuid& projectID) {
    return w.h.store().projectFolder(projectID);
}

// Release… or History… on an app whose history is still being read opens nothing yet; what the user does
// meanwhile decides whether it opens once the read ends.
TEST(CoordinatorLateAnswersTest, ASheetAskedForBeforeAWaitOpensOnlyIfTheUserHasntMovedOn) {
    privateTrashHome();
    struct Request {
        const char* name;
        std::function<void(Coordinator&, const Uuid&)> press;
        const char* sheet;
    };
    struct Meanwhile {
        const char* name;
        std::function<void(CoordinatorWorld&, const Project& asked, const Project& other)> act;
        std::vector<std::string> open; ///< the sheets open afterwards; empty: the asked one alone
    };
    const std::vector<Request> requests{
        {"Release…",
         [](Coordinator& c, const Uuid& id) { c.startRelease(id, std::nullopt, std::nullopt, std::nullopt); },
         "release:Tally"},
        {"History…", [](Coordinator& c, const Uuid& id) { c.showHistory(id); }, "history:Tally"},
    };
    const std::vector<Meanwhile> meanwhile{
        {"nothing", [](CoordinatorWorld&, const Project&, const Project&) {}, {}},
        {"App Settings of another app",
         [](CoordinatorWorld& w, const Project&, const Project& other) {
             w.coordinator->showAppSettings(other.id, AppSettingsTab::updates);
         },
         {"appSettings:Atlas"}},
        {"another app's History",
         [](CoordinatorWorld& w, const Project&, const Project& other) {
             w.h->selectedProjectID = other.id;
             w.coordinator->showHistory(other.id);
         },
         {"history:Atlas"}},
        {"another app selected",
         [](CoordinatorWorld& w, const Project&, const Project& other) { w.h->selectedProjectID = other.id; },
         {"-"}},
        {"the app removed",
         [](CoordinatorWorld& w, const Project& asked, const Project&) { w.h.run(w.h->removeProject(asked)); },
         {"-"}},
    };
    for (const Request& request : requests)
        for (const Meanwhile& m : meanwhile) {
            SCOPED_TRACE(std::string(request.name) + " × " + m.name);
            CoordinatorWorld w;
            notaryKeyReady(w);
            const Project tally = w.connect("Tally");
            const Project atlas = w.connect("Atlas");
            w.h->selectedProjectID = tally.id;
            w.h->unreadHistories.mutate([&](std::set<Uuid>& unread) { unread.insert(tally.id); });

            request.press(*w.coordinator, tally.id);
            w.settle();
            EXPECT_TRUE(w.openSheets().empty()) << "nothing opens before the history is read";
            m.act(w, tally, atlas);
            if (w.h->project(tally.id))
                w.h.run(w.h->reloadHistory(tally.id));
            w.settle();

            if (m.open.empty()) {
                EXPECT_EQ(w.openSheets(), std::vector<std::string>{request.sheet});
                continue;
            }
            EXPECT_FALSE(made(w, request.sheet)) << "the late sheet is dropped";
            const std::vector<std::string> open =
                m.open == std::vector<std::string>{"-"} ? std::vector<std::string>{} : m.open;
            EXPECT_EQ(w.openSheets(), open) << "what the user opened meanwhile stays";
        }
}

// Release…, then the app removed while its folder's git state is read: no sheet (which would find no app and
// show an empty box without a button).
TEST(CoordinatorLateAnswersTest, NoReleaseSheetForAnAppRemovedWhileGitIsRead) {
    privateTrashHome();
    CoordinatorWorld w;
    notaryKeyReady(w);
    const Project tally = w.connect("Tally");
    w.h->selectedProjectID = tally.id;
    auto runner = std::make_shared<HeldToolRunner>(w.h->env.runner);
    w.h->env.runner = runner;
    const auto git = runner->holdNext();

    w.coordinator->startRelease(tally.id, std::nullopt, std::nullopt, std::nullopt);
    w.h.queue.runUntilIdle(); // the task starts its read on a worker
    ASSERT_TRUE(git->waitUntilEntered()) << "a ready app reads git first";
    w.h.run(w.h->removeProject(tally));
    git->release();
    w.settle();
    EXPECT_TRUE(w.sheetsMade.empty());
    EXPECT_TRUE(w.openSheets().empty());
}

// Release… on Tally, then on Atlas once the user has selected it: the newest request wins, however long Tally's
// press still waits for its history or its folder's git state; Tally's is dropped when its wait ends.
TEST(CoordinatorLateAnswersTest, ReleaseOnTheAppMovedToOpensItsSheetWhileTheFirstPressStillWaits) {
    privateTrashHome();
    enum class Wait { nothing, history, git };
    struct Case {
        const char* name;
        Wait wait;
    };
    for (const Case& c : {Case{"nothing waiting", Wait::nothing}, Case{"Tally's history waiting", Wait::history},
                          Case{"Tally's git state waiting", Wait::git}}) {
        SCOPED_TRACE(c.name);
        CoordinatorWorld w;
        notaryKeyReady(w);
        const Project tally = w.connect("Tally");
        const Project atlas = w.connect("Atlas");
        auto runner = std::make_shared<HeldToolRunner>(w.h->env.runner);
        w.h->env.runner = runner;
        std::shared_ptr<fakes::Gate> git;
        if (c.wait == Wait::history)
            w.h->unreadHistories.mutate([&](std::set<Uuid>& unread) { unread.insert(tally.id); });
        if (c.wait == Wait::git)
            git = runner->holdNext();
        w.h->selectedProjectID = tally.id;

        w.coordinator->startRelease(tally.id, std::nullopt, std::nullopt, std::nullopt);
        w.h.queue.runUntilIdle();
        if (c.wait == Wait::nothing)
            w.settle();
        if (git) {
            ASSERT_TRUE(git->waitUntilEntered());
        }
        w.h->selectedProjectID = atlas.id;
        w.coordinator->startRelease(atlas.id, std::nullopt, std::nullopt, std::nullopt);

        // Tally's wait ends last.
        if (c.wait == Wait::history) {
            w.settle();
            w.h.run(w.h->reloadHistory(tally.id));
        }
        if (git)
            git->release();
        w.settle();
        EXPECT_EQ(w.openSheets(), std::vector<std::string>{"release:Atlas"});
    }
}

/// Tally's feed served by nginx at "<site>/Tally/appcast.xml", read through curl with a hold in front.
struct LateFeedSite {
    LateFeedSite() {
        fs::create_directories(site.path() / "Tally");
        files::writeAtomically(site.path() / "Tally" / "appcast.xml", feedListing({"7", "8"}));
    }
    TemporaryFolder site{"qm-late-feed-"};
    fakes::NginxPeer nginx{"    location / {\n      root " + site.path().string() + ";\n    }"};
};

// A feed that arrives for an app removed while the feed-file panel was open, or while the live feed was read
// again, is neither stored (its data folder would come back) nor kept as a history.
TEST(CoordinatorLateAnswersTest, AFeedThatArrivesForARemovedAppIsNotKept) {
    privateTrashHome();
    LateFeedSite feeds;
    struct Case {
        const char* name;
        std::function<void(CoordinatorWorld&, const Project&)> readRemovingTheApp;
    };
    const std::vector<Case> cases{
        {"the feed-file panel",
         [](CoordinatorWorld& w, const Project& tally) {
             const fs::path file = w.h.root() / "appcast.xml";
             files::writeAtomically(file, feedListing({"41", "42"}));
             w.coordinator->importFeedFile(tally);
             ASSERT_EQ(w.h.dialogs.openPanels.size(), 1u);
             w.h.run(w.h->removeProject(tally));
             w.h.dialogs.answerOpenPanel(0, file);
         }},
        {"the live feed read again",
         [](CoordinatorWorld& w, const Project& tally) {
             auto fetcher = std::make_shared<HeldFetcher>(w.h->env.fetcher);
             w.h->env.fetcher = fetcher;
             const auto download = fetcher->holdNext();
             w.coordinator->rereadFeed(tally);
             w.h.queue.runUntilIdle();
             ASSERT_TRUE(download->waitUntilEntered());
             w.h.run(w.h->removeProject(tally));
             download->release();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorWorld w;
        w.h->env.fetcher = std::make_shared<CurlFetcher>();
        Project tally = w.connect("Tally");
        tally.uploadFolder = feeds.nginx.url("/Tally/");
        w.h.run(w.h->saveProject(tally));
        c.readRemovingTheApp(w, tally);
        w.settle();
        EXPECT_FALSE(fs::exists(dataFolderOf(w, tally.id))) << "its data folder stays in the Trash";
        EXPECT_FALSE(w.h->histories.get().contains(tally.id));
        EXPECT_TRUE(w.errors().empty());
    }
}

} // namespace
} // namespace qm::testing
