// The accessibility walk's reading order on tiny windows: siblings a screen reader hears in an order a person
// doesn't read them in are told, and only those whose order on screen is plain.
#include "Quillmark/UI/Support/AccessCheck.hpp"

#include "Quillmark/UI/Kit/ChoiceGroup.hpp"
#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/KitAccessibility.hpp"

#include <QAccessibleWidget>
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace qm::testing {
namespace {

/// A text or a button laid by hand where the case puts it, in the order made.
struct Placed {
    // Serves as the object name and, with "Text" taken out, as the words shown: "lowerText" shows
    // "lower", while "actionButton" has no such part and stays whole.
    const char* name;
    bool button;
    QRect rect;
};

/// Lower and upper a label each; a one-line header label, and a taller button beside it.
constexpr QRect lower{10, 100, 120, 16};
// In the same column as the lower label and ending at y 36, well above its top at 100, so which of
// the two is read first is plain.
constexpr QRect upper{10, 20, 120, 16};
// Spans y 32 to 48, inside the right-hand button's 20 to 60, and ends at x 110, before that button
// starts at 160. The button's top is the higher one, so an order by top edge alone would wrongly
// put it first.
constexpr QRect headerLeft{10, 32, 100, 16};
constexpr QRect buttonRight{160, 20, 120, 40};
// The mirror of the pair above: the label starts at x 190, past the button's end at 140. The same
// two rects serve both directions, and the direction alone decides which of them leads.
constexpr QRect headerRight{190, 32, 100, 16};
constexpr QRect buttonLeft{20, 20, 120, 40};

// Each case lays two siblings in a fresh window and asks the walk about them. Qt tells a widget's
// children in the order they were made, so the order of making is what is heard and the rects are
// what is seen.
TEST(AccessCheckTest, ASiblingIsToldWhenAScreenReaderHearsItAfterWhatItComesBeforeOnScreen) {
    const struct {
        const char* what;
        Qt::LayoutDirection direction;
        Placed first;
        Placed second;
        // True expects exactly one problem, naming the second widget as heard after the first;
        // false expects none, also where the places overlap or the order is in doubt.
        bool flagged;
    } cases[] = {
        {"the lower label made first", Qt::LeftToRight, {"lowerText", false, lower}, {"upperText", false, upper}, true},
        {"top to bottom", Qt::LeftToRight, {"upperText", false, upper}, {"lowerText", false, lower}, false},
        {"a header label beside a taller button", Qt::LeftToRight, {"headerText", false, headerLeft},
         {"actionButton", true, buttonRight}, false},
        {"the button made before the label on its leading side", Qt::LeftToRight, {"actionButton", true, buttonRight},
         {"headerText", false, headerLeft}, true},
        {"right to left, the label leading", Qt::RightToLeft, {"headerText", false, headerRight},
         {"actionButton", true, buttonLeft}, false},
        {"right to left, the leading label made last", Qt::RightToLeft, {"actionButton", true, buttonLeft},
         {"headerText", false, headerRight}, true},
        {"left to right, that label trailing", Qt::LeftToRight, {"actionButton", true, buttonLeft},
         {"headerText", false, headerRight}, false},
        {"a button level with the title, beside the subtitle below it", Qt::LeftToRight,
         {"subtitleText", false, QRect(10, 56, 100, 16)}, {"actionButton", true, buttonRight}, false},
        {"drawn over each other", Qt::LeftToRight, {"lowerText", false, QRect(10, 20, 120, 40)},
         {"upperText", false, QRect(60, 10, 120, 40)}, false},
        {"only partly beside each other", Qt::LeftToRight, {"lowerText", false, QRect(200, 30, 80, 40)},
         {"upperText", false, QRect(10, 10, 80, 26)}, false},
        {"a hidden one", Qt::LeftToRight, {"lowerText", false, lower}, {"upperText", false, QRect(10, 20, 0, 16)}, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        QWidget window;
        window.setLayoutDirection(each.direction);
        window.resize(320, 200);
        // First before second matters here: it sets their order in the window's child list, and
        // with it the order heard.
        for (const Placed& place : {each.first, each.second}) {
            const QString text = QString::fromLatin1(place.name).replace(QLatin1String("Text"), QString());
            QWidget* widget = place.button ? static_cast<QWidget*>(new QPushButton(text, &window))
                                           : static_cast<QWidget*>(new QLabel(text, &window));
            widget->setObjectName(QString::fromLatin1(place.name));
            // No layout is involved, so the rects hold as given. The hidden case's rect has width
            // 0, which leaves nothing of that label on screen.
            widget->setGeometry(place.rect);
        }
        // Shown after both children are in place, since a child added to a window already showing
        // stays hidden until it is shown itself.
        window.show();

        const std::vector<std::string> problems = accessibilityProblems(window);
        // The message after EXPECT_TRUE is evaluated on failure alone, so front() is reached just
        // when there is a problem to quote.
        if (!each.flagged) {
            EXPECT_TRUE(problems.empty()) << problems.front();
            continue;
        }
        // An assertion rather than an expectation, because front() below needs an entry. A wrong
        // count therefore ends the whole test, and the cases after it don't run.
        ASSERT_EQ(problems.size(), 1u);
        // For the first case this spells: a screen reader hears upperText "upper" after lowerText
        // "lower", which it comes before on screen.
        const std::string expected = std::string("a screen reader hears ") + each.second.name + " \"" +
                                     QString::fromLatin1(each.second.name).remove(QLatin1String("Text")).toStdString() +
                                     "\" after " + each.first.name + " \"" +
                                     QString::fromLatin1(each.first.name).remove(QLatin1String("Text")).toStdString() +
                                     "\", which it comes before on screen";
        EXPECT_EQ(problems.front(), expected);
    }
}

/// Whether one of `problems` contains `part`.
bool anyTells(const std::vector<std::string>& problems, const std::string& part) {
    // A match anywhere in a problem is enough, so the tables can give the telling part of a
    // message and leave out the rest.
    return std::any_of(problems.begin(), problems.end(),
                       [&](const std::string& each) { return each.find(part) != std::string::npos; });
}

// The same three segments are checked twice, as plain checkable buttons and after keyAsOneChoice,
// so the difference in what is told comes from that call alone.
TEST(AccessCheckTest, AGroupOfChoicesIsOneTabStopOnTheChosenOneAndEachChoiceIsARadioButton) {
    const struct {
        const char* what;
        bool keyed;
        // Parts that must each turn up among the problems, which may hold others too. An empty
        // list is stricter: then no problem at all is accepted.
        std::vector<const char*> told;
    } cases[] = {
        {"segments that each take Tab, told as check boxes",
         false,
         {"Tab enters the choices of segment0 \"Stable\", not the chosen segment1 \"Beta\"",
          "segment0 \"Stable\" is one choice of a group but is told as a role"}},
        {"the segments keyed as one choice", true, {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"));
        row->addWidget(before);
        // An exclusive group by default, so checking one segment unchecks the others. It doesn't
        // own its buttons; they belong to the window once the layout takes them.
        QButtonGroup group;
        for (const char* title : {"Stable", "Beta", "Nightly"}) {
            auto* segment = new QToolButton;
            segment->setText(QString::fromLatin1(title));
            segment->setCheckable(true);
            // Numbered before the button joins the group, so the size is still 0, 1, 2 and
            // "Stable" becomes segment0. Below addButton the numbers would start at 1 and the
            // expected texts would no longer match.
            segment->setObjectName(QStringLiteral("segment%1").arg(group.buttons().size()));
            group.addButton(segment);
            row->addWidget(segment);
        }
        // The middle one is chosen so that the first segment and the chosen one differ; with
        // "Stable" checked, Tab entering at the first segment would look right either way.
        group.buttons()[1]->setChecked(true);
        if (each.keyed)
            kit::keyAsOneChoice(group);
        row->addWidget(new QPushButton(QStringLiteral("After")));
        window.show();

        // Both walks' findings go into one list, so an expected part may come from either, and the
        // keyed case has to be free of both kinds.
        std::vector<std::string> problems = keyboardProblems(window);
        const std::vector<std::string> heard = accessibilityProblems(window);
        problems.insert(problems.end(), heard.begin(), heard.end());
        for (const char* part : each.told)
            EXPECT_TRUE(anyTells(problems, part)) << part;
        if (each.told.empty())
            for (const std::string& problem : problems)
                ADD_FAILURE() << problem;
    }
}

/// A widget told wrongly on purpose, through the test's own account: "staticValue" a progress bar with Qt's value
/// interface, "claimsFocus" focused wherever the keyboard is.
class AccessCheckToldWrongly final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    // The role is settled here from the object name, so the widget has to carry its name before Qt
    // first asks for its interface.
    explicit AccessCheckToldWrongly(QWidget* widget)
        : QAccessibleWidget(widget, widget->objectName() == QLatin1String("staticValue") ? QAccessible::ProgressBar
                                                                                         : QAccessible::StaticText) {}

    // Qt finds the value interface through this call. The cast matters: with two base classes the
    // value part lies at its own address, and a bare this returned as void* would point at the
    // wrong one.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && role() == QAccessible::ProgressBar)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    // Worked out anew at each asking. The real focus is kept and "claimsFocus" is added to it, so
    // that widget says it is focused while the keyboard is elsewhere.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = state.focused || widget()->objectName() == QLatin1String("claimsFocus");
        return state;
    }
    QVariant currentValue() const override { return 40; }
    // Takes the new value and drops it: the interface offers a change, yet the value stays 40
    // between 0 and 100.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

// Qt hands over objects of many kinds, not just widgets, hence the cast and its null check.
// Returning null passes the object on to the other factories, so everything but the two named
// widgets keeps its usual account.
QAccessibleInterface* accessCheckWrongFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr ||
        (widget->objectName() != QLatin1String("staticValue") && widget->objectName() != QLatin1String("claimsFocus")))
        return nullptr;
    // Qt keeps the interface for the widget and deletes it, so nothing here has to.
    return new AccessCheckToldWrongly(widget);
}

TEST(AccessCheckTest, WhatAScreenReaderCantUseIsTold) {
    // Installed before any case makes its widgets, because Qt keeps the first interface made for
    // an object and wouldn't ask again.
    QAccessible::installFactory(accessCheckWrongFactory);
    const struct {
        const char* what;
        std::function<void(QWidget&)> make;
        const char* told; ///< none: nothing is
    } cases[] = {
        {"a window with a title told as a pane",
         [](QWidget& window) { window.setWindowTitle(QStringLiteral("Settings")); },
         "\"Settings\" is a window told as a role"},
        {"a window with a title told as a window",
         [](QWidget& window) {
             window.setWindowTitle(QStringLiteral("Settings"));
             kit::setAccessibleRole(window, QAccessible::Window);
         },
         nullptr},
        {"a list with a spacer row",
         [](QWidget& window) {
             auto* list = new QListWidget(&window);
             list->setAccessibleName(QStringLiteral("Panes"));
             // An item made with the list as its parent appends itself and is owned by it. The
             // blank row therefore lands between "General" and "About".
             new QListWidgetItem(QStringLiteral("General"), list);
             (new QListWidgetItem(list))->setFlags(Qt::NoItemFlags);
             new QListWidgetItem(QStringLiteral("About"), list);
         },
         "is a blank item of its list"},
        {"a button without a press",
         [](QWidget& window) {
             // A plain QWidget handles no click of its own, so the role set below is all it has of
             // a button.
             auto* dot = new QWidget(&window);
             dot->setObjectName(QStringLiteral("dot"));
             dot->setAccessibleName(QStringLiteral("Page 1 of 4"));
             dot->setGeometry(10, 10, 14, 14);
             kit::setAccessibleRole(*dot, QAccessible::Button);
         },
         "dot \"Page 1 of 4\" is a button a screen reader can't press"},
        {"a shortened label",
         [](QWidget& window) {
             // The path's 31 characters can't fit in 60 pixels, so it is drawn shortened, which
             // must not count as a problem.
             auto* folder =
                 new kit::ElidedLabel(Qt::ElideMiddle, QStringLiteral("~/Releases/A very long app name"), &window);
             folder->setGeometry(10, 10, 60, 16);
         },
         nullptr},
        {"a progress indicator whose value a screen reader is offered to change",
         [](QWidget& window) {
             auto* progress = new QWidget(&window);
             // This name is what makes the test's factory answer with a progress bar and a value
             // interface. No accessible name is given, hence the empty quotes in the expected
             // text.
             progress->setObjectName(QStringLiteral("staticValue"));
             progress->setGeometry(10, 10, 100, 8);
         },
         "staticValue \"\" offers Increase and Decrease"},
        {"a second place told as focused",
         [](QWidget& window) {
             auto* field = new QLineEdit(&window);
             field->setAccessibleName(QStringLiteral("Version"));
             field->setGeometry(10, 10, 100, 24);
             // The window isn't showing yet, so Qt just remembers the field as its focus widget;
             // the keyboard arrives once the window is shown and active.
             field->setFocus();
             // Named once its account is the test's: Qt makes its own for a widget told anything before.
             auto* claims = new QWidget(&window);
             claims->setObjectName(QStringLiteral("claimsFocus"));
             claims->setAccessibleName(QStringLiteral("Beta"));
             claims->setGeometry(10, 50, 100, 20);
         },
         "claimsFocus \"Beta\" is told as focused, but the keyboard is on"},
        {"a list's current row and a text box's viewport, the keyboard in a field",
         [](QWidget& window) {
             auto* list = new QListWidget(&window);
             list->setAccessibleName(QStringLiteral("Apps"));
             list->addItems({QStringLiteral("Atlas"), QStringLiteral("Tally")});
             // "Tally" is the current row while the field below takes the keyboard, so being
             // current must not pass for being focused.
             list->setCurrentRow(1);
             list->setGeometry(10, 10, 80, 60);
             auto* notes = new QTextEdit(&window);
             notes->setAccessibleName(QStringLiteral("Notes"));
             notes->setGeometry(100, 10, 90, 60);
             auto* field = new QLineEdit(&window);
             field->setAccessibleName(QStringLiteral("Version"));
             field->setGeometry(10, 80, 100, 24);
             field->setFocus();
         },
         nullptr},
        {"a panel named by its message",
         [](QWidget& window) {
             // The role is set as in the window case that passes, which leaves the full sentence
             // used as a title as the thing to tell.
             window.setWindowTitle(QStringLiteral("Choose where to save the history."));
             kit::setAccessibleRole(window, QAccessible::Window);
         },
         "is named by a sentence"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        QWidget window;
        window.resize(200, 120);
        // Filled before it is shown, so the children appear along with the window.
        each.make(window);
        window.show();
        // A widget has the keyboard only in the active window. Without this the focus set by the
        // cases wouldn't take hold, and there would be no true place to hold "claimsFocus"
        // against.
        QApplication::setActiveWindow(&window);
        const std::vector<std::string> problems = accessibilityProblems(window);
        if (each.told == nullptr) {
            for (const std::string& problem : problems)
                ADD_FAILURE() << problem;
            continue;
        }
        // The fallback text keeps front() off an empty list, which is just what fails here when
        // nothing was told.
        EXPECT_TRUE(anyTells(problems, each.told)) << (problems.empty() ? "nothing told" : problems.front());
    }
    // Factories are global to the program, so this one would go on answering in later tests. The
    // loop uses no ASSERT, which would return early and skip this line.
    QAccessible::removeFactory(accessCheckWrongFactory);
}

} // namespace
} // namespace qm::testing
