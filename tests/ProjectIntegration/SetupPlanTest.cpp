/*
 * Checks the small building blocks of a setup plan: the identity of changes, the raw names of
 * their kinds, error texts, equality of plans, relative paths and fixed texts. The values are made
 * by hand, and no project is set up for the paths they mention.
 */
#include "ProjectIntegration/LineDiff.hpp"
#include "ProjectIntegration/SetupError.hpp"
#include "ProjectIntegration/SetupPlan.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(SetupPlanTest, ChangesAreIdentifiedByKindAndPath) {
    PlannedChange change{PlannedChange::Kind::convertVersions, "Let Xcode fill in the version numbers",
                         "/a/B/Info.plist", "x", "y", "diff", std::nullopt};
    EXPECT_EQ(change.id(), "convertVersions/a/B/Info.plist");
    EXPECT_FALSE(change.createsFile());
    // A change without earlier text counts as creating its file, so dropping this value is enough
    // to flip createsFile().
    change.before.reset();
    change.diff = LineDiff::unifiedDiff("", "text\n", "B/Info.plist");
    EXPECT_TRUE(change.createsFile());
    EXPECT_TRUE(change.diff.starts_with("--- /dev/null\n"));
}

TEST(SetupPlanTest, KindsReadOnlyTheirExactRawValues) {
    EXPECT_EQ(plannedChangeKind("linkEntitlements"), PlannedChange::Kind::linkEntitlements);
    // A wrong capital, an empty text and a trailing space are refused, so reading a kind neither
    // folds case nor trims.
    for (const char* text : {"LinkEntitlements", "", "addSparklePackage "})
        EXPECT_EQ(plannedChangeKind(text), std::nullopt) << text;
    // Relies on linkEntitlements being the last kind and on the values running from 0 without
    // gaps. A kind added after it would escape this round trip unless the bound moves.
    for (int i = 0; i <= static_cast<int>(PlannedChange::Kind::linkEntitlements); ++i) {
        const auto kind = static_cast<PlannedChange::Kind>(i);
        EXPECT_EQ(plannedChangeKind(rawValue(kind)), kind);
    }
}

TEST(SetupPlanTest, ErrorsDescribeThemselves) {
    // Of the whole path, just the file name enters the message.
    EXPECT_STREQ(SetupError::changedSinceReview("/Users/x/App/App/Info.plist").what(),
                 "Info.plist changed since Quillmark read it. Review the changes again.");
    EXPECT_STREQ(SetupError::projectFile("").what(), "");
    EXPECT_STREQ(SetupError::write("disk full").what(), "Quillmark couldn't save the change: disk full");
    EXPECT_STREQ(SetupError::noApp().what(), "Quillmark couldn't find the app target to set up.");
}

TEST(SetupPlanTest, EmptyPlansCompareByKeyNeedAndLocation) {
    const auto location = SetupPlanner::placeholderLocation();
    auto a = SetupPlan::empty(location);
    auto b = SetupPlan::empty(location);
    EXPECT_EQ(a.changeCount(), 0u);
    EXPECT_EQ(a, b);
    b.needsNewKey = true;
    EXPECT_NE(a, b);
    EXPECT_EQ(location.folder.text(), "https://localhost/");
}

TEST(SetupPlanTest, DiffLabelsArePathsBelowTheSourceRoot) {
    using SetupPlanner::relativePath;
    EXPECT_EQ(relativePath("/Users/a/App/App/Info.plist", "/Users/a/App"), "App/Info.plist");
    // This root is a prefix of the text but not a parent folder, so the path comes back whole.
    EXPECT_EQ(relativePath("/Users/a/App/App/Info.plist", "/Users/a/Ap"), "/Users/a/App/App/Info.plist");
    EXPECT_EQ(relativePath("/Users/a/App/App/Info.plist", "/Users/a/App/"), "App/Info.plist");
    EXPECT_EQ(relativePath("/Users/a/App/App/Info.plist", "/Users/./a/App/."), "App/Info.plist");
}

TEST(SetupPlanTest, TheEmptyInfoPlistIsXcodesSixLines) {
    EXPECT_EQ(SetupPlanner::emptyInfoPlist.size(), 188u);
    EXPECT_EQ(SetupPlanner::placeholderKey.size(), 34u);
}

} // namespace
} // namespace qm
