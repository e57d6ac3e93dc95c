/*
 * Drives the release sheet through its own widgets with simulated clicks and keys, then reads back
 * labels, button states and the model. The fixture puts one app in a harness, and the sheets a
 * test opens share that harness, so notes kept from one sheet can turn up in the next. Widgets are
 * looked up by object name, and a missing one comes back as null. Work the sheet hands to the
 * model waits in the harness's queue, so a check that depends on it comes after the queue has run
 * or after a wait for the start to finish.
 */
#include "Quillmark/UI/Screens/PlaceholderTextView.hpp"
#include "Quillmark/UI/Screens/ReleaseNotesTextView.hpp"
#include "Quillmark/UI/Screens/ReleaseSheetController.hpp"
#include "Quillmark/UI/Screens/UpdateWindowPreview.hpp"
#include "ScreensTestSupport.hpp"
#include "fakes/SlowClipboardData.hpp"
#include "fakes/VisualOrder.hpp"

#include "Quillmark/UI/Kit/Labels.hpp"

#include <QAbstractButton>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QPushButton>
#include <QTest>

namespace qm::testing {
namespace {

// Sheets are locals of the tests and use the harness, a member of the fixture, so they are
// destroyed before it.
class ReleaseSheetTest : public ::testing::Test {
protected:
    // The live release 1.4.2, build 40, is what the expected texts below are counted from: 1.4.3
    // for a bug fix, 1.5.0 for new features, and 41 for the automatic build.
    ReleaseSheetTest() {
        Project atlas = screenProject();
        atlas.sparkleVersion = "2.9.1";
        // Kept as a member as well as in the app, so a test can compare the sheet's track with its
        // id.
        beta = channelTrack();
        atlas.tracks = std::vector<Track>{beta};
        Release live = screenRelease(atlas, "1.4.2", "40");
        live.uploadStatus = UploadStatus::verifiedLive;
        // placeApp fills in the container paths on its own copy, so the returned project is the
        // one kept, not `atlas`.
        project = placeApp(h, atlas, historyOf({live}));
    }

    // Without arguments this is a fresh sheet, which takes up kept notes; a given version or notes
    // prefill it instead. The app must still be in the model: make returns null for an unknown
    // one, and the result is used at once. The caller owns the sheet, so a test that sets
    // WA_DeleteOnClose has to release it from the unique_ptr first.
    std::unique_ptr<ReleaseSheetController> open(std::optional<std::string> version = std::nullopt,
                                                 std::optional<std::string> notes = std::nullopt) {
        // The `true` in the git state is what the branch line reports as uncommitted changes.
        auto sheet = ReleaseSheetController::make(h.context(), project.id, std::move(version), std::move(notes),
                                                  std::nullopt, GitState{"main", "0a1b2c3", true});
        sheet->show();
        h.queue.runUntilIdle();
        return sheet;
    }

    // Selects what the field holds, so the typed keys replace it rather than add to it. An empty
    // text sends no key at all: the old text then stays, selected, until the caller presses a key
    // that deletes it. The field must exist, as the pointer isn't checked.
    static void type(QWidget& sheet, const char* field, const QString& text) {
        auto* edit = find<QLineEdit>(sheet, field);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // Empties the model's list without running the queue, so an open sheet stays up while its app
    // is gone. The fixture's `project` keeps the id, so a test can still ask for the app.
    void forgetProject() {
        h->projects.mutate([&](std::vector<Project>& all) { all.clear(); });
    }

    ScreenHarness h;
    Track beta;
    Project project;
};

TEST_F(ReleaseSheetTest, OpensOnTheNextVersionWithEverythingTheUserNeeds) {
    auto sheet = open();
    EXPECT_EQ(textOf(*sheet, "titleLabel"), "Build & Release Atlas 1.4.3");
    EXPECT_EQ(textOf(*sheet, "branchLine"), "From the main branch \u00B7 with uncommitted changes");
    EXPECT_EQ(find<PlaceholderTextView>(*sheet, "notesView")->placeholder().toStdString(),
              "People see this when Atlas offers them the update. Markdown works here.");
    // Build 41 is one above the feed's 40; no build has been entered.
    EXPECT_EQ(textOf(*sheet, "summaryRest"), " \u00B7 build 41 \u00B7 ZIP");
    EXPECT_EQ(textOf(*sheet, "audience"), "Release configuration \u00B7 everyone using Atlas");
    EXPECT_FALSE(shows(*sheet, "options"));
    EXPECT_FALSE(shows(*sheet, "errorLabel"));
    // Qt reads a single & in a button's text as a shortcut mark, so a visible one is written
    // twice; the title label above has just one.
    EXPECT_EQ(find<QPushButton>(*sheet, "releaseButton")->text(), "Build && Release");
    EXPECT_TRUE(find<QPushButton>(*sheet, "releaseButton")->isEnabled());
    EXPECT_EQ(find<QPushButton>(*sheet, "releaseButton")->toolTip(),
              kit::plainToolTip(QStringLiteral("Build & Release (Ctrl+Return)")));
    // The size hint is asked for again at each picture, because opening the options changes how
    // much room the sheet wants.
    picture(*sheet, "release-sheet", sheet->sizeHint());

    QTest::mouseClick(find<QPushButton>(*sheet, "changeButton"), Qt::LeftButton);
    EXPECT_TRUE(shows(*sheet, "options"));
    EXPECT_EQ(textOf(*sheet, "changeButton"), "Done");
    EXPECT_EQ(find<QPushButton>(*sheet, "pill0")->property("selected"), true);
    EXPECT_EQ(textOf(*sheet, "pill1"), "New features  1.5.0");
    EXPECT_FALSE(shows(*sheet, "customField"));
    // The automatic build is the field's placeholder, not its text: an empty field stands for
    // "automatic".
    EXPECT_EQ(find<QLineEdit>(*sheet, "buildField")->placeholderText(), "41 (automatic)");
    picture(*sheet, "release-sheet-options", sheet->sizeHint());
}

// The steps build on one another in a single sheet: the custom version typed last is still there
// when the build is checked, so it has to be a valid one by then.
TEST_F(ReleaseSheetTest, WhatIsTypedIsCheckedAsItIsTyped) {
    auto sheet = open();
    QTest::mouseClick(find<QPushButton>(*sheet, "changeButton"), Qt::LeftButton);
    auto* release = find<QPushButton>(*sheet, "releaseButton");

    // "Other…" with letters in the version.
    QTest::mouseClick(find<QPushButton>(*sheet, "pill3"), Qt::LeftButton);
    // Stops the test here if the field is missing, since type() would go on to use a null pointer.
    ASSERT_TRUE(shows(*sheet, "customField"));
    type(*sheet, "customField", QStringLiteral("1.2b"));
    // The sheet hands out the version as typed, even one it refuses to release.
    EXPECT_EQ(sheet->version(), "1.2b");
    EXPECT_EQ(textOf(*sheet, "errorLabel"), "Version 1.2b has more than numbers. Use numbers and dots only, like "
                                            "1.2.3; the build tells releases apart.");
    EXPECT_FALSE(release->isEnabled());
    picture(*sheet, "release-sheet-problem", sheet->sizeHint());

    // A version already in the feed warns but lets the release go.
    type(*sheet, "customField", QStringLiteral("1.4.2"));
    // 1.4.2 is the release the fixture made live. Just part of the line is compared, and the
    // button stays enabled: this is a warning, not an error.
    EXPECT_NE(textOf(*sheet, "errorLabel").find("is already in the feed"), std::string::npos);
    EXPECT_TRUE(release->isEnabled());

    // A build below the feed's, then the automatic one again.
    type(*sheet, "customField", QStringLiteral("1.5"));
    // 1.5 is new to the feed, so the line that appears is about the build alone: 12 is below 40.
    type(*sheet, "buildField", QStringLiteral("12"));
    EXPECT_EQ(textOf(*sheet, "errorLabel"), "Build 12 isn't higher than build 40, already in the feed.");
    EXPECT_FALSE(release->isEnabled());
    // Typing nothing leaves "12" selected; the Backspace on the next line is what deletes it. With
    // the field empty the error goes and the summary is back at 40 + 1 = 41.
    type(*sheet, "buildField", QString());
    QTest::keyClick(find<QLineEdit>(*sheet, "buildField"), Qt::Key_Backspace);
    EXPECT_FALSE(shows(*sheet, "errorLabel"));
    EXPECT_EQ(textOf(*sheet, "summaryRest"), " \u00B7 build 41 \u00B7 ZIP");

    // Notes over the limit: a red counter and no release.
    find<PlaceholderTextView>(*sheet, "notesView")->setPlainText(QString(4001, QLatin1Char('x')));
    // One character over the limit of 4000 is enough to disable the button.
    EXPECT_EQ(textOf(*sheet, "counter"), "4001 / 4000");
    EXPECT_FALSE(release->isEnabled());
}

TEST_F(ReleaseSheetTest, ATrackChangesWhoGetsItAndThePills) {
    auto sheet = open();
    QTest::mouseClick(find<QAbstractButton>(*sheet, "trackSegment1"), Qt::LeftButton);
    // Segment 0 stands for everyone and gives no track id; segment 1 is the app's one track.
    EXPECT_EQ(sheet->trackID(), beta.id);
    EXPECT_EQ(
        textOf(*sheet, "audience"),
        "Beta configuration \u00B7 testers who turned on beta updates (channel \u201Cbeta\u201D in Atlas's feed)");
    EXPECT_EQ(find<QPushButton>(*sheet, "releaseButton")->text(), "Build && Release to Beta");
    QTest::mouseClick(find<QPushButton>(*sheet, "changeButton"), Qt::LeftButton);
    // With a track chosen, the options offer the version field in place of the pills that count up
    // from 1.4.2.
    EXPECT_FALSE(shows(*sheet, "pills"));
    EXPECT_TRUE(shows(*sheet, "customField"));
    picture(*sheet, "release-sheet-track", sheet->sizeHint());

    QTest::mouseClick(find<QAbstractButton>(*sheet, "trackSegment0"), Qt::LeftButton);
    EXPECT_FALSE(sheet->trackID());
    // Leaving the track brings back the bug fix choice the sheet opened with, not a leftover
    // custom version.
    EXPECT_EQ(sheet->bump(), VersionBump::bugFix);
    EXPECT_TRUE(shows(*sheet, "pills"));
}

TEST_F(ReleaseSheetTest, ThePreviewShowsTheNotesAsTheUpdateWindowWill) {
    auto sheet = open();
    auto* notes = find<PlaceholderTextView>(*sheet, "notesView");
    notes->setPlainText(QStringLiteral("## Faster\n\n- **Sync** in half the time\n- Quieter start"));
    QTest::mouseClick(find<QPushButton>(*sheet, "previewButton"), Qt::LeftButton);
    // The preview is filled by queued work, so the queue runs before its texts are read.
    h.queue.runUntilIdle();
    auto* preview = find<UpdateWindowPreview>(*sheet, "updateWindowPreview");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(textOf(*preview, "previewHeadline"), "A new version of Atlas is available!");
    EXPECT_EQ(textOf(*preview, "previewSentence"),
              "Atlas 1.4.3 is now available\u2014you have 1.4.2. Would you like to download it now?");
    auto* rendered = find<ReleaseNotesTextView>(*preview, "previewNotes");
    // The Markdown marks are gone from the plain text: the heading loses its ##, the bold its
    // asterisks, and each list item becomes a bullet and a tab.
    EXPECT_EQ(rendered->toPlainText().toStdString(), "Faster\n\u2022\tSync in half the time\n\u2022\tQuieter start");
    picture(*sheet, "release-sheet-preview", sheet->sizeHint());

    // Typing updates the open preview; equal notes leave the text view (and its selection) alone.
    const int replaced = rendered->replacements();
    // Two spaces at the end make the editor's text differ while the notes read the same. The count
    // of replacements has to stay where it was, since replacing the text would drop the user's
    // selection.
    notes->setPlainText(QStringLiteral("## Faster\n\n- **Sync** in half the time\n- Quieter start  "));
    h.queue.runUntilIdle();
    EXPECT_EQ(rendered->replacements(), replaced);
    notes->setPlainText(QString());
    h.queue.runUntilIdle();
    EXPECT_TRUE(shows(*preview, "previewNoNotes"));

    QTest::mouseClick(find<QPushButton>(*sheet, "previewButton"), Qt::LeftButton);
    // An object given to deleteLater() goes when its deferred delete is delivered, which a test
    // without a running event loop has to ask for. Until then the closed preview could still be
    // found under the sheet.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(find<UpdateWindowPreview>(*sheet, "updateWindowPreview"), nullptr);
}

// The preview's sentences start with or carry the app's name: one written right to left keeps the version after it
// and the question mark at the sentence's end.
TEST_F(ReleaseSheetTest, TheUpdatePreviewKeepsItsSentencesInOrderAroundARightToLeftName) {
    // The view lives just for this call, so the two texts are returned as copies.
    const auto preview = [this](const std::string& name) {
        UpdatePreviewModel model;
        model.appName.set(name);
        model.version.set("1.4.3");
        model.installed.set(std::string("1.4.2"));
        UpdateWindowPreview view(model, h.queue);
        h.queue.runUntilIdle();
        return std::pair{textOf(view, "previewHeadline"), textOf(view, "previewSentence")};
    };
    // The order expected for a right-to-left name is worked out from the same sentences with a
    // plain left-to-right word in the name's place.
    const auto [headline, sentence] = preview("NAME");
    // The second name ends in a digit. In the sentence the version follows the name directly, so
    // "2" and "1.4.3" stand side by side, where reordering could mix them up.
    for (const std::string name :
         {"\u05E2\u05D5\u05E8\u05DA \u05D8\u05E7\u05E1\u05D8", "\u0627\u0644\u0645\u062D\u0631\u0631 2"}) {
        const auto [rtlHeadline, rtlSentence] = preview(name);
        EXPECT_EQ(visualOrder(rtlHeadline), expectedOrder(headline, "NAME", name));
        EXPECT_EQ(visualOrder(rtlSentence), expectedOrder(sentence, "NAME", name));
    }
}

// The sheet's own checks let the control character through, so the button can be clicked and the
// refusal arrives later, from the start itself. The queue isn't run between the click and the
// wait, which leaves the starting state there to be looked at.
TEST_F(ReleaseSheetTest, AFailedStartKeepsEverythingAndNothingRacesIt) {
    auto sheet = open();
    auto* release = find<QPushButton>(*sheet, "releaseButton");
    auto* cancel = find<QPushButton>(*sheet, "cancelButton");
    // The engine refuses control characters in the notes.
    find<PlaceholderTextView>(*sheet, "notesView")->setPlainText(QStringLiteral("Fixes\u0007"));
    QTest::mouseClick(release, Qt::LeftButton);
    EXPECT_TRUE(sheet->isStarting());
    EXPECT_FALSE(release->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible()); // no cancel while a start runs

    // Returns once the start is over, whether it failed or not; the checks after it tell which.
    ASSERT_TRUE(h.runUntil([&] { return !sheet->isStarting(); }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(textOf(*sheet, "errorLabel"), "The notes contain characters Sparkle can't show.");
    EXPECT_TRUE(release->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_EQ(find<PlaceholderTextView>(*sheet, "notesView")->text(), "Fixes\u0007");
    // The failed start's line stays while the user edits.
    find<PlaceholderTextView>(*sheet, "notesView")->setPlainText(QStringLiteral("Fixes\u0007 and more"));
    // The line comes from the failed start, not from the checks made while typing, so an edit
    // doesn't clear it as it clears a version error.
    EXPECT_EQ(textOf(*sheet, "errorLabel"), "The notes contain characters Sparkle can't show.");
}

// Spaces and line breaks alone count as no notes. The question comes before the start, so turning
// it down leaves the sheet open with nothing running.
TEST_F(ReleaseSheetTest, EmptyNotesAskFirst) {
    auto sheet = open();
    find<PlaceholderTextView>(*sheet, "notesView")->setPlainText(QStringLiteral("  \n "));
    QTest::mouseClick(find<QPushButton>(*sheet, "releaseButton"), Qt::LeftButton);
    ASSERT_EQ(h.dialogs.alerts.size(), 1u);
    EXPECT_EQ(h.dialogs.alerts[0].request.messageText, "Release Atlas 1.4.3 without notes?");
    EXPECT_EQ(h.dialogs.alerts[0].request.buttons[0].title, "Release Without Notes");
    EXPECT_EQ(h.dialogs.alerts[0].request.buttons[1].title, "Add Notes");
    EXPECT_EQ(h.dialogs.alerts[0].window, sheet.get());
    // The first value of the answer is the index of the button: 1 is "Add Notes", 0 is "Release
    // Without Notes".
    h.dialogs.answerAlert(0, AlertAnswer{1u, {}, false});
    EXPECT_FALSE(sheet->isStarting());

    // Without notes, once the app is gone: the model starts nothing and the sheet closes.
    QTest::mouseClick(find<QPushButton>(*sheet, "releaseButton"), Qt::LeftButton);
    // The app goes while the question is open, after the click and before the answer, so the start
    // finds no app to release.
    forgetProject();
    // Alerts are numbered through the whole test, so the second question is 1 although the first
    // has been answered.
    h.dialogs.answerAlert(1, AlertAnswer{0u, {}, false});
    ASSERT_TRUE(h.runUntil([&] { return !sheet->isStarting(); }));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(h->jobs.get().empty());
}

// A sheet for an app the model doesn't have would be an empty box with no button: none is made.
TEST_F(ReleaseSheetTest, NoSheetIsMadeForAnUnknownApp) {
    // This id was in no model at all; the one further down belonged to an app until
    // forgetProject() took it out. Both give null.
    EXPECT_EQ(
        ReleaseSheetController::make(h.context(), Uuid::random(), std::nullopt, std::nullopt, std::nullopt, GitState{}),
        nullptr);
    forgetProject();
    EXPECT_EQ(
        ReleaseSheetController::make(h.context(), project.id, std::nullopt, std::nullopt, std::nullopt, GitState{}),
        nullptr);
}

// Escape, Cancel and a discarded release lose no notes: the next sheet of the app opens on them, until a release
// with them starts.
TEST_F(ReleaseSheetTest, TypedNotesComeBackUntilAReleaseWithThemStarts) {
    // 4099 characters are over the release limit of 4000: notes too long to release are still
    // kept, and kept whole.
    const QString longNotes = QString(4099, QLatin1Char('n'));
    auto sheet = open();
    find<PlaceholderTextView>(*sheet, "notesView")->setPlainText(longNotes);
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    // The old sheet goes before the next is made. Assigning open() directly would build the new
    // sheet while the old one still exists, and the notes are meant to come back without it.
    sheet.reset();

    sheet = open();
    auto* notes = find<PlaceholderTextView>(*sheet, "notesView");
    EXPECT_EQ(notes->text(), longNotes.toStdString());
    notes->setPlainText(QStringLiteral("Faster counting."));
    QTest::mouseClick(find<QPushButton>(*sheet, "cancelButton"), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    sheet.reset();

    sheet = open();
    // Looked up again, because the earlier pointer died with its sheet.
    notes = find<PlaceholderTextView>(*sheet, "notesView");
    EXPECT_EQ(notes->text(), "Faster counting.");
    EXPECT_TRUE(notes->textCursor().atEnd()) << "typing goes on where it left off";
    QTest::mouseClick(find<QPushButton>(*sheet, "releaseButton"), Qt::LeftButton);
    ASSERT_TRUE(h.runUntil([&] { return !sheet->isStarting(); }));
    EXPECT_FALSE(sheet->isVisible()) << textOf(*sheet, "errorLabel");
    sheet.reset();
    ASSERT_EQ(h->jobs.get().size(), 1u);
    // A copy, because discarding the job changes the map it is stored in.
    const ReleaseJob job = h->jobs.get().begin()->second;
    // The temporary sheet lives until the end of the full expression, so its editor is still there
    // while the text is compared.
    EXPECT_EQ(open()->findChild<PlaceholderTextView*>("notesView")->text(), "") << "a started release took them";

    // Discarding hands the job's notes back to the app, and the next sheet opens on them.
    h.run(h->discardJob(job));
    EXPECT_EQ(open()->findChild<PlaceholderTextView*>("notesView")->text(), "Faster counting.");
}

// Another program's clipboard may answer a paste slowly, and Qt waits for it in a nested event loop where the user's
// next click reaches the sheet. Whatever that click does, the sheet and its editor are still there when the text
// arrives, the text is all in the notes, and a sheet the click closed goes once the paste has returned.
TEST_F(ReleaseSheetTest, AClickWhileAPasteWaitsForTheClipboardLosesNothing) {
    // One click made while the paste waits, and whether it closes the sheet.
    struct Case {
        const char* label;
        std::function<void(QWidget&)> click;
        bool closes;
    };
    const auto press = [](const char* name) {
        return [name](QWidget& sheet) { QTest::mouseClick(find<QAbstractButton>(sheet, name), Qt::LeftButton); };
    };
    const std::vector<Case> cases{
        {"the preview", press("previewButton"), false},
        {"Change", press("changeButton"), false},
        {"a track", press("trackSegment1"), false},
        {"Cancel", press("cancelButton"), true},
        {"Escape", [](QWidget& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); }, true},
    };
    QString pasted;
    // Adds whole lines until the text has at least 102,400 characters. The lines are numbered, so
    // one that is lost, repeated or out of place changes the comparison.
    for (int line = 0; pasted.size() < 100 * 1024; ++line)
        pasted += QStringLiteral("- Line %1 of notes written in another program.\n").arg(line);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the notes kept from the case before; otherwise this sheet would open on them and
        // the paste would be added to old text.
        h->keepReleaseNotesDraft(project.id, "");
        auto opened = open();
        opened->setAttribute(Qt::WA_DeleteOnClose); // as every sheet is presented
        // From here the sheet may delete itself, so the unique_ptr gives it up. The QPointers turn
        // null when their widgets go, which is how the test can ask afterwards whether they still
        // exist.
        QPointer<ReleaseSheetController> sheet(opened.release());
        QPointer<PlaceholderTextView> notes = find<PlaceholderTextView>(*sheet, "notesView");
        // The clipboard takes ownership in setMimeData, so the test doesn't delete this.
        auto* data = new fakes::SlowClipboardData;
        data->setText(pasted);
        // Runs inside the paste, while the clipboard's answer is awaited. It refers to variables
        // of this loop pass, so it must not be called after the pass has ended.
        data->meanwhile = [&] {
            c.click(*sheet);
            h.queue.runUntilIdle();
        };
        QGuiApplication::clipboard()->setMimeData(data);
        notes->setFocus();

        // Returns when the paste is done, so the click made in the middle of it has already
        // happened.
        QTest::keyClick(notes, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(notes) << "the editor is there when the paste returns";
        EXPECT_EQ(notes->toPlainText().toStdString(), pasted.toStdString());
        EXPECT_EQ(h->releaseNotesDraft(project.id), pasted.toStdString()) << "kept, even from a closed sheet";
        EXPECT_EQ(sheet->isVisible(), !c.closes);
        // Delivers the deletion a closed sheet has asked for. The visibility check comes before
        // it, as it needs the sheet to exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(sheet.isNull(), c.closes);
        // Removes the sheets that stayed open; for the closed ones the pointer is null by now and
        // this does nothing.
        delete sheet;
    }
    // Lets go of the last case's data, whose callback refers to variables that no longer exist.
    QGuiApplication::clipboard()->clear();
}

// A program that offers text and hands it over later than Qt waits leaves the paste empty: the line under the notes
// says so, so the user pastes again rather than thinking the notes are in. Typing takes the line away.
TEST_F(ReleaseSheetTest, APasteWhoseTextNeverArrivesSaysSo) {
    auto sheet = open();
    auto* notes = find<PlaceholderTextView>(*sheet, "notesView");
    notes->setFocus();
    // Text from before the paste, to show that a paste that brings nothing leaves it as it was.
    QTest::keyClicks(notes, QStringLiteral("Faster."));
    auto* data = new fakes::SlowClipboardData;
    data->setText(QStringLiteral("- Counting in half the time"));
    data->tooLate = true;
    data->meanwhile = [] {};
    QGuiApplication::clipboard()->setMimeData(data);

    QTest::keyClick(notes, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(notes->text(), "Faster.");
    auto* notice = sheet->findChild<QLabel*>("pasteNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    for (int hop = 0; hop < 3; ++hop) // the layouts it is nested in place it
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(notice->text().toStdString(),
              "The paste didn't finish: the app you copied from didn't hand the text over in time. Paste again to "
              "try once more.");
    // Both points are mapped into the sheet, so they compare whatever widgets lie between: the
    // notice's top edge must be at or below the editor's bottom edge.
    EXPECT_GE(notice->mapTo(sheet.get(), QPoint(0, 0)).y(), notes->mapTo(sheet.get(), QPoint(0, notes->height())).y())
        << "under the notes";
    saveScreenshot(*sheet, "release-sheet-paste-not-arrived");

    QTest::keyClicks(notes, QStringLiteral(" "));
    EXPECT_FALSE(notice->isVisible()) << "the next change of the notes takes it away";
    QGuiApplication::clipboard()->clear();
}

// A version handed in counts as a custom one: it fills the custom field and no bump is chosen,
// unlike in a fresh sheet, which starts on the bug fix.
TEST_F(ReleaseSheetTest, StartOverOpensOnTheDiscardedRelease) {
    auto sheet = open(std::string("3.1"), std::string("Old notes"));
    EXPECT_EQ(sheet->version(), "3.1");
    EXPECT_FALSE(sheet->bump());
    EXPECT_EQ(find<QLineEdit>(*sheet, "customField")->text(), "3.1");
    EXPECT_EQ(find<PlaceholderTextView>(*sheet, "notesView")->text(), "Old notes");
}

} // namespace
} // namespace qm::testing
