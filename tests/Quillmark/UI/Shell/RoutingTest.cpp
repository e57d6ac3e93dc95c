// Which screen the content area shows, and when it builds a new one.
#include "Quillmark/UI/Coordinator/Coordinator.hpp"
#include "Quillmark/UI/Shell/ContentView.hpp"
#include "Quillmark/UI/Shell/ShellFactories.hpp"
#include "Quillmark/UI/Support/ScreenHarness.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Each row gives chooseRoute one set of inputs and the route expected back. Several rows make more
// than one rule apply, so they pin the order of the rules as well as their results.
TEST(ContentRouteTest, FirstRuleThatAppliesWins) {
    const Uuid project = Uuid::random();
    const Uuid job = Uuid::random();
    const Uuid release = Uuid::random();
    const StagedFeed feed{"/releases/App/App feed update", "/releases/App/App feed update/appcast.xml", std::nullopt,
                          std::nullopt, std::nullopt};
    // Positional shorthand for the six leading fields. It leaves selectedHistoryRead at its
    // default, which has to count as read, or the home and progress rows would come out as
    // loading.
    const auto inputs = [&](bool loaded, bool tour, bool apps, std::optional<Uuid> selected, ProjectScreen screen,
                            bool jobKnown) { return RouteInputs{loaded, tour, apps, selected, screen, jobKnown}; };
    // Takes the inputs by value, so a row can reuse an ordinary set and differ from it in this one
    // flag.
    const auto unread = [](RouteInputs given) {
        given.selectedHistoryRead = false;
        return given;
    };
    struct Case {
        const char* name;
        RouteInputs inputs;
        ContentRoute expected;
    };
    // Order shows where rows overlap: the first has the tour on and an app selected, yet not being
    // loaded beats both. The two progress rows differ only in jobKnown: true gives
    // progress(project, job), false falls back to home(project).
    const Case cases[] = {
        {"loading hides everything", inputs(false, true, true, project, ProjectScreen::home(), false),
         ContentRoute::loading()},
        {"the tour wins over a selection", inputs(true, true, true, project, ProjectScreen::home(), false),
         ContentRoute::welcomeTour()},
        {"no apps", inputs(true, false, false, std::nullopt, ProjectScreen::home(), false), ContentRoute::welcome()},
        {"apps but no selection", inputs(true, false, true, std::nullopt, ProjectScreen::home(), false),
         ContentRoute::loading()},
        {"home", inputs(true, false, true, project, ProjectScreen::home(), false), ContentRoute::home(project)},
        {"a job's progress", inputs(true, false, true, project, ProjectScreen::progress(job), true),
         ContentRoute::progress(project, job)},
        {"a job that left the table", inputs(true, false, true, project, ProjectScreen::progress(job), false),
         ContentRoute::home(project)},
        {"an upload", inputs(true, false, true, project, ProjectScreen::upload(release), false),
         ContentRoute::upload(project, release)},
        {"a feed upload", inputs(true, false, true, project, ProjectScreen::feedUpload(feed), false),
         ContentRoute::feedUpload(project, feed)},
        {"an app whose history is still being read",
         unread(inputs(true, false, true, project, ProjectScreen::home(), false)), ContentRoute::loading()},
        {"its progress waits for it too",
         unread(inputs(true, false, true, project, ProjectScreen::progress(job), true)), ContentRoute::loading()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseRoute(c.inputs), c.expected) << c.name;
    // Only the folder differs here, the appcast path stays the same, so route equality has to take
    // the folder into account.
    StagedFeed other = feed;
    other.folder = "/releases/App/App feed update 2";
    EXPECT_NE(ContentRoute::feedUpload(project, feed), ContentRoute::feedUpload(project, other));
}

class ContentViewTest : public ::testing::Test {
protected:
    // The members are built in the order they are declared: the harness first, then the
    // coordinator that borrows its parts, then the view that takes the coordinator's context.
    // Destruction runs the other way, so keep that order when adding members.
    ContentViewTest()
        : coordinator(*h, h.dialogs, h.workspace, h.queue, *h.clock, h.scheduler, defaultSheetFactory()),
          view(coordinator.context(), defaultScreenFactory()) {
        view.resize(800, 600);
    }

    // Marks the tour as seen before the model loads; otherwise the tour could stand where these
    // tests expect the welcome or home screen.
    void load() {
        h.env().defaults->set(DefaultsKey<bool>{AppModel::welcomeTourSeenKey, false}, true);
        h.run(h->load());
        h.queue.runUntilIdle();
    }
    // Dereferences the current screen unchecked, so the view must hold a widget even before the
    // model has loaded; the blank one fills that place.
    QString shown() const { return view.currentScreen()->objectName(); }

    testing::ScreenHarness h;
    Coordinator coordinator;
    ContentView view;
};

// One model is walked through its states in sequence, and each step builds on the one before. The
// queue is run after each change because the view is expected to catch up there.
TEST_F(ContentViewTest, FollowsTheModel) {
    EXPECT_EQ(shown(), QStringLiteral("blank")) << "blank while the model loads";
    load();
    EXPECT_EQ(view.currentRoute(), ContentRoute::welcome());
    EXPECT_EQ(shown(), QStringLiteral("welcomeScreen"));

    const auto notes = h.makeProject("Notes", h.root() / "Notes.xcodeproj");
    h.run(h->saveProject(notes));
    h.queue.runUntilIdle();
    EXPECT_EQ(shown(), QStringLiteral("blank")) << "apps, but none selected";
    h->selectedProjectID = notes.id;
    h.queue.runUntilIdle();
    EXPECT_EQ(view.currentRoute(), ContentRoute::home(notes.id));
    EXPECT_EQ(shown(), QStringLiteral("homeScreen"));

    ReleaseJob job;
    job.id = Uuid::random();
    job.projectID = notes.id;
    job.version = "1.4";
    job.stage = JobStage::archiving;
    // No screen is set for the project: the job's arrival in the table is enough to move the route
    // from home to its progress.
    h->jobs.mutate([&](auto& all) { all[job.id] = job; });
    h.queue.runUntilIdle();
    EXPECT_EQ(view.currentRoute(), ContentRoute::progress(notes.id, job.id));
    EXPECT_EQ(shown(), QStringLiteral("progressScreen"));
    // Both the count and the pointer are kept, since a rebuilt screen could happen to be allocated
    // at the old one's address.
    const int built = view.screensBuilt();
    QWidget* progress = view.currentScreen();

    // A change inside the route (a new log line, the next stage) keeps the screen.
    h->jobs.mutate([&](auto& all) { all[job.id].stage = JobStage::exporting; });
    h.queue.runUntilIdle();
    EXPECT_EQ(view.screensBuilt(), built);
    EXPECT_EQ(view.currentScreen(), progress);

    // The project is pointed explicitly at the progress of a job just erased, so the fallback to
    // home is tested against a stale screen, not merely an absent one.
    h->jobs.mutate([&](auto& all) { all.erase(job.id); });
    h->screens.mutate([&](auto& all) { all[notes.id] = ProjectScreen::progress(job.id); });
    h.queue.runUntilIdle();
    EXPECT_EQ(view.currentRoute(), ContentRoute::home(notes.id)) << "the job left the table";

    const auto tally = h.makeProject("Tally", h.root() / "Tally.xcodeproj");
    h.run(h->saveProject(tally));
    h->selectedProjectID = tally.id;
    h.queue.runUntilIdle();
    EXPECT_EQ(view.currentRoute(), ContentRoute::home(tally.id)) << "another project's home is a new screen";
    // Selecting the same project again must not build anything, or whatever state the screen holds
    // would be lost.
    const int afterSwitch = view.screensBuilt();
    h->selectedProjectID = tally.id;
    h.queue.runUntilIdle();
    EXPECT_EQ(view.screensBuilt(), afterSwitch);

    // Tally is still selected, so this also shows the tour taking precedence over a selection in
    // the live view.
    h->showsWelcomeTour = true;
    h.queue.runUntilIdle();
    EXPECT_EQ(shown(), QStringLiteral("welcomeTourScreen"));
}

TEST_F(ContentViewTest, EachStagedFeedIsAScreenOfItsOwn) {
    load();
    const auto notes = h.makeProject("Notes", h.root() / "Notes.xcodeproj");
    h.run(h->saveProject(notes));
    h->selectedProjectID = notes.id;
    StagedFeed first{"/releases/Notes/feed 1", "/releases/Notes/feed 1/appcast.xml", std::nullopt, std::nullopt,
                     std::nullopt};
    StagedFeed second = first;
    second.folder = "/releases/Notes/feed 2";
    h->screens.mutate([&](auto& all) { all[notes.id] = ProjectScreen::feedUpload(first); });
    h.queue.runUntilIdle();
    EXPECT_EQ(shown(), QStringLiteral("feedUploadScreen"));
    const int built = view.screensBuilt();
    h->screens.mutate([&](auto& all) { all[notes.id] = ProjectScreen::feedUpload(second); });
    h.queue.runUntilIdle();
    // Both feeds' screens share an object name, so the build count is what tells them apart:
    // exactly one more for the second folder.
    EXPECT_EQ(view.screensBuilt(), built + 1);
}

} // namespace
} // namespace qm
