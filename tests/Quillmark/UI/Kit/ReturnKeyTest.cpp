// Return presses the button that has the keyboard, in a sheet and in a window, before the window's own Return and
// instead of a dialog's default button; elsewhere it goes where it went before.
#include "Quillmark/UI/Kit/Buttons.hpp"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qm::kit {
namespace {

/// A sheet as the screens build one: a text field, a choice, a plain and a link button, a tool button and the
/// prominent default button, each noting its presses; and, in a window that is no dialog, a Return key of its own.
struct ReturnKeyWindow {
    explicit ReturnKeyWindow(bool dialog) {
        window = dialog ? new QDialog : new QWidget;
        auto* row = new QHBoxLayout(window);
        field = new QLineEdit;
        list = new QListWidget;
        list->addItem(QStringLiteral("Notes"));
        choice = pushButton(QStringLiteral("Zip"), ControlSize::regular);
        // Apart from its text, being checkable is what sets this button apart from the plain one,
        // and Return is expected to pass it by for the default button.
        choice->setCheckable(true);
        plain = pushButton(QStringLiteral("Cancel"), ControlSize::regular);
        link = linkButton(QStringLiteral("Show Details"), Tone::accent, 13);
        tool = new QToolButton;
        tool->setText(QStringLiteral("Copy"));
        // A tool button takes the keyboard by Tab alone unless told otherwise; this lets a click
        // give it too.
        tool->setFocusPolicy(Qt::StrongFocus);
        confirm = pushButton(QStringLiteral("Use This Address"), ControlSize::regular, true);
        if (dialog)
            confirm->setDefault(true);
        // The object names are what the test cases use to find the widget that gets the keyboard.
        // Adding each widget to the row also makes it a child of the window.
        const std::pair<QWidget*, const char*> named[] = {{field, "field"},    {list, "list"}, {choice, "choice"},
                                                          {plain, "plain"},    {link, "link"}, {tool, "tool"},
                                                          {confirm, "confirm"}};
        for (const auto& [each, name] : named) {
            each->setObjectName(QString::fromUtf8(name));
            row->addWidget(each);
        }
        // The choice is connected as well, so a Return that wrongly pressed it would show up as
        // "Zip" instead of passing unnoticed.
        for (QAbstractButton* each : std::initializer_list<QAbstractButton*>{choice, plain, link, tool, confirm})
            QObject::connect(each, &QAbstractButton::clicked, window,
                             [this, each] { pressed.push_back(each->text().toStdString()); });
        if (!dialog) {
            // A window shortcut answers wherever the keyboard is in the window, so it competes
            // with the focused button for the same key. Noting its own text tells which of the two
            // won.
            auto* key = new QShortcut(QKeySequence(Qt::Key_Return), window);
            key->setContext(Qt::WindowShortcut);
            QObject::connect(key, &QShortcut::activated, window, [this] { pressed.push_back("the window's Return"); });
        }
        // A widget has the keyboard only while its window is the active one, so the window is
        // shown and activated before a test sets the focus.
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }
    // Deleting the window takes its layout, widgets and shortcut with it, while the list of
    // presses they write to still exists.
    ~ReturnKeyWindow() { delete window; }
    // The connections hold this object's address and the destructor deletes the window, so a copy
    // would delete it twice.
    ReturnKeyWindow(const ReturnKeyWindow&) = delete;
    ReturnKeyWindow& operator=(const ReturnKeyWindow&) = delete;

    QWidget* window;
    QLineEdit* field;
    QListWidget* list;
    QPushButton* choice;
    QPushButton* plain;
    QPushButton* link;
    QToolButton* tool;
    QPushButton* confirm;
    // Texts in the order of the presses, so a doubled press is seen as well as a wrong one.
    std::vector<std::string> pressed;
};

TEST(ReturnKeyTest, ReturnPressesTheButtonWithTheKeyboardElseWhatItPressedBefore) {
    struct Case {
        const char* name;
        bool dialog;
        const char* focused;
        // Enter on the keypad is a key of its own and arrives with the keypad modifier, so a check
        // for no modifiers at all would miss it, while Shift must still stop the press.
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<std::string> pressed;
    };
    // The last list in a row is the exact expected record. Shift+Return on "plain" expects an
    // empty one: neither Cancel nor the default button may answer.
    const Case cases[] = {
        {"a sheet's plain button", true, "plain", Qt::Key_Return, Qt::NoModifier, {"Cancel"}},
        {"a sheet's link button", true, "link", Qt::Key_Return, Qt::NoModifier, {"Show Details"}},
        {"a sheet's tool button", true, "tool", Qt::Key_Return, Qt::NoModifier, {"Copy"}},
        {"a sheet's default button", true, "confirm", Qt::Key_Return, Qt::NoModifier, {"Use This Address"}},
        {"Enter on the keypad", true, "plain", Qt::Key_Enter, Qt::KeypadModifier, {"Cancel"}},
        {"a sheet's text field: the default button",
         true,
         "field",
         Qt::Key_Return,
         Qt::NoModifier,
         {"Use This Address"}},
        {"a choice: the default button", true, "choice", Qt::Key_Return, Qt::NoModifier, {"Use This Address"}},
        {"Shift+Return on a button presses nothing", true, "plain", Qt::Key_Return, Qt::ShiftModifier, {}},
        {"a window's button, before the window's Return", false, "plain", Qt::Key_Return, Qt::NoModifier, {"Cancel"}},
        {"a window's list: the window's Return",
         false,
         "list",
         Qt::Key_Return,
         Qt::NoModifier,
         {"the window's Return"}},
    };
    for (const Case& c : cases) {
        // A new window for each case starts with an empty record and no focus left over from the
        // case before.
        ReturnKeyWindow w(c.dialog);
        auto* focused = w.window->findChild<QWidget*>(QString::fromUtf8(c.focused));
        ASSERT_NE(focused, nullptr) << c.name;
        focused->setFocus(Qt::TabFocusReason);
        // Without the keyboard on the intended widget the result would say nothing about it, so
        // the test stops here.
        ASSERT_TRUE(focused->hasFocus()) << c.name;
        // Sends a press and a release and lets shortcuts have their turn, which the two window
        // cases depend on.
        QTest::keyClick(focused, c.key, c.modifiers);
        EXPECT_EQ(w.pressed, c.pressed) << c.name;
    }
}

TEST(ReturnKeyTest, ReturnHeldDownPressesOnce) {
    ReturnKeyWindow w(true);
    w.plain->setFocus(Qt::TabFocusReason);
    // One real press followed by two auto-repeats, with no release between them, as when the key
    // is held. The events are built by hand to set the repeat flag; if repeats counted, the record
    // would hold "Cancel" three times.
    for (const bool repeated : {false, true, true}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeated);
        QApplication::sendEvent(w.plain, &press);
    }
    EXPECT_EQ(w.pressed, (std::vector<std::string>{"Cancel"}));
}

} // namespace
} // namespace qm::kit
