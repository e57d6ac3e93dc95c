// What assistive tools are told about the kit's views and Qt's own controls once the kit's accessibility is
// installed (as the program and the test main do): values, states, roles and plain-text descriptions.
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/KitAccessibility.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/ProgressRingView.hpp"
#include "Quillmark/UI/Kit/SegmentedControl.hpp"
#include "Quillmark/UI/Kit/StepPillView.hpp"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qm::kit {
namespace {

// Asks Qt for the widget's account just as an assistive tool would. Qt keeps the interface and
// owns it, so callers don't delete it, and asking again gives the same one while the widget lives.
QAccessibleInterface* told(QWidget& widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&widget);
    EXPECT_NE(iface, nullptr);
    return iface;
}

TEST(KitAccessibilityTest, AProgressIndicatorTellsItsShareAsTextAndOffersNothingToChangeIt) {
    ProgressRingView ring(168);
    // An eighth is 12.5 percent, chosen to fall on the half: the share is expected rounded up to
    // "13 percent".
    ring.setFraction(0.125);
    QProgressBar bar;
    bar.setRange(0, 100);
    bar.setValue(40);
    const struct {
        const char* what;
        QWidget* widget;
        const char* share;
    } cases[] = {{"the progress ring", &ring, "13 percent"}, {"a progress bar", &bar, "40 percent"}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        QAccessibleInterface* iface = told(*each.widget);
        EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
        // The desktop bridge offers Increase and Decrease for whatever has Qt's value interface.
        EXPECT_EQ(iface->valueInterface(), nullptr);
        // With no value interface to carry a number, the share has to be told as text, and the
        // same words are expected as value and as description.
        EXPECT_EQ(iface->text(QAccessible::Value), QString::fromLatin1(each.share));
        EXPECT_EQ(iface->text(QAccessible::Description), QString::fromLatin1(each.share))
            << "what the bridge passes on";
    }
}

TEST(KitAccessibilityTest, AStepPillIsHeardWithItsState) {
    const struct {
        JobProgress::StepState state;
        // Tells a current step that has halted from one still running: current with false is heard
        // as "in progress", current with true as "stopped".
        bool stopped;
        const char* heard;
    } cases[] = {
        {JobProgress::StepState::done, false, "Build, done"},
        {JobProgress::StepState::current, false, "Build, in progress"},
        {JobProgress::StepState::current, true, "Build, stopped"},
        {JobProgress::StepState::pending, false, "Build, not started"},
    };
    for (const auto& each : cases) {
        StepPillView pill(QStringLiteral("Build"));
        pill.setState(each.state, each.stopped);
        // Title and state arrive as one name, so a tool that reads nothing but names still tells
        // the state.
        EXPECT_EQ(told(pill)->text(QAccessible::Name).toStdString(), each.heard);
    }
}

// Two sources of a name are covered, an accessible name set on the box and a label tied to it as
// buddy. The choice must come as the value and stay out of the name.
TEST(KitAccessibilityTest, AComboBoxIsNamedByItsLabelAndTellsItsChoiceAsItsValue) {
    QWidget form;
    auto* layout = new QFormLayout(&form);
    auto* named = new QComboBox;
    named->addItems({QStringLiteral("Atlas"), QStringLiteral("Atlas Helper")});
    named->setAccessibleName(QStringLiteral("Scheme"));
    auto* labelled = new QComboBox;
    labelled->addItems({QStringLiteral("Release"), QStringLiteral("Debug")});
    auto* label = new QLabel(QStringLiteral("Configuration"));
    // Needed because addRow ties a label to its field by itself only when given the label as a
    // string; for a ready-made label widget it doesn't.
    label->setBuddy(labelled);
    layout->addRow(QStringLiteral("Scheme"), named);
    layout->addRow(label, labelled);

    EXPECT_EQ(told(*named)->text(QAccessible::Name), QStringLiteral("Scheme"));
    EXPECT_EQ(told(*named)->text(QAccessible::Value), QStringLiteral("Atlas"));
    EXPECT_EQ(told(*named)->role(), QAccessible::ComboBox);
    EXPECT_EQ(told(*labelled)->text(QAccessible::Name), QStringLiteral("Configuration"));
    // Changed after the box has been asked once, so the value has to be read afresh and not kept
    // from the first asking.
    labelled->setCurrentIndex(1);
    EXPECT_EQ(told(*labelled)->text(QAccessible::Value), QStringLiteral("Debug"));
}

TEST(KitAccessibilityTest, SegmentsAreRadioButtonsOrPageTabsAndAChoiceIsSelectedAsAState) {
    SegmentedControl choice({QStringLiteral("ZIP"), QStringLiteral("DMG")});
    choice.setSelected(1);
    // Asked of the segment that isn't chosen: the role belongs to each choice, while being chosen
    // shows in the state.
    EXPECT_EQ(told(*choice.segment(0))->role(), QAccessible::RadioButton);
    EXPECT_TRUE(told(*choice.segment(1))->state().checked);

    SegmentedControl tabs({QStringLiteral("Build"), QStringLiteral("Signing")});
    // The same control told as tabs: the roles become a tab list and its tabs, and the choice is
    // told as selected where the radio buttons tell it as checked.
    tabs.presentAsTabs();
    tabs.setSelected(0);
    EXPECT_EQ(told(tabs)->role(), QAccessible::PageTabList);
    EXPECT_EQ(told(*tabs.segment(0))->role(), QAccessible::PageTab);
    EXPECT_TRUE(told(*tabs.segment(0))->state().selected);
    EXPECT_FALSE(told(*tabs.segment(1))->state().selected);

    // In a button's text && stands for a drawn & and a single one would mark a shortcut, so the
    // name heard has to be "Major & Minor".
    QPushButton pill(QStringLiteral("Major && Minor"));
    // Set to false first and asked, then to true, so the second answer shows that a change reaches
    // an interface already made.
    setAccessibleSelected(pill, false);
    EXPECT_FALSE(told(pill)->state().selected);
    setAccessibleSelected(pill, true);
    EXPECT_TRUE(told(pill)->state().selected);
    EXPECT_TRUE(told(pill)->text(QAccessible::Description).isEmpty()) << "a state, not a description";
    EXPECT_EQ(told(pill)->text(QAccessible::Name), QStringLiteral("Major & Minor"));
}

TEST(KitAccessibilityTest, ToolTipsAreDescribedInPlainTextAndAnEmptyOneIsNone) {
    QPushButton button(QStringLiteral("Build && Release"));
    // Whatever plainToolTip makes of the text for showing, the description has to read as it was
    // typed, its & included.
    button.setToolTip(plainToolTip(QStringLiteral("Show or hide the sidebar & more")));
    EXPECT_EQ(told(button)->text(QAccessible::Description), QStringLiteral("Show or hide the sidebar & more"));
    // Set on the button that has just been described, so the earlier description has to go as
    // well.
    button.setToolTip(plainToolTip(QString()));
    EXPECT_EQ(told(button)->text(QAccessible::Description), QString());
    EXPECT_TRUE(plainToolTip(QStringLiteral(" ")).isEmpty());
}

TEST(KitAccessibilityTest, AnUnnamedImageIsDecorationAndANamedOneIsAnImage) {
    QWidget row;
    auto* decoration = new QLabel(&row);
    decoration->setPixmap(QPixmap(12, 12));
    auto* done = new QLabel(&row);
    done->setPixmap(QPixmap(12, 12));
    done->setAccessibleName(QStringLiteral("Done"));
    // Widgets that aren't shown are told as invisible anyway. Without this the unnamed image would
    // pass for the wrong reason and the named one would fail.
    row.show();
    EXPECT_TRUE(told(*decoration)->state().invisible) << "left out";
    EXPECT_EQ(told(*done)->role(), QAccessible::Graphic);
    EXPECT_FALSE(told(*done)->state().invisible);

    // A symbol told before it means something, named when it does (a key file checked), and one whose name goes.
    decoration->setAccessibleName(QStringLiteral("Key file checked"));
    EXPECT_FALSE(told(*decoration)->state().invisible) << "named after it was told";
    EXPECT_EQ(told(*decoration)->role(), QAccessible::Graphic);
    EXPECT_EQ(told(*decoration)->text(QAccessible::Name), QStringLiteral("Key file checked"));
    done->setAccessibleName(QString());
    EXPECT_TRUE(told(*done)->state().invisible) << "unnamed after it was told";
}

/// The items of `view` told as focused, by their names.
QStringList focusedItems(QWidget& view) {
    QStringList names;
    QAccessibleInterface* iface = told(view);
    // Looks at direct children and skips a null one. Names are gathered rather than counted, so a
    // failure says which item claimed the focus.
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface* item = iface->child(i); item != nullptr && item->state().focused)
            names << item->text(QAccessible::Name);
    return names;
}

TEST(KitAccessibilityTest, OnlyWhatHasTheKeyboardIsToldAsFocused) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("Atlas"), QStringLiteral("Tally")});
    list->setCurrentRow(1);
    auto* table = new QTableWidget(2, 2);
    // The one cell given an item, so the name "1.4" is enough to tell that it is the current cell
    // at row 1, column 1.
    table->setItem(1, 1, new QTableWidgetItem(QStringLiteral("1.4")));
    table->setCurrentCell(1, 1);
    auto* field = new QLineEdit;
    auto* notes = new QTextEdit;
    // The list type is spelled out because the four pointers are of different classes, and bare
    // braces would give the loop no common type.
    for (QWidget* each : std::initializer_list<QWidget*>{list, table, field, notes})
        column->addWidget(each);
    window.show();
    // Focus takes hold only in the active window, and each step below depends on where the
    // keyboard really is.
    QApplication::setActiveWindow(&window);

    // The keyboard goes from field to list to table on purpose: each view is asked with its
    // current item unchanged, so the answers can differ through the focus alone.
    field->setFocus();
    EXPECT_TRUE(focusedItems(*list).isEmpty()) << "the list's current row, the keyboard in a field";
    EXPECT_TRUE(focusedItems(*table).isEmpty()) << "the table's current cell, the keyboard in a field";
    list->setFocus();
    EXPECT_EQ(focusedItems(*list), QStringList{QStringLiteral("Tally")});
    table->setFocus();
    EXPECT_EQ(focusedItems(*table), QStringList{QStringLiteral("1.4")});
    EXPECT_TRUE(focusedItems(*list).isEmpty());
    // A hidden list (the sidebar while the tour shows) has none of its items shown, nor focused.
    list->setFocus();
    list->hide();
    EXPECT_TRUE(focusedItems(*list).isEmpty());
    // Child 1 is "Tally", still the current row, which shows that hiding the list reaches its
    // items too.
    EXPECT_TRUE(told(*list)->child(1)->state().invisible);

    // A text box is focused itself; the viewport Qt hands its focus to isn't told so too.
    notes->setFocus();
    EXPECT_TRUE(told(*notes)->state().focused);
    EXPECT_FALSE(told(*notes->viewport())->state().focused);
}

TEST(KitAccessibilityTest, ChoosingAListItemMakesItTheCurrentOneAsAClickDoes) {
    QListWidget list;
    list.addItems({QStringLiteral("General"), QStringLiteral("Apple"), QStringLiteral("Keys")});
    // Starts on "General", so that choosing "Apple" has to move both the current row and the
    // selection.
    list.setCurrentRow(0);
    QAccessibleInterface* apple = told(list)->child(1);
    ASSERT_NE(apple->actionInterface(), nullptr);
    // Toggling is what an assistive tool asks for when it chooses an item. It goes through the
    // item's interface, with no mouse or key event sent.
    apple->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_TRUE(apple->state().selected);
    // Exactly one item, so "General" was let go and "Apple" wasn't merely added to it.
    EXPECT_EQ(list.selectedItems().size(), 1);
    EXPECT_EQ(apple->role(), QAccessible::ListItem);
    EXPECT_EQ(apple->text(QAccessible::Name), QStringLiteral("Apple"));
}

} // namespace
} // namespace qm::kit
