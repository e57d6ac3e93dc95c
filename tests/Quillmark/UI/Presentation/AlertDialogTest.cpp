// The app's one alert form, as QtDialogService shows it: plain texts beside the kit's symbol at a width that keeps a
// message to a few lines, modal to its window, and keys that never destroy anything by themselves.
#include "Quillmark/UI/Presentation/AlertDialog.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"
#include "Quillmark/UI/Presentation/QtDialogService.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace qm {
namespace {

using kit::AlertDialog;

// With a window it searches that window's descendants by object name; without one it can only go
// through the application's top-level widgets, since a parentless alert hangs from nothing else.
// The visibility test matters in both branches, because an alert that has closed may still exist
// until its deletion is processed. Null means that no alert is showing, so callers assert on the
// result before using it.
AlertDialog* shownAlert(QWidget* window) {
    if (window != nullptr) {
        for (auto* alert : window->findChildren<AlertDialog*>(QStringLiteral("alert")))
            if (alert->isVisible())
                return alert;
        return nullptr;
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<AlertDialog*>(top); alert && alert->isVisible())
            return alert;
    return nullptr;
}

/// The lines a wrapped label takes at its width.
int linesOf(const QLabel& label) {
    // Whole-number division drops any part line: a height of 70 at a spacing of 17 counts as 4
    // lines.
    return label.heightForWidth(label.width()) / label.fontMetrics().lineSpacing();
}

class AlertDialogTest : public ::testing::Test {
protected:
    // Each test gets a service of its own. As a fixture member it outlives the windows and answers
    // that are local to a test body.
    QtDialogService dialogs;
};

// Checks the choice of keys as a plain function on button lists, with no dialog shown.
TEST(AlertKeysTest, ReturnAndEscapeNeverChooseADestructiveButton) {
    const AlertButton ok{"OK"};
    const AlertButton save{"Save\u2026"};
    // The two flags are destructive, then cancelling; a button given only a title has neither.
    const AlertButton cancel{"Cancel", false, true};
    const AlertButton discard{"Discard", true, false};
    const AlertButton skip{"Skip"};
    struct Case {
        const char* name;
        std::vector<AlertButton> buttons;
        // Button indexes, Return's first and Escape's second; nullopt means that the key chooses
        // no button.
        kit::AlertKeys expected;
    };
    // A destructive first button changes the rule for both keys. With Save and Skip, Return takes
    // 0 and Escape has no button, as nothing cancels. With Discard and Skip nothing cancels
    // either, yet both keys go to 1, the first harmless button.
    const Case cases[] = {
        {"a lone OK takes both keys", {ok}, {0, 0}},
        {"a harmless first button keeps Return", {save, cancel}, {0, 1}},
        {"no cancelling button: Escape closes without one", {save, skip}, {0, std::nullopt}},
        {"a destructive first button: both keys choose the safe one", {discard, cancel}, {1, 1}},
        {"no cancelling button: the first harmless one is safe", {discard, skip}, {1, 1}},
        {"a lone destructive button takes no key", {discard}, {std::nullopt, std::nullopt}},
        {"nothing", {}, {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kit::alertKeys(c.buttons), c.expected) << c.name;
}

TEST_F(AlertDialogTest, ShowsItsTextsPlainAndADestructiveFirstButtonTakesNoKey) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    AlertRequest request;
    // The markup and the ampersand below would change on screen if a label took its text as rich
    // text, so they show that the words arrive untouched.
    request.messageText = "Cancel <b>MyApp</b> 1.4 (27)?";
    request.informativeText = "It goes to the Trash & stays there.";
    request.style = AlertStyle::critical;
    request.buttons = {{"Cancel Release", true, false}, {"Keep It", false, true}};
    // A key press closes the alert, so each key gets a fresh one from the same request.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        std::optional<AlertAnswer> answer;
        dialogs.alert(request, &window, [&](AlertAnswer a) { answer = a; });
        AlertDialog* alert = shownAlert(&window);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        // The caller gets control back before the user has chosen anything; an answer already here
        // would mean that the callback ran inside alert().
        EXPECT_FALSE(answer.has_value()) << "never answered from inside the call";
        for (auto* label : alert->findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(alert->text(), QStringLiteral("Cancel <b>MyApp</b> 1.4 (27)?"));
        EXPECT_EQ(alert->informativeText(), QStringLiteral("It goes to the Trash & stays there."));
        EXPECT_STREQ(alert->symbolName(), "exclamationmark.triangle.fill");
        EXPECT_TRUE(kit::isKnownSymbol(alert->symbolName()));
        // Buttons are looked up by their place in the request, and the answer reports the same
        // index.
        QPushButton* keep = alert->button(1);
        ASSERT_NE(keep, nullptr);
        EXPECT_EQ(keep->text(), QStringLiteral("Keep It"));
        EXPECT_EQ(alert->button(0)->text(), QStringLiteral("Cancel Release"));
        EXPECT_EQ(alert->escapeButton(), keep);
        EXPECT_EQ(alert->returnButton(), keep);
        EXPECT_FALSE(alert->button(0)->isDefault());
        // One picture is enough, and it has to be taken before the key closes the alert.
        if (key == Qt::Key_Escape)
            testing::saveScreenshot(*alert, "alert-critical");
        // The key goes to the dialog and not to a button, so the dialog's own choice of button is
        // what gets tested.
        QTest::keyClick(alert, key);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->button, 1u) << (key == Qt::Key_Return ? "Return" : "Escape") << " keeps the release";
        // No event loop returns between the rounds, so pending deletions are carried out here,
        // before the next alert is shown and searched for.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The counterpart of the destructive case: the first button is harmless, so Return chooses index 0
// even though a cancelling button follows. The request sets no style, which gives the information
// symbol.
TEST_F(AlertDialogTest, AHarmlessFirstButtonTakesReturn) {
    QWidget window;
    window.show();
    AlertRequest request;
    request.messageText = "Export diagnostics to send with a report?";
    request.buttons = {{"Save\u2026"}, {"Cancel", false, true}};
    std::optional<AlertAnswer> answer;
    dialogs.alert(request, &window, [&](AlertAnswer a) { answer = a; });
    AlertDialog* alert = shownAlert(&window);
    ASSERT_NE(alert, nullptr);
    EXPECT_STREQ(alert->symbolName(), "info.circle.fill");
    EXPECT_TRUE(alert->button(0)->isDefault());
    QTest::keyClick(alert, Qt::Key_Return);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->button, 0u);
}

// The request names no buttons either, so the alert must supply a single OK, which answers as
// index 0.
TEST_F(AlertDialogTest, WithoutAWindowTheAlertIsApplicationModal) {
    std::optional<AlertAnswer> answer;
    AlertRequest request;
    request.messageText = "Something went wrong";
    request.informativeText = "Disk full.";
    dialogs.alert(request, nullptr, [&](AlertAnswer a) { answer = a; });
    AlertDialog* alert = shownAlert(nullptr);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowModality(), Qt::ApplicationModal);
    QPushButton* ok = alert->button(0);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->button, 0u);
}

TEST_F(AlertDialogTest, TextFieldAndCheckBoxAnswers) {
    QWidget window;
    window.show();
    AlertRequest request;
    request.messageText = "Rename Notes";
    request.informativeText = "This name is only for Quillmark.";
    request.buttons = {{"Rename", false, false}, {"Cancel", false, true}};
    // The first two values are the field's text and placeholder, the third the name a screen
    // reader is given.
    request.textField = AlertTextField{"Notes", "Notes", "Name", false};
    // The request says true and the test clears the box, so a false answer can't be the requested
    // value handed back.
    request.checkBox = AlertCheckBox{"Attach diagnostics", true};
    std::optional<AlertAnswer> answer;
    dialogs.alert(request, &window, [&](AlertAnswer a) { answer = a; });
    AlertDialog* alert = shownAlert(&window);
    ASSERT_NE(alert, nullptr);
    QLineEdit* field = alert->textField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->objectName(), QStringLiteral("alertTextField"));
    EXPECT_EQ(field->text(), QStringLiteral("Notes"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Notes"));
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Name"));
    testing::saveScreenshot(*alert, "alert-text-field");
    // The spaces around the name must come back too: the dialog returns the text as typed and
    // leaves trimming to its caller.
    field->setText(QStringLiteral("  Jotter  "));
    alert->checkBox()->setChecked(false);
    QTest::mouseClick(alert->button(0), Qt::LeftButton);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->button, 0u);
    EXPECT_EQ(answer->text, "  Jotter  ");
    EXPECT_FALSE(answer->checked);
}

// The quit question wrapped to six narrow lines as a stock message box.
TEST_F(AlertDialogTest, ALongMessageKeepsToAFewLinesAtTheAlertsWidth) {
    AlertRequest request;
    request.messageText = "A release is in progress";
    request.informativeText =
        "Quitting stops it where it is. When you reopen Quillmark, you can resume it. While Apple "
        "is checking an app, quitting is always safe.";
    request.style = AlertStyle::warning;
    request.buttons = {{"Quit"}, {"Keep Running", false, true}};
    // The answer callback may be left out when the caller has no use for the choice.
    dialogs.alert(request, nullptr);
    AlertDialog* alert = shownAlert(nullptr);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->width(), AlertDialog::alertWidth);
    auto* body = alert->findChild<QLabel*>(QStringLiteral("alertBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_LE(linesOf(*body), 4) << "the message wraps to " << linesOf(*body) << " lines";
    // A low line count alone would also pass if the label were too short for its text, so its
    // height is checked against what the text needs at this width.
    EXPECT_GE(body->height(), body->heightForWidth(body->width())) << "no line is cut off";
    auto* symbol = alert->findChild<QLabel*>(QStringLiteral("alertSymbol"));
    ASSERT_NE(symbol, nullptr);
    EXPECT_FALSE(symbol->pixmap().isNull()) << "the kit's symbol, not the icon theme's";
    testing::saveScreenshot(*alert, "alert-quit");
    // No button was pressed and no window owns this alert, so it is closed here; left showing, it
    // could be found by a later search without a window.
    alert->reject();
}

} // namespace
} // namespace qm
