#include "Quillmark/UI/Screens/HistoryController.hpp"
#include "Quillmark/UI/Screens/PlaceholderTextView.hpp"
#include "ScreensTestSupport.hpp"

#include "Persistence/FileStore.hpp"
#include "fakes/SlowClipboardData.hpp"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

namespace qm::testing {
namespace {

class HistorySheetTest : public ::testing::Test {
protected:
    HistorySheetTest() {
        Project atlas = screenProject();
        beta = channelTrack();
        atlas.tracks = std::vector<Track>{beta};
        project = placeApp(h, atlas);
        stable = screenRelease(project, "1.2", "12");
        stable.uploadStatus = UploadStatus::verifiedLive;
        stable.gitBranch = "main";
        stable.gitCommit = "0a1b2c3";
        onBeta = screenRelease(project, "1.3b", "13", beta);
        removed = screenRelease(project, "1.1", "11");
        removed.feedStatus = FeedStatus::removed;
        for (const Release& release : {stable, onBeta, removed})
            h.store().saveRelease(release);
        ImportedFeed imported;
        imported.importedAt = screenTime();
        imported.items = {importedItem("9", "0.9")};
        imported.items[0].notes = "The first public version.";
        h.store().saveImportedFeed(imported, Bytes{}, project.id);
        h.run(h->reloadHistory(project.id));
    }

    std::unique_ptr<HistoryController> open() {
        auto sheet = std::make_unique<HistoryController>(h.context(), project.id);
        sheet->show();
        h.queue.runUntilIdle();
        return sheet;
    }

    static std::string cell(HistoryController& sheet, int row, int column) {
        const QAbstractItemModel* model = sheet.tableView()->model();
        return model->data(model->index(row, column)).toString().toStdString();
    }

    ScreenHarness h;
    Track beta;
    Project project;
    Release stable;
    Release onBeta;
    Release removed;
};

TEST_F(HistorySheetTest, ListsEveryEntryNewestFirstWithTheFirstSelected) {
    auto sheet = open();
    EXPECT_EQ(textOf(*sheet, "titleLabel"), "Atlas releases");
    ASSERT_EQ(sheet->tableView()->model()->rowCount(), 4);
    EXPECT_EQ(sheet->tableView()->model()->columnCount(), 5);
    EXPECT_EQ(cell(*sheet, 0, 0), "1.3b");
    EXPECT_EQ(cell(*sheet, 0, 2), "Beta");
    EXPECT_EQ(cell(*sheet, 0, 4), "Not uploaded");
    EXPECT_EQ(cell(*sheet, 1, 4), "Live");
    EXPECT_EQ(cell(*sheet, 2, 4), "Removed from feed");
    EXPECT_EQ(cell(*sheet, 3, 4), "Imported \u00B7 live");
    EXPECT_EQ(sheet->selectedID(), "r-" + onBeta.id.text());
    EXPECT_EQ(textOf(*sheet, "detailHeading"), "1.3b");
    EXPECT_TRUE(shows(*sheet, "uploadButton"));
    EXPECT_EQ(textOf(*sheet, "feedButton"), "Remove from Feed");
    EXPECT_EQ(textOf(*sheet, "updateFeedButton"), "Update Feed\u2026");
    EXPECT_FALSE(find<QPushButton>(*sheet, "updateFeedButton")->isEnabled());
    picture(*sheet, "history-release", sheet->size());
    auto* detail = find<QScrollArea>(*sheet, "detail");
    detail->verticalScrollBar()->setValue(detail->verticalScrollBar()->maximum());
    picture(*sheet, "history-release-facts", sheet->size());

    sheet->selectRow(2);
    EXPECT_EQ(textOf(*sheet, "feedButton"), "Restore to Feed");
    EXPECT_FALSE(shows(*sheet, "uploadButton"));
    sheet->selectRow(3);
    EXPECT_TRUE(shows(*sheet, "feedXML"));
    EXPECT_EQ(textOf(*sheet, "detailHeading"), "0.9");
    picture(*sheet, "history-imported", sheet->size());
}

TEST_F(HistorySheetTest, TheFilterNarrowsTheListAndKeepsTheSelection) {
    auto sheet = open();
    sheet->selectRow(1);                                                                // the Stable release
    QTest::mouseClick(find<QAbstractButton>(*sheet, "filterSegment1"), Qt::LeftButton); // "Stable"
    EXPECT_EQ(sheet->tableView()->model()->rowCount(), 3);
    EXPECT_EQ(sheet->selectedID(), "r-" + stable.id.text());
    QTest::mouseClick(find<QAbstractButton>(*sheet, "filterSegment2"), Qt::LeftButton); // "Beta"
    EXPECT_EQ(sheet->tableView()->model()->rowCount(), 1);
    EXPECT_EQ(sheet->selectedID(), "r-" + onBeta.id.text());
    picture(*sheet, "history-filtered", sheet->size());
}

TEST_F(HistorySheetTest, TabLeavesTheTableAndCtrlTabTheNotesBothWays) {
    auto sheet = open();
    QCoreApplication::processEvents();
    QTableView* table = sheet->tableView();
    auto* notes = find<PlaceholderTextView>(*sheet, "notesView");
    ASSERT_NE(notes, nullptr);
    table->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(sheet->focusWidget(), table);

    // Tab from the table goes on to the detail: the notes (Tab types a tab there), then the buttons under them.
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(sheet->focusWidget(), notes) << "Tab left the table for the notes";
    const QString before = notes->toPlainText();
    QTest::keyClick(notes, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(notes->toPlainText(), before) << "Ctrl+Tab typed nothing";
    EXPECT_EQ(sheet->focusWidget(), find<QPushButton>(*sheet, "saveNotesButton")) << "Ctrl+Tab left the notes";
    notes->setFocus(Qt::TabFocusReason);
    QTest::keyClick(notes, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(sheet->focusWidget(), table) << "Shift+Ctrl+Tab went back to the table";
}

TEST_F(HistorySheetTest, NotesBeingTypedSurviveEveryChangeButTheirOwn) {
    auto sheet = open();
    auto* notes = find<PlaceholderTextView>(*sheet, "notesView");
    ASSERT_NE(notes, nullptr);
    notes->setPlainText(QStringLiteral("Typed but not saved"));
    const int builds = sheet->detailBuilds();

    // Another app's history, a feed to update and an equal history again: the detail stays as typed.
    h->histories.mutate([&](auto& all) { all[Uuid::random()] = historyOf({}); });
    h->feedNeedsUpdate.mutate([&](auto& all) { all.insert(FeedKey{project.id, std::nullopt}); });
    h.run(h->reloadHistory(project.id));
    h.queue.runUntilIdle();
    EXPECT_EQ(sheet->detailBuilds(), builds);
    EXPECT_EQ(find<PlaceholderTextView>(*sheet, "notesView"), notes);
    EXPECT_EQ(notes->text(), "Typed but not saved");
    // The feed to update enables the button, with its tooltip.
    EXPECT_TRUE(find<QPushButton>(*sheet, "updateFeedButton")->isEnabled());

    // The release lock is the detail's own: the editor goes read-only and the buttons say why.
    ReleaseJob job(Uuid::random(), project.id, "2.0", "20", "", NotesFormat::plainText, std::nullopt,
                   ArchiveFormat::zip, true, time::toTimestamp(h.clock->now()));
    h->jobs.mutate([&](auto& all) { all[job.id] = job; });
    h.queue.runUntilIdle();
    EXPECT_EQ(sheet->detailBuilds(), builds + 1);
    notes = find<PlaceholderTextView>(*sheet, "notesView");
    EXPECT_TRUE(notes->isReadOnly());
    EXPECT_EQ(notes->text(), "Notes for 1.3b");
    EXPECT_EQ(textOf(*sheet, "lockMessage"), "Atlas 2.0 isn't finished. Finish or discard it first: it depends on the "
                                             "project and the feed as they are.");
    EXPECT_FALSE(find<QPushButton>(*sheet, "saveNotesButton")->isEnabled());
    EXPECT_FALSE(find<QPushButton>(*sheet, "updateFeedButton")->isEnabled());
    picture(*sheet, "history-locked", sheet->size());
}

// The history's notes editor tells of a paste whose text never arrived as the release sheet's does, under the notes.
TEST_F(HistorySheetTest, APasteWhoseTextNeverArrivesSaysSoUnderTheNotes) {
    auto sheet = open();
    auto* notes = find<PlaceholderTextView>(*sheet, "notesView");
    ASSERT_NE(notes, nullptr);
    const QString before = notes->toPlainText();
    auto* data = new fakes::SlowClipboardData;
    data->setText(QStringLiteral("Fixes the counter after midnight."));
    data->tooLate = true;
    QGuiApplication::clipboard()->setMimeData(data);
    notes->setFocus();
    QTest::keyClick(notes, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(notes->toPlainText(), before);
    auto* notice = sheet->findChild<QLabel*>("pasteNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    for (int hop = 0; hop < 3; ++hop) // the layouts it is nested in place it
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_GE(notice->mapTo(sheet.get(), QPoint(0, 0)).y(), notes->mapTo(sheet.get(), QPoint(0, notes->height())).y());
    picture(*sheet, "history-paste-not-arrived", sheet->size());
    QGuiApplication::clipboard()->clear();
}

TEST_F(HistorySheetTest, SavingNotesMarksTheFeedAndUploadGoesToTheUploadScreen) {
    auto sheet = open();
    sheet->selectRow(1);
    find<PlaceholderTextView>(*sheet, "notesView")->setPlainText(QStringLiteral("Better notes"));
    QTest::mouseClick(find<QPushButton>(*sheet, "saveNotesButton"), Qt::LeftButton);
    ASSERT_TRUE(h.runUntil([&] { return h->release(stable.id, project.id)->notes == "Better notes"; }));
    h.queue.runUntilIdle();
    EXPECT_EQ(find<PlaceholderTextView>(*sheet, "notesView")->text(), "Better notes");
    EXPECT_TRUE(find<QPushButton>(*sheet, "updateFeedButton")->isEnabled());

    // Notes Sparkle can't show are refused with the model's sentence.
    find<PlaceholderTextView>(*sheet, "notesView")->setPlainText(QStringLiteral("Bell\u0007"));
    QTest::mouseClick(find<QPushButton>(*sheet, "saveNotesButton"), Qt::LeftButton);
    ASSERT_TRUE(h.runUntil([&] { return !h.alerts.alerts.empty(); }));

    sheet->selectRow(0);
    QTest::mouseClick(find<QPushButton>(*sheet, "uploadButton"), Qt::LeftButton);
    EXPECT_EQ(h->screen(project.id), ProjectScreen::upload(onBeta.id));
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(HistorySheetTest, AnAppWithoutTracksHasNoFilterAndAnEmptyHistorySaysSo) {
    const Project plain = placeApp(h, screenProject("Plain"));
    HistoryController sheet(h.context(), plain.id);
    h.queue.runUntilIdle();
    EXPECT_FALSE(shows(sheet, "filter"));
    EXPECT_EQ(sheet.tableView()->model()->columnCount(), 4);
    EXPECT_EQ(textOf(sheet, "noReleases"), "No releases yet.");
    picture(sheet, "history-empty", sheet.size());
}

} // namespace
} // namespace qm::testing
