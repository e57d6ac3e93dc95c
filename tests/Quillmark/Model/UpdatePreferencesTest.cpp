#include "Quillmark/Model/UpdatePreferences.hpp"

#include "Platform/Observation/ObservationLoop.hpp"
#include "Quillmark/Model/InformingUpdater.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

class UpdatePreferencesTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualMainQueue queue;
    int informed = 0;
    InformingUpdater updater{clock, [this] { ++informed; }};
};

TEST_F(UpdatePreferencesTest, MirrorsTheUpdaterAndNotifiesOnlyChanges) {
    UpdatePreferences preferences(updater);
    EXPECT_FALSE(preferences.automaticallyChecks.get());
    EXPECT_FALSE(preferences.automaticallyDownloads.get());
    EXPECT_TRUE(preferences.canCheck.get());
    EXPECT_EQ(preferences.lastCheck.get(), std::nullopt) << "no check yet";
    EXPECT_FALSE(preferences.allowsAutomaticDownloads());

    int renders = 0;
    ObservationLoop loop(queue, [&] {
        ++renders;
        preferences.automaticallyChecks.get();
        preferences.lastCheck.get();
    });
    // The pane writes the updater first, then the mirror: one re-render, not two.
    updater.setAutomaticallyChecksForUpdates(true);
    preferences.automaticallyChecks = true;
    queue.runUntilIdle();
    EXPECT_EQ(renders, 2);
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());

    preferences.automaticallyChecks = true; // equal: nothing
    EXPECT_EQ(queue.runUntilIdle(), 0u);

    clock.advance(std::chrono::hours(1));
    updater.checkForUpdates();
    queue.runUntilIdle();
    EXPECT_EQ(renders, 3);
    EXPECT_EQ(preferences.lastCheck.get(), time::toTimestamp(clock.now()));
    EXPECT_EQ(informed, 1);
}

TEST_F(UpdatePreferencesTest, TheInformingUpdaterNeverDownloads) {
    UpdatePreferences preferences(updater);
    updater.setAutomaticallyDownloadsUpdates(true);
    EXPECT_FALSE(updater.automaticallyDownloadsUpdates());
    EXPECT_FALSE(updater.allowsAutomaticUpdates());
    EXPECT_FALSE(preferences.automaticallyDownloads.get());
}

TEST_F(UpdatePreferencesTest, AGoneMirrorHearsNothing) {
    { UpdatePreferences preferences(updater); }
    updater.setAutomaticallyChecksForUpdates(true); // would crash if the mirror were still called
    updater.checkForUpdates();
    EXPECT_EQ(informed, 1);
}

} // namespace
} // namespace qm
