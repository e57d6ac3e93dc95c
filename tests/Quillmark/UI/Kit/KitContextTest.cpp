// How a screen is wired: built with a ScreenContext, it hands a problem card's button to the coordinator.
#include "Quillmark/UI/Kit/ProblemCardView.hpp"
#include "Quillmark/UI/Support/ScreenHarness.hpp"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Clicks a problem card's secondary button and reads back, from the harness's recording
// coordinator, the one call that results.
TEST(ScreenContextTest, AProblemCardsButtonReachesTheCoordinatorWithItsProject) {
    testing::ScreenHarness h;
    const ScreenContext context = h.context();
    const Uuid projectID = Uuid::random();
    Problem problem;
    problem.title = "Quillmark couldn't read Notes's live feed";
    problem.mainAction = Problem::Action::tryAgain;
    // Differs from the main action, so a card that mixed up its two buttons would fail the check
    // on the action below.
    problem.secondaryAction = Problem::Action::importFeedFile;
    kit::ProblemCardView card(problem, true);
    // The card passes on just the action; project and problem come from the captures.
    card.onAction = [context, projectID, problem](Problem::Action action) {
        context.coordinator.perform(action, problem, projectID, std::nullopt);
    };
    QTest::mouseClick(card.secondaryButton(), Qt::LeftButton);
    ASSERT_EQ(h.coordinator.calls.size(), 1u);
    const auto& call = h.coordinator.calls.front();
    EXPECT_EQ(call.name, "perform");
    EXPECT_EQ(call.action, Problem::Action::importFeedFile);
    EXPECT_EQ(call.projectID, projectID);
    EXPECT_EQ(call.problem, problem);
}

} // namespace
} // namespace qm
