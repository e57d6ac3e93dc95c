// What assistive tools are told about the kit's views and Qt's own controls once the kit's accessibility is
// installed (as the program and the test main do): values, states, roles and plain-text descriptions.
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/KitAccessibility.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/ProgressRingView.hpp"
#include "Quillmark/UI/Kit/SegmentedControl.hpp"
#include "Quillmark/UI/Kit/StepPillView.hpp"

#include <QAccessible>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qm::kit {
namespace {

QAccessibleInterface* told(QWidget& widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&widget);
    EXPECT_NE(iface, nullptr);
    return iface;
}

TEST(KitAccessibilityTest, TheProgressRingHandsItsValueToTheValueInterface) {
    ProgressRingView ring(168);
    ring.setFraction(0.125);
    QAccessibleValueInterface* value = told(ring)->valueInterface();
    ASSERT_NE(value, nullptr) << "the bridge exports a value only through Qt's value interface";
    EXPECT_EQ(value->currentValue().toInt(), 13);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    EXPECT_EQ(told(ring)->text(QAccessible::Value), QStringLiteral("13 percent"));
}

TEST(KitAccessibilityTest, AStepPillIsHeardWithItsState) {
    const struct {
        JobProgress::StepState state;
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
        EXPECT_EQ(told(pill)->text(QAccessible::Name).toStdString(), each.heard);
    }
}

TEST(KitAccessibilityTest, AComboBoxIsNamedByItsLabelAndTellsItsChoiceAsItsValue) {
    QWidget form;
    auto* layout = new QFormLayout(&form);
    auto* named = new QComboBox;
    named->addItems({QStringLiteral("Atlas"), QStringLiteral("Atlas Helper")});
    named->setAccessibleName(QStringLiteral("Scheme"));
    auto* labelled = new QComboBox;
    labelled->addItems({QStringLiteral("Release"), QStringLiteral("Debug")});
    auto* label = new QLabel(QStringLiteral("Configuration"));
    label->setBuddy(labelled);
    layout->addRow(QStringLiteral("Scheme"), named);
    layout->addRow(label, labelled);

    EXPECT_EQ(told(*named)->text(QAccessible::Name), QStringLiteral("Scheme"));
    EXPECT_EQ(told(*named)->text(QAccessible::Value), QStringLiteral("Atlas"));
    EXPECT_EQ(told(*named)->role(), QAccessible::ComboBox);
    EXPECT_EQ(told(*labelled)->text(QAccessible::Name), QStringLiteral("Configuration"));
    labelled->setCurrentIndex(1);
    EXPECT_EQ(told(*labelled)->text(QAccessible::Value), QStringLiteral("Debug"));
}

TEST(KitAccessibilityTest, SegmentsAreRadioButtonsOrPageTabsAndAChoiceIsSelectedAsAState) {
    SegmentedControl choice({QStringLiteral("ZIP"), QStringLiteral("DMG")});
    choice.setSelected(1);
    EXPECT_EQ(told(*choice.segment(0))->role(), QAccessible::RadioButton);
    EXPECT_TRUE(told(*choice.segment(1))->state().checked);

    SegmentedControl tabs({QStringLiteral("Build"), QStringLiteral("Signing")});
    tabs.presentAsTabs();
    tabs.setSelected(0);
    EXPECT_EQ(told(tabs)->role(), QAccessible::PageTabList);
    EXPECT_EQ(told(*tabs.segment(0))->role(), QAccessible::PageTab);
    EXPECT_TRUE(told(*tabs.segment(0))->state().selected);
    EXPECT_FALSE(told(*tabs.segment(1))->state().selected);

    QPushButton pill(QStringLiteral("Major && Minor"));
    setAccessibleSelected(pill, false);
    EXPECT_FALSE(told(pill)->state().selected);
    setAccessibleSelected(pill, true);
    EXPECT_TRUE(told(pill)->state().selected);
    EXPECT_TRUE(told(pill)->text(QAccessible::Description).isEmpty()) << "a state, not a description";
    EXPECT_EQ(told(pill)->text(QAccessible::Name), QStringLiteral("Major & Minor"));
}

TEST(KitAccessibilityTest, ToolTipsAreDescribedInPlainTextAndAnEmptyOneIsNone) {
    QPushButton button(QStringLiteral("Build && Release"));
    button.setToolTip(plainToolTip(QStringLiteral("Show or hide the sidebar & more")));
    EXPECT_EQ(told(button)->text(QAccessible::Description), QStringLiteral("Show or hide the sidebar & more"));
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
    row.show();
    EXPECT_TRUE(told(*decoration)->state().invisible) << "left out";
    EXPECT_EQ(told(*done)->role(), QAccessible::Graphic);
    EXPECT_FALSE(told(*done)->state().invisible);
}

} // namespace
} // namespace qm::kit
