// The view kit's pure rules, as tables.
#include "Quillmark/UI/Kit/AppIconView.hpp"
#include "Quillmark/UI/Kit/DetailsTextView.hpp"
#include "Quillmark/UI/Kit/PageView.hpp"
#include "Quillmark/UI/Kit/ProblemCardView.hpp"
#include "Quillmark/UI/Kit/ProgressRingView.hpp"
#include "Quillmark/UI/Kit/StepPillView.hpp"

#include <gtest/gtest.h>

namespace qm::kit {
namespace {

// Checks the functions that work out what the kit's views show, by value alone: no widget is made
// and no event is sent. Rules with several inputs run as tables, one loop over rows of inputs and
// the expected result. Many rows sit on an edge, such as a page no wider than its margins or a
// move of exactly half a point, so a changed limit or rounding shows up here. The tests share no
// state and can run in any order.
TEST(PageGeometryTest, ColumnWidthAndInsetConstants) {
    struct Case {
        double visible, maxWidth, top, bottom;
        PageGeometry expected;
    };
    // The column is the visible width less 56, held between 0 and the maximum: 600 gives 544, 1000
    // gives the cap of 640, 40 gives 0. The insets give minus their sum and half of bottom less
    // top: 10 and 30 give -40 and 10.
    const Case cases[] = {
        {600, 640, 0, 0, {544, 0, 0}}, {1000, 640, 0, 0, {640, 0, 0}},     {40, 640, 0, 0, {0, 0, 0}},
        {56, 600, 0, 0, {0, 0, 0}},    {800, 600, 52, 0, {600, -52, -26}}, {800, 600, 10, 30, {600, -40, 10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pageGeometry(c.visible, c.maxWidth, c.top, c.bottom), c.expected) << c.visible << " " << c.top;
}

TEST(PageGeometryTest, MovesUnderHalfAPointCauseNoSecondLayout) {
    const PageGeometry shown{544, -52, -26};
    EXPECT_FALSE(pageNeedsLayout(shown, {544.4, -52, -26}, true));
    EXPECT_TRUE(pageNeedsLayout(shown, {544.5, -52, -26}, true));
    EXPECT_TRUE(pageNeedsLayout(shown, {544, -51.5, -26}, false));
    // Only a centred page cares about its centring.
    EXPECT_FALSE(pageNeedsLayout(shown, {544, -52, -20}, false));
    EXPECT_TRUE(pageNeedsLayout(shown, {544, -52, -20}, true));
}

TEST(ProgressRingRulesTest, PercentRoundsHalvesUpAndSweepHasAFloor) {
    EXPECT_EQ(percentText(0.125), QStringLiteral("13 percent"));
    EXPECT_EQ(percentText(0.5), QStringLiteral("50 percent"));
    EXPECT_EQ(percentText(1), QStringLiteral("100 percent"));
    EXPECT_EQ(percentText(0), QStringLiteral("0 percent"));
    EXPECT_EQ(percentText(0.994), QStringLiteral("99 percent"));

    // An empty ring still shows 7.2 degrees, 2 % of the circle. A fraction over 1 stops at 360,
    // and the flag fills the ring whatever the fraction.
    EXPECT_DOUBLE_EQ(ringSweep(0, false), 7.2);
    EXPECT_DOUBLE_EQ(ringSweep(0.5, false), 180);
    EXPECT_DOUBLE_EQ(ringSweep(1.2, false), 360);
    EXPECT_DOUBLE_EQ(ringSweep(0.1, true), 360);
}

TEST(DetailsTextRulesTest, FollowsTheEndOnlyWhenTheReaderIsThere) {
    // The slack grows with the range: 1 short of 100 and 10 short of 1000 still count as the end,
    // 2 and 20 don't.
    EXPECT_TRUE(followsEnd(0, 0)); // nothing to scroll yet: a growing log keeps showing its end
    EXPECT_TRUE(followsEnd(100, 100));
    EXPECT_TRUE(followsEnd(99, 100));
    EXPECT_FALSE(followsEnd(98, 100));
    EXPECT_TRUE(followsEnd(990, 1000));
    EXPECT_FALSE(followsEnd(980, 1000));
    EXPECT_FALSE(followsEnd(0, 100));
}

TEST(AppIconRulesTest, PlaceholderColourAndLetter) {
    struct Case {
        std::string name;
        std::size_t index;
        QString letter;
    };
    // The index is the sum of the name's code points modulo 6, not of its UTF-8 bytes: the rocket
    // adds 0x1F680 once. The letter is the first character as a reader sees it, in upper case, so
    // a combining accent stays with its "e".
    const Case cases[] = {
        {"", 0, "?"},
        {"A", 5, "A"},  // 65 % 6
        {"Ab", 1, "A"}, // 163 % 6
        {"notes", (110 + 111 + 116 + 101 + 115) % 6, "N"},
        {"e\xCC\x81lan", (101 + 769 + 108 + 97 + 110) % 6, QString::fromUtf8("E\xCC\x81")},
        {"\xF0\x9F\x9A\x80 Rocket", (0x1F680 + 32 + 82 + 111 + 99 + 107 + 101 + 116) % 6,
         QString::fromUtf8("\xF0\x9F\x9A\x80")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(placeholderColourIndex(c.name), c.index) << c.name;
        EXPECT_EQ(placeholderLetter(c.name), c.letter) << c.name;
    }
    EXPECT_EQ(placeholderPalette()[5], QColor::fromRgbF(0.75f, 0.22f, 0.43f));
    EXPECT_EQ(placeholderPalette()[1], QColor::fromRgbF(0.12f, 0.48f, 0.45f));
    const QColor top = placeholderTopColour(QColor::fromRgbF(0, 0, 0));
    EXPECT_NEAR(top.redF(), 0.18, 0.01);
}

TEST(ProblemCardRulesTest, ButtonsAndToggle) {
    using A = Problem::Action;
    struct Case {
        std::optional<A> main, secondary;
        std::string details;
        std::vector<std::string> howTo;
        std::optional<std::string> toggle;
    };
    // The toggle appears when there is something to unfold that neither button unfolds itself.
    // Steps alone give "Show Me How", but none beside a showMeHow button; details give "Details"
    // even there.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "", {}, std::nullopt},
        {A::tryAgain, std::nullopt, "log", {}, "Details"},
        {A::tryAgain, std::nullopt, "", {"Do this"}, "Show Me How"},
        {A::showMeHow, std::nullopt, "", {"Do this"}, std::nullopt},
        {A::showMeHow, A::discard, "log", {"Do this"}, "Details"},
        // "Show Details" unfolds the details itself: no second control for them.
        {A::showDetails, A::startOver, "stapler: The validate action failed", {}, std::nullopt},
        {A::showDetails, A::cancelStagedRelease, "", {"Do this"}, std::nullopt},
        {A::tryAgain, A::showDetails, "log", {"Do this"}, std::nullopt},
    };
    for (const auto& c : cases) {
        Problem problem;
        problem.title = "T";
        problem.mainAction = c.main;
        problem.secondaryAction = c.secondary;
        problem.details = c.details;
        problem.howTo = c.howTo;
        EXPECT_EQ(problemCardButtons(problem), (ProblemCardButtons{c.main, c.secondary, c.toggle}));
    }
    EXPECT_EQ(numberedSteps({"Open Xcode", "Click Accounts"}),
              (std::vector<std::string>{"1. Open Xcode", "2. Click Accounts"}));
}

TEST(StepPillRulesTest, LookOfEachState) {
    using JobProgress::StepState;
    EXPECT_EQ(pillLook(StepState::current, true).accessibleValue, "Stopped");
    EXPECT_EQ(pillLook(StepState::current, true).symbol, "xmark.circle.fill");
    // A running step names no symbol: StepPillView spins in that state.
    EXPECT_EQ(pillLook(StepState::current, false).symbol, std::nullopt);
    EXPECT_EQ(pillLook(StepState::current, false).titleWeight, Weight::semibold);
    // "Stopped" counts only for the current step.
    EXPECT_EQ(pillLook(StepState::done, true), pillLook(StepState::done, false));
    EXPECT_EQ(pillLook(StepState::done, false).accessibleValue, "Done");
    EXPECT_EQ(pillLook(StepState::pending, true), pillLook(StepState::pending, false));
    EXPECT_EQ(pillLook(StepState::pending, false).accessibleValue, "Not started");
    EXPECT_TRUE(pillLook(StepState::pending, false).secondaryTitle);
}

} // namespace
} // namespace qm::kit
