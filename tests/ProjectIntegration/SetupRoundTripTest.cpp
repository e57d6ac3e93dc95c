#include "EditingTestSupport.hpp"
#include "StandinSupport.hpp"

#include "ProjectIntegration/ProjectInspector.hpp"
#include "ProjectIntegration/ProjectWriter.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

struct RoundTrip {
    std::string sample;
    std::string container; ///< relative to the sample's folder
    // Compared with the whole list found after setup, wording included. Empty means the project
    // has to end up ready.
    std::vector<std::string> reasonsLeft; ///< what setup can't do for this project
};

// Puts "; " after each text, so {"a", "b"} gives "a; b; " and an empty list gives an empty string.
std::string reasonsJoined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& text : texts)
        out += text + "; ";
    return out;
}

/// Plan for review, plan again with the key, apply, then inspect again through the stand-ins: the project is
/// ready, and undoing the setup gives back every file byte for byte.
TEST(SetupRoundTripTest, EverySampleThatNeedsSetupIsReadyAfterIt) {
    const std::vector<RoundTrip> cases{
        {"Tally", "Tally.xcodeproj", {}},
        {"Inkwell", "Inkwell.xcodeproj", {}},
        // An embedded framework is the user's to update; setup does everything else.
        {"Studio", "Studio.xcworkspace", {"Sparkle 2.3.2 is older than 2.4"}},
    };
    const auto location = UploadLocation::forFolder(*Url::parse("https://updates.example.com/app/"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        SampleCopy copy(c.sample);
        ProcessToolRunner runner(testEnvironment(copy.folder.path()));
        const ProjectInspector inspector =
            ProjectInspector(runner, std::nullopt, std::nullopt, standinPaths())
                .withIconCacheFolder(copy.folder.path() / "icons");
        const fs::path container = copy.root / c.container;
        const auto before = inspector.inspect(container, std::nullopt, "Release");
        // A failed ASSERT leaves the whole test, so the samples after this one aren't tried.
        ASSERT_EQ(before.readiness, Readiness::needsSetup()) << reasonsJoined(before.setupReasons);

        const auto review = SetupPlanner::plan(before, location);
        // Same inspection, now with a key. The counts must agree, or the review would list a
        // different number of changes from the plan that gets applied.
        const auto real = SetupPlanner::plan(before, location, std::string("dGhlIHB1YmxpYyBrZXkgb2YgdGhlIGFwcA=="));
        EXPECT_EQ(review.changeCount(), real.changeCount());
        EXPECT_EQ(SetupPlanner::leavesSparkleOutdated(before, real), !c.reasonsLeft.empty());
        std::map<std::string, std::optional<std::string>> original;
        // Has to be read before apply. A file that setup will create has no text yet, so after the
        // undo it must be missing again.
        for (const auto& [path, text] : real.files)
            original[path] = files::readIfPresent(path);

        ProjectWriter writer{BackupManager(copy.folder.path() / "backups")};
        const auto record = writer.apply(real, "Set Up");
        const auto after = inspector.inspect(container, std::nullopt, "Release");
        EXPECT_EQ(after.setupReasons, c.reasonsLeft);
        // Studio keeps its Sparkle reason, so only the list of reasons is checked for it.
        if (c.reasonsLeft.empty()) {
            EXPECT_EQ(after.readiness, Readiness::ready()) << reasonsJoined(after.setupReasons);
        }
        EXPECT_EQ(after.sparkle.feedURL, location.feedURL.text());
        // A key the project already had must survive; the one passed to the planner is expected
        // only where the inspection found none.
        EXPECT_EQ(after.sparkle.publicKey, before.sparkle.publicKey.value_or("dGhlIHB1YmxpYyBrZXkgb2YgdGhlIGFwcA=="));

        // Planning again finds nothing left to change in the files.
        const auto again = SetupPlanner::plan(after, location, std::string("dGhlIHB1YmxpYyBrZXkgb2YgdGhlIGFwcA=="));
        // The titles are gathered only when the expectation fails, to say which changes came back.
        EXPECT_TRUE(again.files.empty()) << reasonsJoined([&] {
            std::vector<std::string> titles;
            for (const auto& change : again.changes)
                titles.push_back(change.title);
            return titles;
        }());

        writer.undo(record);
        for (const auto& [path, text] : original)
            EXPECT_EQ(files::readIfPresent(path), text) << path;
    }
}

TEST(SetupRoundTripTest, TheDemoProjectIsSetUpAlready) {
    SampleCopy copy("Pebble");
    ProcessToolRunner runner(testEnvironment(copy.folder.path()));
    const ProjectInspector inspector = ProjectInspector(runner, std::nullopt, std::nullopt, standinPaths())
                                           .withIconCacheFolder(copy.folder.path() / "icons");
    const auto inspection = inspector.inspect(copy.root / "Pebble.xcodeproj", std::nullopt, "Release");
    ASSERT_EQ(inspection.readiness, Readiness::ready()) << reasonsJoined(inspection.setupReasons);
    ASSERT_TRUE(inspection.sparkle.feedURL);
    // Planning for the project's own feed address leaves no difference for the planner to write.
    const auto location = UploadLocation::forFeedURL(*Url::parse(*inspection.sparkle.feedURL));
    const auto plan = SetupPlanner::plan(inspection, location);
    EXPECT_TRUE(plan.changes.empty());
    EXPECT_TRUE(plan.files.empty());
    EXPECT_FALSE(plan.needsNewKey);
}

} // namespace
} // namespace qm::testing
