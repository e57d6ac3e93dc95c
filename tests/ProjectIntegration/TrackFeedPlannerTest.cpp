/*
 * Checks plans that point one build configuration at a feed of its own without changing what the
 * other one reads. The tests adjust the fixture's inspection to say where the address is kept now,
 * plan for a named configuration, then look up settings by object ID in the planned project text.
 * A plan hands back whole file texts; a test that needs them in place writes them itself and plans
 * again.
 */
#include "PlanningFixtures.hpp"

#include "ProjectIntegration/TrackFeedPlanner.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

const Url betaFeed = *Url::parse("https://updates.example.com/tiny/beta/appcast.xml");

class TrackFeedPlannerTest : public ::testing::Test {
protected:
    // Built anew for each test, so edits to the inspection or the files don't carry over.
    TinyProject tiny;
};

TEST_F(TrackFeedPlannerTest, AFeedFromABuildSettingOfItsOwnChangesOneConfiguration) {
    tiny.inspection.sparkle.feedLocation = SettingLocation::buildSetting("MY_FEED");
    // A plan that did read it would throw, as the Failures test shows.
    fs::remove(tiny.infoPlist()); // not read in this case
    const auto plan = TrackFeedPlanner::plan(tiny.inspection, "Release", betaFeed);
    ASSERT_TRUE(plan);
    EXPECT_EQ(titlesOf(*plan), std::vector<std::string>{"Point the Release configuration at its own feed"});
    const auto objects = openstepObjects(plan->files.at(tiny.projectFile().string()));
    EXPECT_EQ(objects[releaseID]["buildSettings"]["MY_FEED"], betaFeed.text());
    EXPECT_FALSE(objects[debugID]["buildSettings"].contains("MY_FEED"));
    // The folder is the feed address without its last part: .../tiny/beta/appcast.xml gives
    // .../tiny/beta/, which is also the download prefix.
    EXPECT_EQ(plan->location.folder.text(), "https://updates.example.com/tiny/beta/");
    EXPECT_EQ(plan->location.downloadPrefix.text(), "https://updates.example.com/tiny/beta/");
    EXPECT_EQ(plan->location.feedURL, betaFeed);

    // Once the configuration reads that feed there is nothing to change.
    writeFile(tiny.projectFile(), plan->files.at(tiny.projectFile().string()));
    // Only the project file has changed since the first plan, not the inspection, so the answer
    // has to come from the text on disk.
    EXPECT_EQ(TrackFeedPlanner::plan(tiny.inspection, "Release", betaFeed), std::nullopt);
}

TEST_F(TrackFeedPlannerTest, ALiteralAddressMovesIntoABuildSetting) {
    writeFile(tiny.infoPlist(), "<plist version=\"1.0\">\n<dict>\n\t<key>SUFeedURL</key>\n\t<string>"
                                "https://updates.example.com/tiny/appcast.xml</string>\n</dict>\n</plist>\n");
    tiny.inspection.sparkle.feedURL = "https://updates.example.com/tiny/appcast.xml";
    tiny.inspection.sparkle.feedLocation = SettingLocation::infoPlistLiteral();
    const auto plan = TrackFeedPlanner::plan(tiny.inspection, "Debug", betaFeed);
    ASSERT_TRUE(plan);
    EXPECT_EQ(titlesOf(*plan), (std::vector<std::string>{"Point the Debug configuration at its own feed",
                                                         "Read the update address from a build setting"}));
    const auto objects = openstepObjects(plan->files.at(tiny.projectFile().string()));
    EXPECT_EQ(objects[debugID]["buildSettings"]["SPARKLE_FEED_URL"], betaFeed.text());
    // Both configurations shared the literal in Info.plist. Once that becomes $(SPARKLE_FEED_URL),
    // Release needs the old address as its own value or it would lose its feed.
    EXPECT_EQ(objects[releaseID]["buildSettings"]["SPARKLE_FEED_URL"], "https://updates.example.com/tiny/appcast.xml");
    EXPECT_EQ(plistlibRead(plan->files.at(tiny.infoPlist().string()))["SUFeedURL"], "$(SPARKLE_FEED_URL)");
}

TEST_F(TrackFeedPlannerTest, NoAddressYetSetsOnlyTheChosenConfiguration) {
    const auto plan = TrackFeedPlanner::plan(tiny.inspection, "Debug", betaFeed);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->changes.size(), 2u);
    const auto objects = openstepObjects(plan->files.at(tiny.projectFile().string()));
    // There was no earlier address to carry over, so Release doesn't get the key.
    EXPECT_FALSE(objects[releaseID]["buildSettings"].contains("SPARKLE_FEED_URL"));

    // An Info.plist that already reads the setting needs no change.
    writeFile(tiny.infoPlist(), plan->files.at(tiny.infoPlist().string()));
    // The planned project file was not written, only Info.plist, so the configuration's change is
    // still due.
    const auto again = TrackFeedPlanner::plan(tiny.inspection, "Debug", betaFeed);
    ASSERT_TRUE(again);
    EXPECT_EQ(titlesOf(*again), std::vector<std::string>{"Point the Debug configuration at its own feed"});
}

TEST_F(TrackFeedPlannerTest, Failures) {
    // Configuration names are matched by case: "release" is not "Release".
    EXPECT_EQ(fakes::thrown<SetupError>([&] { TrackFeedPlanner::plan(tiny.inspection, "release", betaFeed); }),
              SetupError::projectFile("Tiny has no release configuration."));
    fs::remove(tiny.infoPlist());
    EXPECT_EQ(fakes::thrown<SetupError>([&] { TrackFeedPlanner::plan(tiny.inspection, "Debug", betaFeed); }),
              SetupError::projectFile("Tiny's Info.plist couldn't be read."));
    // Info.plist is still missing here, so the missing app has to be noticed before that file is
    // read.
    auto noApp = tiny.inspection;
    noApp.app.reset();
    EXPECT_EQ(fakes::thrown<SetupError>([&] { TrackFeedPlanner::plan(noApp, "Debug", betaFeed); }),
              SetupError::noApp());
}

} // namespace
} // namespace qm::testing
