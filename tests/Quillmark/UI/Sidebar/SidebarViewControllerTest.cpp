/*
 * Drives the real sidebar widget against a test model and checks what its rows show, and what
 * clicks, keys, drops and menu items do to the model, the stored order and the recorded calls.
 * Changes to the model reach the sidebar through queued passes, so a test publishes a change, runs
 * the queue until idle and then looks at the rows. User input travels the other way and is checked
 * in the model straight after the event. The tests edit a local list of projects, and nothing
 * takes effect until that list is assigned to the model as a whole.
 */
#include "Quillmark/UI/Sidebar/SidebarViewController.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Sidebar/SidebarRowView.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"
#include "Quillmark/UI/Support/PaintedContrast.hpp"
#include "Quillmark/UI/Support/ScreenHarness.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ScreenHarness;

class SidebarTest : public ::testing::Test {
protected:
    // The dot reaches the harness itself (its queue, coordinator and workspace), the arrow the
    // model it holds.
    ScreenHarness h;
    std::vector<Project> apps;

    void SetUp() override {
        for (const char* name : {"Tally", "Pebble", "Inkwell"}) {
            const fs::path container = h.root() / "apps" / name / (std::string(name) + ".xcodeproj");
            // As the project is given this path, the folder has to exist before it is made.
            fs::create_directories(container);
            apps.push_back(h.makeProject(name, container));
        }
        h->projects = apps;
    }

    // Shows the sidebar before running the queue, because isVisible on a label or badge is false
    // while its window is hidden. On return the rows already reflect the model as it was set
    // before the call.
    std::unique_ptr<SidebarViewController> makeSidebar() {
        auto sidebar = std::make_unique<SidebarViewController>(h.context());
        sidebar->resize(260, 420);
        sidebar->show();
        h.queue.runUntilIdle();
        return sidebar;
    }

    // Reads the full text of the labels, since the displayed text may be cut short with an
    // ellipsis.
    static std::vector<std::string> rowNames(const SidebarViewController& sidebar) {
        std::vector<std::string> names;
        for (int row = 0; row < sidebar.list()->count(); ++row)
            names.push_back(sidebar.rowView(row)->nameLabel()->fullText().toStdString());
        return names;
    }
    std::vector<std::string> modelNames() {
        std::vector<std::string> names;
        for (const auto& p : h->projects.get())
            names.push_back(p.name);
        return names;
    }
    // Empty when no order was ever stored, which lets a test prove that a refused drop wrote
    // nothing.
    std::optional<std::vector<std::string>> storedOrder() {
        return h->env.defaults->find<std::vector<std::string>>("QMSidebarOrder");
    }
    // The point is in viewport coordinates, the ones that the mouse and drag events below are sent
    // with.
    QPoint rowCentre(const SidebarViewController& sidebar, int row) {
        return sidebar.list()->visualRect(sidebar.list()->model()->index(row, 0)).center();
    }
    // Gives the project a staged release, which reads as "Upload" unless setup or a job comes
    // first.
    void stage(const Project& project) {
        Release release;
        release.id = Uuid::random();
        release.projectID = project.id;
        release.version = "1.0";
        release.build = "1";
        release.uploadStatus = UploadStatus::staged;
        h->histories.mutate([&](auto& all) { all[project.id].releases.push_back(release); });
    }
    // Returns a copy. A caller that changes it has to put it back into the model under the same
    // id.
    ReleaseJob startJob(const Project& project, JobStage stage) {
        ReleaseJob job(Uuid::random(), project.id, "2.0", "20", "", NotesFormat::plainText, std::nullopt,
                       ArchiveFormat::zip, true, time::toTimestamp(h.clock->now()));
        job.stage = stage;
        h->jobs.mutate([&](auto& all) { all[job.id] = job; });
        return job;
    }

    /// Hovers and drops the data at a row boundary the way a drag session delivers it to the table.
    static bool dropAt(SidebarViewController& sidebar, const QMimeData& data, QPoint position) {
        // Item views take drag events through their viewport, so the events go there and not to
        // the list.
        QWidget* viewport = sidebar.list()->viewport();
        QDragEnterEvent enter(position, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        // Qt sends no moves or drops to a widget that refused the enter event, so a refusal here
        // ends the attempt.
        if (!enter.isAccepted())
            return false;
        // A move comes before the drop as in a real drag. Its own answer isn't looked at: the
        // drop's acceptance is the result.
        QDragMoveEvent move(position, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        // The events only point at the data, so the caller has to keep it alive until this
        // returns.
        QDropEvent drop(position, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        return drop.isAccepted();
    }
};

TEST_F(SidebarTest, MirrorsTheModelsAppsWithTheirStatuses) {
    // Three states in three rows: Pebble lacks setup, Inkwell has a staged release and Tally a
    // running export. Together they cover a percentage and two kinds of badge.
    apps[1].readiness = Readiness::needsSetup();
    h->projects = apps;
    stage(apps[2]);
    startJob(apps[0], JobStage::exporting);
    auto sidebar = makeSidebar();
    EXPECT_EQ(rowNames(*sidebar), (std::vector<std::string>{"Tally", "Pebble", "Inkwell"}));

    const auto* tally = sidebar->rowView(0);
    // Percentage and badge exclude each other, so one must be visible and the other hidden; row 1
    // below is the reverse case.
    EXPECT_TRUE(tally->accessoryLabel()->isVisible());
    EXPECT_EQ(tally->accessoryLabel()->text(), QStringLiteral("30%"));
    EXPECT_FALSE(tally->badge()->isVisible());
    EXPECT_EQ(tally->accessibleName(), QStringLiteral("Tally, 30%"));
    EXPECT_EQ(sidebar->rowView(1)->badgeLabel()->text(), QStringLiteral("Set up"));
    EXPECT_TRUE(sidebar->rowView(1)->badge()->isVisible());
    EXPECT_FALSE(sidebar->rowView(1)->accessoryLabel()->isVisible());
    EXPECT_EQ(sidebar->rowView(2)->badgeLabel()->text(), QStringLiteral("Upload"));
    EXPECT_EQ(sidebar->list()->accessibleName(), QStringLiteral("Apps"));
    testing::saveScreenshot(*sidebar, "sidebar-statuses");
    // Each status reads on its row and its pill, the row selected or not.
    for (const int row : {0, 2}) {
        // Row 0 carries a percentage and row 2 a badge, so both kinds of status are measured on a
        // selected and an unselected row.
        h->selectedProjectID = apps[static_cast<std::size_t>(row)].id;
        h.queue.runUntilIdle();
        for (const std::string& problem : testing::contrastProblemsInLightAndDark(*sidebar))
            ADD_FAILURE() << "row " << row << " selected: " << problem;
    }

    // A status change updates the row in place: the same row view, no reload.
    SidebarRowView* before = sidebar->rowView(2);
    // The ids stay the same, so this counts as an update. A reload would build new row views and
    // leave the pointer taken above stale.
    apps[2].pendingSetup = {PendingSetupItem::setupCheck};
    h->projects = apps;
    h.queue.runUntilIdle();
    EXPECT_EQ(sidebar->rowView(2), before);
    // The staged release is still there; the pending setup item outranks it, so "Upload" gives
    // way.
    EXPECT_EQ(before->badgeLabel()->text(), QStringLiteral("Finish setup"));

    // A new app reloads the list.
    const fs::path container = h.root() / "apps" / "Quire" / "Quire.xcodeproj";
    fs::create_directories(container);
    apps.push_back(h.makeProject("Quire", container));
    h->projects = apps;
    h.queue.runUntilIdle();
    // The new id makes it another list, and the added app comes last as it does in the model.
    EXPECT_EQ(rowNames(*sidebar), (std::vector<std::string>{"Tally", "Pebble", "Inkwell", "Quire"}));
}

TEST_F(SidebarTest, APercentageFollowsTheClockWhileAJobWaitsForApple) {
    const Timestamp submitted = time::toTimestamp(h.clock->now());
    // Sets the model's clock to the submission time, so the wait begins at zero minutes.
    h->clock = submitted;
    ReleaseJob job = startJob(apps[0], JobStage::waitingForApple);
    job.submittedAt = submitted;
    // startJob returned a copy, so the submission time counts only once the job is stored again.
    h->jobs.mutate([&](auto& all) { all[job.id] = job; });
    auto sidebar = makeSidebar();
    EXPECT_EQ(sidebar->rowView(0)->accessoryLabel()->text(), QStringLiteral("48%"));
    h->clock = submitted + std::chrono::minutes(4);
    // Nothing but the clock has changed since the first reading, so this pass can only come from
    // the sidebar observing it.
    h.queue.runUntilIdle();
    EXPECT_EQ(sidebar->rowView(0)->accessoryLabel()->text(), QStringLiteral("71%"));
}

TEST_F(SidebarTest, ALongNameGivesWayToTheStatus) {
    apps[0].name = "A Remarkably Long Application Name That Does Not Fit";
    apps[0].readiness = Readiness::needsSetup();
    h->projects = apps;
    auto sidebar = makeSidebar();
    sidebar->resize(220, 300);
    // Lets the layout settle at the narrower width before text and geometry are read.
    QApplication::processEvents();
    const auto* row = sidebar->rowView(0);
    // The name is the part that shrinks, ending in an ellipsis while the badge keeps its whole
    // text.
    EXPECT_TRUE(row->nameLabel()->text().endsWith(QChar(0x2026))) << row->nameLabel()->text().toStdString();
    EXPECT_EQ(row->badgeLabel()->text(), QStringLiteral("Set up"));
    // The badge must get at least the width it asks for, and its right edge must stay within the
    // viewport.
    EXPECT_GE(row->badge()->width(), row->badge()->sizeHint().width());
    EXPECT_LE(row->badge()->geometry().right(), sidebar->list()->viewport()->width());
    testing::saveScreenshot(*sidebar, "sidebar-long-name");
}

TEST_F(SidebarTest, EveryHostileNameSitsOnItsOneLineBesideItsStatus) {
    for (const auto& name : testing::hostileNames()) {
        // The same name goes into two rows, one with a badge and one without, because the badge
        // leaves the name less room.
        apps[0].name = name.text;
        apps[0].readiness = Readiness::needsSetup();
        apps[1].name = name.text;
        h->projects = apps;
        // A new sidebar is built for each name, so no layout is carried over from the one before.
        auto sidebar = makeSidebar();
        sidebar->resize(220, 300);
        QApplication::processEvents();
        for (const int row : {0, 1}) {
            const QLabel* label = sidebar->rowView(row)->nameLabel();
            EXPECT_FALSE(label->text().contains(QLatin1Char('\n'))) << name.label << ": one line in a 40-point row";
            // Anything under two line spacings is a single line, with room left for fonts taller
            // than their spacing.
            EXPECT_LT(label->sizeHint().height(), 2 * label->fontMetrics().lineSpacing()) << name.label;
        }
        EXPECT_EQ(sidebar->rowView(0)->badgeLabel()->text(), QStringLiteral("Set up"));
        testing::expectWholeLayout(*sidebar, "hostile-sidebar-" + name.label);
    }
}

TEST_F(SidebarTest, SelectionGoesBothWaysAndTheModelKeepsItsOwn) {
    // Set before the sidebar exists, so its first pass has to pick up the model's selection by
    // itself.
    h->selectedProjectID = apps[1].id;
    auto sidebar = makeSidebar();
    EXPECT_EQ(sidebar->list()->currentRow(), 1);

    QTest::mouseClick(sidebar->list()->viewport(), Qt::LeftButton, {}, rowCentre(*sidebar, 2));
    // Checked without running the queue: the click writes to the model directly.
    EXPECT_EQ(h->selectedProjectID.get(), apps[2].id);

    // The table losing its selection leaves the model's; the next pass selects the row again.
    sidebar->list()->clearSelection();
    EXPECT_EQ(h->selectedProjectID.get(), apps[2].id);
    h->projects = apps; // any change runs the pass
    // The changed name makes the list differ while the ids stay, so the rows are updated in place
    // and the pass has to restore the selection itself.
    apps[0].name = "Tally 2";
    h->projects = apps;
    h.queue.runUntilIdle();
    // Asks the item and not currentRow, because clearing a selection in Qt leaves the current row
    // where it was and would prove nothing.
    EXPECT_TRUE(sidebar->list()->item(2)->isSelected());

    // Arrow keys move the selection and the model follows.
    sidebar->list()->setFocus();
    // From row 2 the Up key goes to row 1, so Pebble becomes the model's selection.
    QTest::keyClick(sidebar->list(), Qt::Key_Up);
    EXPECT_EQ(h->selectedProjectID.get(), apps[1].id);
    testing::saveScreenshot(*sidebar, "sidebar-selected");
}

TEST_F(SidebarTest, DraggingTheFirstAppToTheEndStoresTheNewOrder) {
    auto sidebar = makeSidebar();
    auto data = sidebar->list()->dragData(0);
    ASSERT_NE(data, nullptr);
    // The drag carries the project's id and not its row, so it still names the same app if rows
    // move meanwhile.
    EXPECT_EQ(data->data(QStringLiteral("dev.quillmark.sidebar-app")).toStdString(), apps[0].id.text());

    // Stands in for the start of a real drag. Until dragEnded, the list holds back reloads.
    sidebar->dragBegan();
    // Two pixels short of the row's lower edge: with a height of 40 this is 18 below the centre.
    // The lower half of the last row counts as the boundary below it, row 3.
    const QPoint belowLast = rowCentre(*sidebar, 2) + QPoint(0, SidebarRowView::height / 2 - 2);
    EXPECT_EQ(sidebar->list()->dropRow(belowLast), 3);
    EXPECT_TRUE(dropAt(*sidebar, *data, belowLast));
    sidebar->dragEnded();
    // Run after the drag has ended, so pending passes have settled before rows, model and stored
    // order are compared.
    h.queue.runUntilIdle();

    const std::vector<std::string> moved{"Pebble", "Inkwell", "Tally"};
    EXPECT_EQ(rowNames(*sidebar), moved);
    EXPECT_EQ(modelNames(), moved);
    // The stored order lists ids, not names: Pebble, Inkwell, then Tally.
    EXPECT_EQ(storedOrder(), (std::vector<std::string>{apps[1].id.text(), apps[2].id.text(), apps[0].id.text()}));
}

TEST_F(SidebarTest, DropsThatWouldChangeNothingOrComeFromElsewhereAreRefused) {
    auto sidebar = makeSidebar();
    auto own = sidebar->list()->dragData(1);
    // Onto itself (the middle of its own row means above it) and just below itself.
    EXPECT_FALSE(dropAt(*sidebar, *own, rowCentre(*sidebar, 1)));
    // The lower half of row 1 means boundary 2, just below the dragged app, and that would leave
    // the order as it is.
    EXPECT_FALSE(dropAt(*sidebar, *own, rowCentre(*sidebar, 1) + QPoint(0, SidebarRowView::height / 2 - 2)));
    // Dropping onto the middle of the row above counts as above it.
    // Another application's data of the same type, and a drag of another table.
    QMimeData foreign;
    foreign.setData(QStringLiteral("dev.quillmark.sidebar-app"), QByteArray::fromStdString(apps[1].id.text()));
    // The middle of row 0 would be a real move for Pebble, and the payload equals that of an own
    // drag. The refusal therefore rests on where the drag came from.
    EXPECT_FALSE(dropAt(*sidebar, foreign, rowCentre(*sidebar, 0)));
    auto other = std::make_unique<SidebarViewController>(h.context());
    h.queue.runUntilIdle();
    auto othersDrag = other->list()->dragData(1);
    // The other sidebar shares the same model, yet its drag is still foreign to this table.
    EXPECT_FALSE(dropAt(*sidebar, *othersDrag, rowCentre(*sidebar, 0)));
    EXPECT_EQ(modelNames(), (std::vector<std::string>{"Tally", "Pebble", "Inkwell"}));
    // Refusals must leave no trace in the stored order either, not even the unchanged one.
    EXPECT_EQ(storedOrder(), std::nullopt);

    // With one app nothing can be dragged.
    h->projects = std::vector<Project>{apps[0]};
    h.queue.runUntilIdle();
    // No data means no drag can start: a single app has nowhere to go.
    EXPECT_EQ(sidebar->list()->dragData(0), nullptr);
}

TEST_F(SidebarTest, DroppingOntoTheMiddleOfARowPutsTheAppAboveIt) {
    auto sidebar = makeSidebar();
    auto data = sidebar->list()->dragData(2);
    // The upper half and middle of a row mean the boundary above it. Here that is 0, so Inkwell
    // comes first and the others move down by one.
    EXPECT_TRUE(dropAt(*sidebar, *data, rowCentre(*sidebar, 0)));
    // The model has the new order as soon as the drop returns, with no pass in between.
    EXPECT_EQ(modelNames(), (std::vector<std::string>{"Inkwell", "Tally", "Pebble"}));
}

TEST_F(SidebarTest, TheListWaitsForTheEndOfADragBeforeShowingAChangedList) {
    auto sidebar = makeSidebar();
    sidebar->dragBegan();
    std::vector<Project> fewer{apps[0], apps[2]};
    h->projects = fewer;
    h.queue.runUntilIdle();
    // The pass has run and Pebble is gone from the model, but the dragged table keeps its three
    // rows.
    EXPECT_EQ(sidebar->list()->count(), 3);
    EXPECT_TRUE(sidebar->mirror().reloadAfterDrag());
    sidebar->dragEnded();
    // The held reload happens within dragEnded itself; the queue isn't run again before this
    // check.
    EXPECT_EQ(rowNames(*sidebar), (std::vector<std::string>{"Tally", "Inkwell"}));

    // A drag during which nothing changed reloads nothing: the same row views stay.
    SidebarRowView* first = sidebar->rowView(0);
    sidebar->dragBegan();
    sidebar->dragEnded();
    EXPECT_EQ(sidebar->rowView(0), first);
}

TEST_F(SidebarTest, ContextMenuActsOnTheClickedAppWithoutSelectingIt) {
    h->selectedProjectID = apps[0].id;
    auto sidebar = makeSidebar();
    QMenu menu;
    // With three apps, row 3 is one past the last. The menu stays empty and is reused for row 2
    // below.
    sidebar->buildContextMenu(menu, 3);
    EXPECT_TRUE(menu.isEmpty()) << "no menu below the last row";
    sidebar->buildContextMenu(menu, 2);
    std::vector<QAction*> items;
    for (QAction* action : menu.actions())
        if (!action->isSeparator())
            items.push_back(action);
    // The six menu entries less two separators. Fatal, because the items are used by index from
    // here on.
    ASSERT_EQ(items.size(), 4U);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Rename\u2026"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Show in Finder"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("Open in Xcode"));
    EXPECT_EQ(items[3]->text(), QStringLiteral("App Settings\u2026"));
    for (QAction* action : items)
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();

    // Right-clicking a row leaves the selection alone.
    QTest::mouseClick(sidebar->list()->viewport(), Qt::RightButton, {}, rowCentre(*sidebar, 2));
    EXPECT_EQ(h->selectedProjectID.get(), apps[0].id);
    EXPECT_EQ(sidebar->list()->currentRow(), 0);

    // The items act on the clicked app even when the list changes while the menu is open.
    h->projects = std::vector<Project>{apps[2], apps[0], apps[1]};
    // Inkwell now sits at row 0 and Pebble at row 2, so an item that had remembered its row would
    // act on Pebble.
    h.queue.runUntilIdle();
    items[0]->trigger();
    items[1]->trigger();
    items[2]->trigger();
    items[3]->trigger();
    const auto& calls = h.coordinator.calls;
    // Four items were triggered but three calls arrive: Show in Finder goes to the workspace and
    // is checked there.
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[0].name, "rename");
    EXPECT_EQ(calls[0].projectID, apps[2].id);
    EXPECT_EQ(calls[1].name, "openInXcode");
    EXPECT_EQ(calls[1].path, fs::path(apps[2].containerPath));
    // The project is opened as a whole, so no line is passed along.
    EXPECT_EQ(calls[1].line, std::nullopt);
    EXPECT_EQ(calls[2].name, "showAppSettings");
    EXPECT_EQ(calls[2].tab, AppSettingsTab::updates);
    EXPECT_EQ(h.workspace.revealed, (std::vector<fs::path>{apps[2].containerPath}));

    // An app that has gone does nothing.
    h->projects = std::vector<Project>{apps[0], apps[1]};
    h.queue.runUntilIdle();
    items[1]->trigger();
    // Still the one reveal from before: the item looks for its app among the current projects and
    // finds none.
    EXPECT_EQ(h.workspace.revealed.size(), 1U);
}

TEST_F(SidebarTest, RenameIsDisabledWithTheReasonWhileAReleaseRuns) {
    // The running job is what locks the app's settings; it has to be in the model before the menu
    // is built.
    startJob(apps[1], JobStage::archiving);
    auto sidebar = makeSidebar();
    QMenu menu;
    sidebar->buildContextMenu(menu, 1);
    // Rename is the first entry, which is why the loop below skips one and expects the rest to be
    // enabled.
    const QAction* rename = menu.actions().front();
    EXPECT_FALSE(rename->isEnabled());
    EXPECT_TRUE(rename->toolTip().contains(QStringLiteral("is being released"))) << rename->toolTip().toStdString();
    for (QAction* action : menu.actions().mid(1)) {
        if (!action->isSeparator()) {
            EXPECT_TRUE(action->isEnabled());
        }
    }
}

TEST_F(SidebarTest, AddAppAsksTheCoordinator) {
    auto sidebar = makeSidebar();
    // Looked up by object name, so renaming the button in the sidebar breaks this test.
    QPushButton* button = sidebar->findChild<QPushButton*>(QStringLiteral("addAppButton"));
    ASSERT_NE(button, nullptr);
    // The button holds no shortcut of its own; its tool tip just tells the key.
    EXPECT_TRUE(button->shortcut().isEmpty());
    EXPECT_EQ(button->toolTip(), kit::plainToolTip(QStringLiteral("Connect another Xcode project (Ctrl+O)")))
        << "the desktop's key";
    QTest::mouseClick(button, Qt::LeftButton);
    // Exactly one call: a click must not ask twice. Fatal, since the next line reads the first
    // entry.
    ASSERT_EQ(h.coordinator.calls.size(), 1U);
    EXPECT_EQ(h.coordinator.calls[0].name, "addApp");
}

} // namespace
} // namespace qm
