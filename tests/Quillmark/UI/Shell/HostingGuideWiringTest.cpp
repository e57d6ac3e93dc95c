// The hosting guide as App Settings and the connect sheet reach it: through the coordinator, built by the shell's
// sheet factory, on the sheet that asks, over the app's own simulated Cloudflare account.
#include "Cloudflare/SimulatedCloudflare.hpp"
#include "Quillmark/Model/CloudflareSetupSession.hpp"
#include "Quillmark/UI/CloudflareSetup/CloudflareHostingGuide.hpp"
#include "Quillmark/UI/Coordinator/Coordinator.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"
#include "ShellHarness.hpp"
#include "fakes/VirtualTime.hpp"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::ShellHarness;

TEST(HostingGuideWiringTest, AppSettingsSetsUpSimulatedHostingThroughTheCoordinator) {
    ShellHarness s;
    s.startUp();
    s.load();
    const Project project = s.addProject("Pebble");
    {
        SimulatedCloudflare account(*s.app().env.simulatedCloudflareRoot, {}, *s.clock);
        auto world = account.readWorld();
        world.zones = {CloudflareZone{"zone-1", "example.org", true, {"ada.ns.cloudflare.com"}, std::nullopt}};
        account.writeWorld(world);
    }
    // App Settings stands for the sheet that asks.
    QDialog appSettings(s.delegate->mainWindow());
    appSettings.show();
    std::vector<R2HostingResult> taken;
    const auto session = s.delegate->coordinator()->showHostingGuide(
        HostingGuideRequest{project.name,
                            {project.name, project.bundleIdentifier},
                            std::nullopt,
                            [&](R2HostingResult r) { taken.push_back(std::move(r)); },
                            {}},
        &appSettings);
    ASSERT_NE(session, nullptr);
    auto* guide = appSettings.findChild<CloudflareHostingGuide*>();
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(guide->session(), session);
    EXPECT_EQ(session->appName(), "Pebble");

    const auto settle = [&](const std::function<bool()>& done) {
        return fakes::settleInVirtualTime(s.queue, *s.clock, done, [] { QApplication::processEvents(); });
    };
    session->domain = "updates.example.org";
    session->begin();
    ASSERT_TRUE(settle([&] { return session->phase.get().kind == CloudflareSetupSession::Phase::Case::offerMake; }));
    session->acceptOffer();
    ASSERT_TRUE(settle([&] { return session->phase.get().kind == CloudflareSetupSession::Phase::Case::finished; }));
    s.queue.runUntilIdle();
    testing::saveScreenshot(*guide, "hosting-guide-from-app-settings");
    auto* use = guide->findChild<QPushButton*>(QStringLiteral("guideAction_useResult"));
    ASSERT_NE(use, nullptr);
    QTest::mouseClick(use, Qt::LeftButton);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].folder, "https://updates.example.org/pebble/");
    EXPECT_EQ(taken[0].upload.bucket, "updates-example-org");
    ASSERT_NE(taken[0].claim, nullptr);
    EXPECT_TRUE(appSettings.isVisible()) << "the asking sheet stays";
    taken[0].claim->finish(true);
    settle([] { return backgroundWorkInFlight() == 0; });
}

} // namespace
} // namespace qm
