// The alerts that name an app, a track or a project file keep their texts whole, and in their order from the
// leading edge, with the names a real user can give them.
#include "CoordinatorFixture.hpp"

#include "Quillmark/ReleaseScreens/ScreenFixtures.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsTexts.hpp"
#include "Quillmark/UI/Coordinator/CoordinatorTexts.hpp"
#include "Quillmark/UI/Presentation/AlertDialog.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"

#include "Platform/Text/Isolation.hpp"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

class HostileAlertsTest : public ::testing::TestWithParam<HostileName> {};

TEST_P(HostileAlertsTest, AlertsNamingTheAppItsTrackOrItsProject) {
    const std::string app = GetParam().text;
    const std::string trackName = GetParam().track.empty() ? GetParam().text : GetParam().track;
    const Track track = channelTrack(trackName);
    const Release release = screenRelease(screenProject(app), "1.5", "50");
    AlertRequest notAProject;
    notAProject.messageText = coordination::notAnXcodeProjectTitle(app + ".txt");
    notAProject.informativeText = "Quillmark connects an app through its Xcode project (.xcodeproj) or workspace "
                                  "(.xcworkspace).";
    AlertRequest notMoved;
    notMoved.messageText = coordination::notMovedTitle(app);
    notMoved.informativeText =
        "That project doesn't build " + text::isolated(app) + ". Choose " + text::isolated(app) + "'s own project.";
    AlertRequest removeTrack;
    removeTrack.messageText = "Remove the " + text::isolated(trackName) + " track?";
    removeTrack.informativeText = appsettings::removeTrackMessage(track, 1, app);
    removeTrack.buttons = {AlertButton{"Remove Track", true, false}, AlertButton{"Cancel", false, true}};
    const std::pair<const char*, AlertRequest> alerts[] = {
        {"not-a-project", notAProject},
        {"not-moved", notMoved},
        {"remove-track", removeTrack},
        {"cancel-staged", coordination::cancelStagedQuestion(app, release, false)},
        {"already-live", coordination::alreadyLiveWarning(app, release)},
    };
    QWidget window;
    window.setGeometry(100, 60, 820, 600);
    window.show();
    for (const auto& [name, request] : alerts) {
        SCOPED_TRACE(name);
        kit::AlertDialog alert(request, &window);
        alert.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&alert));
        expectWholeLayout(alert, std::string("hostile-alert-") + name + "-" + GetParam().label);
    }
}

// The alerts and panels the coordinator opens for the app itself, while a release of it runs and after: each names
// the app set apart (the harness checks every alert and panel it recorded when it ends).
TEST_P(HostileAlertsTest, TheCoordinatorsAlertsAndPanelsForTheApp) {
    CoordinatorWorld w;
    Project project = w.connect("Tally");
    project.name = GetParam().text;
    w.h.run(w.h->saveProject(project));
    const Release release = w.stage(project, "1.5", "50");
    w.workingJob(project);
    w.coordinator->cancelStagedRelease(release);
    w.coordinator->rename(project.id);
    w.h->jobs.set({});
    w.coordinator->rename(project.id);
    w.coordinator->locateProject(project);
    w.settle();
    EXPECT_EQ(w.h.dialogs.alerts.size(), 3u) << "the two refusals and the rename";
    EXPECT_EQ(w.h.dialogs.openPanels.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Names, HostileAlertsTest, ::testing::ValuesIn(hostileNames()),
                         [](const auto& info) { return info.param.label; });

} // namespace
} // namespace qm::testing
