/*
 * Checks the upload screen against states written straight into the model, so no file is sent to a
 * host. An app without R2 settings gets steps to follow by hand; one with them gets a panel that
 * follows its upload. The helpers store an upload or check state under a release's id and run the
 * queue, after which the tests look for the widgets by object name. Going the other way, a click
 * is judged by what the harness recorded, such as copied text, revealed paths and coordinator
 * calls, or by what changed in the model.
 */
#include "Quillmark/UI/Screens/UploadViewController.hpp"
#include "ScreensTestSupport.hpp"

#include "Platform/Files/Files.hpp"
#include "Quillmark/UI/Kit/ProblemCardView.hpp"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace qm::testing {
namespace {

using FileStatus = HostUploadState::FileStatus;

// Holds the harness alone; each test places its own app, with or without a host, and builds its
// screen after that.
class UploadScreenTest : public ::testing::Test {
protected:
    // The fixtures' app with R2 settings added. It isn't in the model until placeApp saves it, and
    // one test takes just the settings from it.
    Project hosted() {
        Project project = screenProject();
        project.r2 = R2UploadSettings{"0123456789abcdef0123456789abcdef", "atlas-files", "KEY", false};
        return project;
    }

    // Sets the upload state of one release, or removes the entry when there is none. The queue has
    // run by the time this returns, so an open screen has heard of the change.
    void setUpload(const Uuid& key, std::optional<HostUploadState> state) {
        h->hostUploads.mutate([&](auto& all) {
            if (state)
                all[key] = *state;
            else
                all.erase(key);
        });
        h.queue.runUntilIdle();
    }

    // Replaces the check state for the key and leaves other keys alone. An idle check is stored as
    // an entry too, not removed.
    void setCheck(const Uuid& key, UploadCheckState state) {
        h->uploadChecks.mutate([&](auto& all) { all[key] = state; });
        h.queue.runUntilIdle();
    }

    // The title and main action are the caller's and the rest is the same in each problem, so
    // tests tell cards apart by title.
    static Problem problem(std::string title, Problem::Action main) {
        Problem p;
        p.kind = Problem::Kind::uploadFailed;
        p.title = std::move(title);
        p.message = "The connection to the bucket was lost.";
        p.mainAction = main;
        p.secondaryAction = Problem::Action::showDetails;
        p.details = "curl: (56) Recv failure";
        return p;
    }

    ScreenHarness h;
};

// The order is the version's archive, the "latest" archive, then the feed, which comes after the
// archives it points to. The copied links keep that order.
TEST_F(UploadScreenTest, ByHandThePageListsTheFilesInUploadOrder) {
    const Project project = placeApp(h, screenProject());
    Release release = screenRelease(project, "1.1", "11");
    // placeApp has stored an empty history, so this puts the release in before the screen looks
    // for it by id.
    h->histories.mutate([&](auto& all) { all[project.id] = historyOf({release}); });
    UploadViewController screen(h.context(), project.id, UploadViewController::Content::release(release.id));
    h.queue.runUntilIdle();
    EXPECT_EQ(textOf(screen, "pageTitle"), "Put Atlas 1.1 on your host");
    EXPECT_EQ(textOf(screen, "folderPrefix"), "Your upload folder: ");
    EXPECT_EQ(findAll(screen, "fileCard").size(), 3u);
    EXPECT_TRUE(find(screen, "stepCard3") != nullptr);
    EXPECT_EQ(textOf(screen, "checkButton"), "I've Uploaded Them. Check.");
    // Without R2 settings there is nothing to upload with, so the button isn't there at all,
    // rather than disabled.
    EXPECT_EQ(find(screen, "uploadButton"), nullptr);
    picture(screen, "upload-by-hand", QSize(760, 900));

    QTest::mouseClick(find<QPushButton>(screen, "copyLinksButton"), Qt::LeftButton);
    // One click makes one clipboard entry: three links with line breaks between them and none at
    // the end.
    ASSERT_EQ(h.workspace.clipboard.size(), 1u);
    EXPECT_EQ(h.workspace.clipboard[0], "https://example.com/atlas/Atlas-1.1.zip\n"
                                        "https://example.com/atlas/Atlas-latest.zip\n"
                                        "https://example.com/atlas/appcast.xml");
}

TEST_F(UploadScreenTest, AHostSetUpWhileTheScreenShowsTurnsTheStepsIntoItsUpload) {
    const Project project = placeApp(h, screenProject());
    const Release release = screenRelease(project, "1.1", "11");
    h->histories.mutate([&](auto& all) { all[project.id] = historyOf({release}); });
    UploadViewController screen(h.context(), project.id, UploadViewController::Content::release(release.id));
    screen.resize(760, 900);
    // isVisible() is true just for widgets in a shown window, so this test shows the screen, while
    // others look at one that may not be on show.
    screen.show();
    h.queue.runUntilIdle();
    QCoreApplication::processEvents();
    auto* checkButton = find(screen, "checkButton");
    ASSERT_NE(checkButton, nullptr);
    EXPECT_TRUE(checkButton->isVisible());
    // The failed check is in place before the host changes, so the loop can see whether its card
    // survives a rebuilt page.
    setCheck(release.id, UploadCheckState::failed(problem("Quillmark couldn't reach example.com",
                                                          Problem::Action::checkAgain)));
    ASSERT_EQ(findAll(screen, "fileCard").size(), 3u);

    // Cloudflare saved in App Settings, then taken away again: each time the page is the host's own, and the check
    // keeps what it found.
    for (const bool withHost : {true, false}) {
        SCOPED_TRACE(withHost);
        // Starts from the original app in both rounds, so the R2 settings are the one thing that
        // changes.
        Project changed = project;
        changed.r2 = withHost ? hosted().r2 : std::nullopt;
        h->projects.mutate([&](auto& all) { all.front() = changed; });
        h.queue.runUntilIdle();
        // New widgets are shown and replaced ones deleted by posted events. Both are delivered
        // before counting; otherwise parts of the old page could be counted with the new one.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Counts visible widgets, because findAll also returns hidden ones that still have a
        // parent.
        const auto shown = [&](const char* name) {
            const auto all = findAll(screen, name);
            return std::count_if(all.begin(), all.end(), [](QWidget* w) { return w->isVisible(); });
        };
        EXPECT_EQ(shown("fileCard"), withHost ? 0 : 3);
        EXPECT_EQ(shown("uploadButton"), withHost ? 1 : 0);
        EXPECT_EQ(shown("fileRow"), withHost ? 3 : 0);
        // Looked up afresh in each round, as the page change may have replaced the card.
        auto* check = find(screen, "checkProblem");
        ASSERT_NE(check, nullptr);
        EXPECT_TRUE(check->isVisible());
        // Two titles would mean the new page was added beside the old one rather than put in its
        // place.
        EXPECT_EQ(findAll(screen, "pageTitle").size(), 1u);
    }
}

TEST_F(UploadScreenTest, TheHostPanelFollowsTheUploadAndNeverOffersASecondStart) {
    const Project project = placeApp(h, hosted());
    const Release release = screenRelease(project, "1.1", "11");
    h->histories.mutate([&](auto& all) { all[project.id] = historyOf({release}); });
    UploadViewController screen(h.context(), project.id, UploadViewController::Content::release(release.id));
    h.queue.runUntilIdle();
    // The first render, with no upload yet, offers the upload.
    EXPECT_EQ(textOf(screen, "uploadButton"), "Upload to Cloudflare");
    EXPECT_EQ(findAll(screen, "fileRow").size(), 3u);
    picture(screen, "upload-host-ready", QSize(760, 760));

    const std::vector<std::string> names{"Atlas-1.1.zip", "Atlas-latest.zip", "appcast.xml"};
    // One state of the upload and the check, with the row texts expected from top to bottom.
    struct Case {
        std::string picture;
        HostUploadState state;
        std::vector<std::string> statuses;
        const char* foot; ///< the widget under the rows, or none
        UploadCheckState check = UploadCheckState::idle();
    };
    // The base for the two states after it: one file done, one at 13%, one not begun. A change
    // here changes `failed` and `finished` as well.
    HostUploadState uploading = HostUploadState::starting(names);
    uploading.status["Atlas-1.1.zip"] = FileStatus::uploaded();
    uploading.status["Atlas-latest.zip"] = FileStatus::uploading(13);
    // When the upload fails, the file that was at 13% reads "Didn't arrive", while the feed, which
    // hadn't begun, has an empty status instead of "Waiting".
    HostUploadState failed = uploading;
    failed.problem = problem("The upload to Cloudflare didn't finish", Problem::Action::tryAgain);
    // Copied from `uploading` and not from `failed`, so it carries no problem.
    HostUploadState finished = uploading;
    finished.status["Atlas-latest.zip"] = FileStatus::alreadyThere();
    finished.status["appcast.xml"] = FileStatus::uploaded();
    finished.finished = true;
    const std::vector<Case> cases{
        {"queued", HostUploadState::queuedBehindAnother(names), {"Waiting", "Waiting", "Waiting"}, "queuedText"},
        {"uploading", uploading, {"Uploaded", "13%", "Waiting"}, nullptr},
        {"upload-problem", failed, {"Uploaded", "Didn't arrive", ""}, "uploadProblem"},
        {"uploaded", finished, {"Uploaded", "Already there", "Uploaded"}, "uploadedText", UploadCheckState::checking()},
        // The check over, the line that named it goes: beside "is live" it would say the check still runs.
        {"uploaded-live", finished, {"Uploaded", "Already there", "Uploaded"}, nullptr, UploadCheckState::live()},
        {"uploaded-check-problem",
         finished,
         {"Uploaded", "Already there", "Uploaded"},
         nullptr,
         UploadCheckState::failed(problem("appcast.xml isn't on your host", Problem::Action::checkAgain))},
    };
    // The cases run in order on the same screen, so each also tests the change from the state
    // before it, including that the earlier foot goes away.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        // The check is set first, so when the upload state arrives the screen has both parts of
        // the case.
        setCheck(release.id, c.check);
        setUpload(release.id, c.state);
        std::vector<std::string> statuses;
        for (QLabel* label : findAll<QLabel>(screen, "fileStatus"))
            statuses.push_back(label->text().toStdString());
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(find(screen, "uploadButton"), nullptr);
        // Exactly the named foot may be there, and none of the three when the case has a null. The
        // null is tested first because a string_view can't be made from one; the string_view
        // compares the characters, not the pointers.
        for (const char* foot : {"queuedText", "uploadProblem", "uploadedText"})
            EXPECT_EQ(find(screen, foot) != nullptr, c.foot != nullptr && std::string_view(c.foot) == foot) << foot;
        picture(screen, "upload-" + c.picture, QSize(760, 760));
    }
}

TEST_F(UploadScreenTest, PanelsAreRebuiltOnlyForTheirOwnState) {
    const Project project = placeApp(h, hosted());
    const Release release = screenRelease(project, "1.1", "11");
    h->histories.mutate([&](auto& all) { all[project.id] = historyOf({release}); });
    UploadViewController screen(h.context(), project.id, UploadViewController::Content::release(release.id));
    h.queue.runUntilIdle();
    // The counts after the first render are the baseline, so the test doesn't depend on how many
    // builds opening the screen takes.
    const int checks = screen.checkBuilds();
    const int hosts = screen.hostBuilds();

    // Another release's upload and an equal state again rebuild nothing.
    setUpload(Uuid::random(), HostUploadState::starting({"Other.zip"}));
    setCheck(Uuid::random(), UploadCheckState::checking());
    // Changes nothing, but still goes through the model's mutate, so the screen must cope with a
    // change that brings an equal state.
    h->hostUploads.mutate([](auto&) {});
    h.queue.runUntilIdle();
    EXPECT_EQ(screen.checkBuilds(), checks);
    EXPECT_EQ(screen.hostBuilds(), hosts);

    // Progress rebuilds the host panel only.
    HostUploadState state = HostUploadState::starting({"Atlas-1.1.zip", "Atlas-latest.zip", "appcast.xml"});
    state.status["Atlas-1.1.zip"] = FileStatus::uploading(40);
    setUpload(release.id, state);
    // Exactly one more: a progress step builds the host panel once, and the check panel, which may
    // hold a card the user is reading, stays.
    EXPECT_EQ(screen.hostBuilds(), hosts + 1);
    EXPECT_EQ(screen.checkBuilds(), checks);
}

// One screen goes through checking, failed and live, and the panel has to drop what belonged to
// the state before.
TEST_F(UploadScreenTest, TheCheckPanelGoesFromTheButtonToLiveAndDoneGoesHome) {
    const Project project = placeApp(h, screenProject());
    const Release release = screenRelease(project, "1.1", "11");
    h->histories.mutate([&](auto& all) { all[project.id] = historyOf({release}); });
    UploadViewController screen(h.context(), project.id, UploadViewController::Content::release(release.id));
    h.queue.runUntilIdle();

    setCheck(release.id, UploadCheckState::checking());
    EXPECT_EQ(textOf(screen, "checkingText"), "Checking your host. This only reads, it changes nothing.");
    EXPECT_TRUE(shows(screen, "laterButton"));
    picture(screen, "upload-checking", QSize(760, 900));

    setCheck(release.id,
             UploadCheckState::failed(problem("appcast.xml isn't on your host", Problem::Action::checkAgain)));
    // This pointer is good until the next state change, which replaces the card.
    auto* card = find<kit::ProblemCardView>(screen, "checkProblem");
    ASSERT_NE(card, nullptr);
    picture(screen, "upload-check-problem", QSize(760, 900));
    // "Check Again" checks again here; the other buttons go to the coordinator.
    card->onAction(Problem::Action::locateProject);
    // The action was handed to the card directly, though its own main button is "Check Again". It
    // reaches the coordinator once, and without a job, as the screen is about a release.
    ASSERT_EQ(h.coordinator.calls.size(), 1u);
    EXPECT_EQ(h.coordinator.calls[0].action, Problem::Action::locateProject);
    EXPECT_FALSE(h.coordinator.calls[0].job);

    setCheck(release.id, UploadCheckState::live());
    EXPECT_EQ(textOf(screen, "liveTitle"), "Atlas 1.1 is live");
    // With the release live there is nothing left to put off, so "later" goes and Done takes its
    // place.
    EXPECT_FALSE(shows(screen, "laterButton"));
    picture(screen, "upload-live", QSize(760, 900));
    QTest::mouseClick(find<QPushButton>(screen, "doneButton"), Qt::LeftButton);
    // Done removes the finished check from the model as well as leaving the screen, so the result
    // isn't kept for the next visit.
    EXPECT_FALSE(h->uploadChecks.get().contains(release.id));
    EXPECT_EQ(h->screen(project.id), ProjectScreen::home());
}

TEST_F(UploadScreenTest, ReturnPressesDoneWhereverTheFocusIsInTheWindow) {
    const Project project = placeApp(h, screenProject());
    const Release release = screenRelease(project, "1.1", "11");
    h->histories.mutate([&](auto& all) { all[project.id] = historyOf({release}); });
    // The main window's shape: a list beside the screen, holding the focus as the sidebar does after a release.
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* sidebar = new QListWidget;
    sidebar->addItem(QStringLiteral("Atlas"));
    row->addWidget(sidebar);
    // Has no owner at first; adding it to the window's layout makes it a child of the window,
    // which deletes it at the end of the test.
    auto* screen =
        new UploadViewController(h.context(), project.id, UploadViewController::Content::release(release.id));
    row->addWidget(screen, 1);
    window.resize(1000, 800);
    window.show();
    window.activateWindow();
    // A widget has the focus just while its window is active, so without this wait the hasFocus()
    // check below could fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    setCheck(release.id, UploadCheckState::live());
    // Set after the live card has been built, so the list has the focus at the key press even if
    // building the card moved it.
    sidebar->setFocus();
    ASSERT_TRUE(sidebar->hasFocus());

    QCoreApplication::processEvents(); // the live card's widgets are shown
    // The key goes to the list, not to the upload screen, so Done has to answer for the whole
    // window.
    QTest::keyClick(sidebar, Qt::Key_Return);
    EXPECT_FALSE(h->uploadChecks.get().contains(release.id)) << "Return pressed Done";
    EXPECT_EQ(h->screen(project.id), ProjectScreen::home());
}

TEST_F(UploadScreenTest, UploadLaterKeepsTheStatesAndShowInFinderSelectsTheFiles) {
    const Project project = placeApp(h, screenProject());
    Release release = screenRelease(project, "1.1", "11");
    // Real files on disk, since the button looks for them. Two of the release's three are written,
    // the "latest" archive is not.
    const auto folder = h.root() / "staged" / "Atlas 1.1 (11)";
    std::filesystem::create_directories(folder);
    files::writeAtomically(folder / "Atlas-1.1.zip", "zip");
    files::writeAtomically(folder / "appcast.xml", "<rss/>");
    release.stagedFolder = folder.string();
    h->histories.mutate([&](auto& all) { all[project.id] = historyOf({release}); });
    // Set before the screen exists, so the screen opens on a check that is already running.
    setCheck(release.id, UploadCheckState::checking());
    UploadViewController screen(h.context(), project.id, UploadViewController::Content::release(release.id));
    h.queue.runUntilIdle();

    QTest::mouseClick(find<QPushButton>(screen, "showInFinderButton"), Qt::LeftButton);
    ASSERT_EQ(h.workspace.revealed.size(), 1u);
    // One click gives one reveal, and with both files there it names the archive.
    EXPECT_EQ(h.workspace.revealed[0], folder / "Atlas-1.1.zip");
    // The files go while the screen is open. The next click finds neither and shows the folder
    // itself, so the button looks at the disk when it is clicked, not when the screen is built.
    std::filesystem::remove(folder / "Atlas-1.1.zip");
    std::filesystem::remove(folder / "appcast.xml");
    QTest::mouseClick(find<QPushButton>(screen, "showInFinderButton"), Qt::LeftButton);
    EXPECT_EQ(h.workspace.revealed.back(), folder);

    QTest::mouseClick(find<QPushButton>(screen, "laterButton"), Qt::LeftButton);
    EXPECT_EQ(h->screen(project.id), ProjectScreen::home());
    // Unlike Done, "later" leaves the check in the model, still checking.
    EXPECT_EQ(h->uploadChecks.get().at(release.id), UploadCheckState::checking());
}

TEST_F(UploadScreenTest, AStagedFeedGoesUpAloneUnderItsNewestRelease) {
    const Project project = placeApp(h, hosted());
    const Release release = screenRelease(project, "1.1", "11");
    h->histories.mutate([&](auto& all) { all[project.id] = historyOf({release}); });
    // Just the paths of a staged feed; neither the folder nor the feed file is created. The
    // release's id ties the feed to its release, and the upload state below is stored under that
    // same id.
    const StagedFeed feed{(h.root() / "update").string(), (h.root() / "update" / "appcast.xml").string(), release.id,
                          std::nullopt, std::nullopt};
    UploadViewController screen(h.context(), project.id, UploadViewController::Content::stagedFeed(feed));
    h.queue.runUntilIdle();
    EXPECT_EQ(textOf(screen, "pageTitle"), "Put Atlas's updated feed on your host");
    // One row, for the feed alone without the archives, and the check button says "It" instead of
    // "Them".
    EXPECT_EQ(findAll(screen, "fileRow").size(), 1u);
    EXPECT_EQ(textOf(screen, "checkButton"), "I've Uploaded It. Check.");
    picture(screen, "upload-staged-feed", QSize(760, 700));

    HostUploadState failed = HostUploadState::starting({"appcast.xml"});
    failed.problem = problem("The upload to Cloudflare didn't finish", Problem::Action::tryAgain);
    setUpload(release.id, failed);
    QTest::mouseClick(find<kit::ProblemCardView>(screen, "uploadProblem")->mainButton(), Qt::LeftButton);
    // The coordinator stays out of it, unlike with "locate project" on the check's card.
    EXPECT_TRUE(h.coordinator.calls.empty()); // "Try Again" uploads again here
    // The feed file was never staged, so the model refuses it at once with its own card.
    ASSERT_TRUE(h.runUntil([&] {
        // Waits for a state that is new and settled. The comparison with `failed` rules out the
        // state set above, which isn't running either and would end the wait before the retry had
        // done anything.
        const auto now = h->hostUploads.get().at(release.id);
        return now != failed && !now.isRunning() && !now.queued;
    }));
    h.queue.runUntilIdle();
    // A different title shows that the card now holds the model's own refusal, not the problem the
    // test put in.
    EXPECT_NE(find<kit::ProblemCardView>(screen, "uploadProblem")->problem().title,
              "The upload to Cloudflare didn't finish");
}

} // namespace
} // namespace qm::testing
