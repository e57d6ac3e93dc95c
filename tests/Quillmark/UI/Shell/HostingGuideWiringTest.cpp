// The hosting guide as App Settings and the connect sheet reach it: through the coordinator, built by the shell's
// sheet factory, on the sheet that asks, over the app's own simulated Cloudflare account.
#include "Cloudflare/SimulatedCloudflare.hpp"
#include "Quillmark/Model/CloudflareSetupSession.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsView.hpp"
#include "Quillmark/UI/CloudflareSetup/CloudflareHostingGuide.hpp"
#include "Quillmark/UI/Connect/ConnectSheetController.hpp"
#include "Quillmark/UI/Coordinator/Coordinator.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"
#include "ShellHarness.hpp"
#include "fakes/VirtualTime.hpp"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::ShellHarness;

/// Puts example.org, active, into the app's simulated Cloudflare account.
void addActiveZone(ShellHarness& s) {
    // The account's state lives under the app's root folder, so this separate object and the app's
    // own work on the same account. The tests below use the same means to look at the keys.
    SimulatedCloudflare account(*s.app().env.simulatedCloudflareRoot, {}, *s.clock);
    auto world = account.readWorld();
    // Replaces the whole list of zones and leaves the rest of the world as it was read. An address
    // the guide is given must lie under this zone, as updates.example.org does.
    world.zones = {CloudflareZone{"zone-1", "example.org", true, {"ada.ns.cloudflare.com"}, std::nullopt}};
    account.writeWorld(world);
}

/// The simulated account run.sh starts with: example.com, active.
void useRunScriptAccount(ShellHarness& s) {
    const auto root = *s.app().env.simulatedCloudflareRoot;
    // copy_file() fails if the folder isn't there, and without overwrite_existing it would also
    // fail on an account file already in place. Any earlier state in that file is replaced, so
    // call this before the guide starts.
    std::filesystem::create_directories(root);
    std::filesystem::copy_file(std::filesystem::path(QM_SOURCE_DIR) / "tests/data/simulation/cloudflare.json",
                               root / "cloudflare.json", std::filesystem::copy_options::overwrite_existing);
}

template <typename W> W* named(QWidget& parent, const char* name) {
    // Searches the whole tree below the parent and gives null if the name or the type doesn't
    // match. EXPECT is used because ASSERT works only in functions returning void; the test goes
    // on, and the null reaches the caller.
    auto* widget = parent.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

TEST(HostingGuideWiringTest, AppSettingsSetsUpSimulatedHostingThroughTheCoordinator) {
    ShellHarness s;
    s.startUp();
    s.load();
    const Project project = s.addProject("Pebble");
    addActiveZone(s);
    // App Settings stands for the sheet that asks.
    QDialog appSettings(s.delegate->mainWindow());
    appSettings.show();
    // A list and not a single value, so that the size check further down proves the callback ran
    // exactly once.
    std::vector<R2HostingResult> taken;
    // The last argument is the sheet that asks. The guide is made a child of it, which is how
    // findChild() gets hold of it below.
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

    // Drives the queue and the virtual clock, letting Qt handle its events in between, until the
    // condition holds. The result says whether it did, so a wait can be asserted.
    const auto settle = [&](const std::function<bool()>& done) {
        return fakes::settleInVirtualTime(s.queue, *s.clock, done, [] { QApplication::processEvents(); });
    };
    // Works on the session directly, without the guide's field and buttons. The order matters: the
    // address comes before begin(), and the offer can be accepted only once the phase has reached
    // offerMake.
    session->domain = "updates.example.org";
    session->begin();
    ASSERT_TRUE(settle([&] { return session->phase.get().kind == CloudflareSetupSession::Phase::Case::offerMake; }));
    session->acceptOffer();
    ASSERT_TRUE(settle([&] { return session->phase.get().kind == CloudflareSetupSession::Phase::Case::finished; }));
    // Lets the queue run dry after the phase has changed, before the finished step's button is
    // looked up.
    s.queue.runUntilIdle();
    testing::saveScreenshot(*guide, "hosting-guide-from-app-settings");
    auto* use = guide->findChild<QPushButton*>(QStringLiteral("guideAction_useResult"));
    ASSERT_NE(use, nullptr);
    QTest::mouseClick(use, Qt::LeftButton);
    ASSERT_EQ(taken.size(), 1u);
    // The folder is the chosen address followed by the app's name in lower case, Pebble giving
    // pebble. The bucket is the address with hyphens for its dots, so updates.example.org gives
    // updates-example-org.
    EXPECT_EQ(taken[0].folder, "https://updates.example.org/pebble/");
    EXPECT_EQ(taken[0].upload.bucket, "updates-example-org");
    ASSERT_NE(taken[0].claim, nullptr);
    EXPECT_TRUE(appSettings.isVisible()) << "the asking sheet stays";
    // The test plays the sheet that asked, so it has to settle the claim that came with the
    // result, as a save would.
    taken[0].claim->finish(true);
    // Work started by settling the claim may still be running; it is waited for before the harness
    // goes.
    settle([] { return backgroundWorkInFlight() == 0; });
}

// The whole road from App Settings, on the simulated account run.sh starts with: its "Set Up on Cloudflare…" opens
// the guide through the coordinator, the guide's buttons set up simulated hosting at the example address, the
// result lands in the Upload tab, and Save keeps the new key.
TEST(HostingGuideWiringTest, AppSettingsTakesTheGuidesSimulatedHostingAndSaveKeepsTheKey) {
    ShellHarness s;
    s.startUp();
    s.load();
    const Project project = s.addProject("Pebble");
    // This account holds example.com and not example.org, which is why the address typed below
    // differs from the other tests.
    useRunScriptAccount(s);
    const auto settle = [&](const std::function<bool()>& done) {
        return fakes::settleInVirtualTime(s.queue, *s.clock, done, [] { QApplication::processEvents(); });
    };
    s.delegate->coordinator()->showAppSettings(project.id, AppSettingsTab::updates);
    AppSettingsView* settings = nullptr;
    // The sheet isn't there as soon as it is asked for, so each round of the wait looks for it
    // again. The lambda sets the outer pointer, which is valid once the assertion has passed.
    ASSERT_TRUE(settle([&] {
        settings = s.delegate->mainWindow()->findChild<AppSettingsView*>();
        return settings && settings->isVisible();
    }));
    auto* setUp = named<QPushButton>(*settings, "updatesCloudflare");
    ASSERT_NE(setUp, nullptr);
    ASSERT_TRUE(setUp->isVisible() && setUp->isEnabled());
    QTest::mouseClick(setUp, Qt::LeftButton);
    // No wait is needed here: the guide exists by the time the click returns.
    auto* guide = settings->findChild<CloudflareHostingGuide*>();
    ASSERT_NE(guide, nullptr) << "App Settings asks the coordinator, which opens the guide on it";
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(guide->windowModality(), Qt::WindowModal);
    const auto session = guide->session();
    EXPECT_EQ(settings->guideSession(), session);
    EXPECT_EQ(session->appName(), "Pebble");
    EXPECT_FALSE(session->fixed()) << "an app not released yet chooses its address";
    testing::saveScreenshot(*guide, "hosting-guide-app-settings-start");

    QTest::keyClicks(named<QLineEdit>(*guide, "addressField"), "updates.example.com");
    // The queue runs between typing and clicking, so the guide has caught up with the address
    // before its begin button is pressed.
    s.queue.runUntilIdle();
    QTest::mouseClick(named<QPushButton>(*guide, "guideAction_begin"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return session->phase.get().kind == CloudflareSetupSession::Phase::Case::offerMake; }));
    testing::saveScreenshot(*guide, "hosting-guide-app-settings-offer");
    QTest::mouseClick(named<QPushButton>(*guide, "guideAction_acceptOffer"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return session->phase.get().kind == CloudflareSetupSession::Phase::Case::finished; }));
    testing::saveScreenshot(*guide, "hosting-guide-app-settings-finished");
    // The guide is deleted after its result is taken. A QPointer turns null at that moment, so the
    // wait can watch for it where the plain pointer would dangle.
    QPointer<CloudflareHostingGuide> alive(guide);
    QTest::mouseClick(named<QPushButton>(*guide, "guideAction_useResult"), Qt::LeftButton);
    settle([&] { return !alive; });
    EXPECT_FALSE(alive) << "the guide closes once its result is taken";
    EXPECT_TRUE(settings->isVisible());
    // The sheet was opened on the updates tab, so this shows that taking the result moved it to
    // the upload tab.
    EXPECT_EQ(settings->drafts().tab, AppSettingsTab::upload);
    EXPECT_EQ(settings->drafts().uploadFolder, "https://updates.example.com/pebble/");
    // Claim and key ID are fetched before Save, because the sheet may be gone afterwards and the
    // checks still need both.
    const auto claim = settings->hostingClaim();
    ASSERT_NE(claim, nullptr);
    const std::string keyID = claim->keyID();
    testing::saveScreenshot(*settings, "app-settings-after-hosting-guide");

    // Tells whether the sheet is still open after Save. If nothing was saved, the message further
    // down can then quote the sheet's own error without touching a deleted object.
    QPointer<AppSettingsView> open(settings);
    QTest::mouseClick(named<QPushButton>(*settings, "save"), Qt::LeftButton);
    // Waits for both: the claim may be settled while work in the background is still going on.
    settle([&] { return claim->isSettled() && backgroundWorkInFlight() == 0; });
    EXPECT_TRUE(claim->isSettled());
    // Read anew from the app, as the project above is a copy from before the save.
    const auto saved = s.app().project(project.id);
    ASSERT_TRUE(saved);
    ASSERT_TRUE(saved->r2) << (open ? open->drafts().error.value_or("") : std::string());
    EXPECT_EQ(saved->r2->keyID, keyID);
    EXPECT_EQ(saved->r2->bucket, "updates-example-com");
    EXPECT_EQ(saved->uploadFolder, "https://updates.example.com/pebble/");
    EXPECT_TRUE(s.app().env.r2Secrets->read(keyID)) << "the new key's secret is in the keychain";
    // Compares the whole list, so it fails if the saved key is missing and also if a second key
    // was left behind.
    const SimulatedCloudflare account(*s.app().env.simulatedCloudflareRoot, {}, *s.clock);
    EXPECT_EQ(account.keyIDs(), std::vector<std::string>{keyID}) << "a saved key stays in Cloudflare";
}

// App Settings let go while its guide shows a finished set-up nobody took: the session ends with it, so the new
// key leaves Cloudflare instead of lingering unused.
TEST(HostingGuideWiringTest, CancellingAppSettingsOverAFinishedGuideDeletesTheKeyNobodyTook) {
    ShellHarness s;
    s.startUp();
    s.load();
    const Project project = s.addProject("Pebble");
    addActiveZone(s);
    const auto settle = [&](const std::function<bool()>& done) {
        return fakes::settleInVirtualTime(s.queue, *s.clock, done, [] { QApplication::processEvents(); });
    };
    s.delegate->coordinator()->showAppSettings(project.id, AppSettingsTab::updates);
    AppSettingsView* settings = nullptr;
    ASSERT_TRUE(settle([&] {
        settings = s.delegate->mainWindow()->findChild<AppSettingsView*>();
        return settings && settings->isVisible();
    }));
    QTest::mouseClick(named<QPushButton>(*settings, "updatesCloudflare"), Qt::LeftButton);
    auto* guide = settings->findChild<CloudflareHostingGuide*>();
    ASSERT_NE(guide, nullptr);
    const auto session = guide->session();
    // The steps up to the finished phase are driven through the session; only the cancelling at
    // the end goes through a button.
    session->domain = "updates.example.org";
    session->begin();
    ASSERT_TRUE(settle([&] { return session->phase.get().kind == CloudflareSetupSession::Phase::Case::offerMake; }));
    session->acceptOffer();
    ASSERT_TRUE(settle([&] { return session->phase.get().kind == CloudflareSetupSession::Phase::Case::finished; }));
    const SimulatedCloudflare account(*s.app().env.simulatedCloudflareRoot, {}, *s.clock);
    // Proves that the set-up really made a key. Without it, the empty list at the end would also
    // pass if there had never been one.
    ASSERT_EQ(account.keyIDs().size(), 1u);

    // Both pointers are taken before the click, since cancelling deletes the sheet and the guide
    // with it.
    QPointer<AppSettingsView> open(settings);
    QPointer<CloudflareHostingGuide> guideAlive(guide);
    QTest::mouseClick(named<QPushButton>(*settings, "cancel"), Qt::LeftButton);
    // The account object was made before the cancel, yet its key list is asked again on each round
    // and shows the deletion once it has happened.
    settle([&] { return !open && !guideAlive && account.keyIDs().empty() && backgroundWorkInFlight() == 0; });
    EXPECT_FALSE(guideAlive) << "the guide goes with its sheet";
    EXPECT_TRUE(account.keyIDs().empty()) << "the key nobody took is deleted";
    // Cancelling must leave the project itself untouched as well, with no hosting recorded.
    EXPECT_FALSE(s.app().project(project.id)->r2);
}

// The connect sheet the coordinator presents is the shell's, with the guide plugged in: "Set Up on Cloudflare…"
// leads to the real guide, and its buttons set up simulated hosting whose folder lands in the sheet.
TEST(HostingGuideWiringTest, TheConnectSheetSetsUpSimulatedHostingThroughTheShellsGuide) {
    ShellHarness s;
    s.startUp();
    s.load();
    addActiveZone(s);
    const auto folder = s.copySampleProject("Tally");
    s.delegate->coordinator()->openProject(folder / "Tally.xcodeproj");
    const auto settle = [&](const std::function<bool()>& done) {
        return fakes::settleInVirtualTime(s.queue, *s.clock, done, [] { QApplication::processEvents(); });
    };
    ConnectSheetController* sheet = nullptr;
    // Waits for the sheet and also for its session to reach needsSetup, the phase in which this
    // test uses the set-up button. The null check comes first, as early rounds may find no sheet.
    ASSERT_TRUE(settle([&] {
        sheet = s.delegate->mainWindow()->findChild<ConnectSheetController*>();
        return sheet && sheet->session()->phase.get().kind == ConnectSession::Phase::Kind::needsSetup;
    }));
    auto* setUp = named<QPushButton>(*sheet, "setUpOnCloudflare");
    ASSERT_NE(setUp, nullptr);
    EXPECT_TRUE(setUp->isEnabled());
    QTest::mouseClick(setUp, Qt::LeftButton);
    auto* guide = sheet->findChild<CloudflareHostingGuide*>();
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(guide->windowModality(), Qt::WindowModal);
    const auto session = guide->session();
    EXPECT_EQ(session->appName(), "Tally");
    // The app's name in lower case; it becomes the last part of the upload folder checked below.
    EXPECT_EQ(session->folderName(), "tally");

    QTest::keyClicks(named<QLineEdit>(*guide, "addressField"), "updates.example.org");
    EXPECT_EQ(session->domain.get(), "updates.example.org");
    // The session has the address as soon as it is typed, as the line above shows. The queue is
    // run before the button is checked, so that the guide has had its turn to enable it.
    s.queue.runUntilIdle();
    auto* signIn = named<QPushButton>(*guide, "guideAction_begin");
    ASSERT_NE(signIn, nullptr);
    EXPECT_TRUE(signIn->isEnabled());
    QTest::mouseClick(signIn, Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return session->phase.get().kind == CloudflareSetupSession::Phase::Case::offerMake; }))
        << static_cast<int>(session->phase.get().kind);
    QTest::mouseClick(named<QPushButton>(*guide, "guideAction_acceptOffer"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return session->phase.get().kind == CloudflareSetupSession::Phase::Case::finished; }));
    QPointer<CloudflareHostingGuide> alive(guide);
    QTest::mouseClick(named<QPushButton>(*guide, "guideAction_useResult"), Qt::LeftButton);
    settle([&] { return !alive; });
    EXPECT_FALSE(alive) << "the connect sheet closes the guide it took a result from";
    EXPECT_EQ(named<QLineEdit>(*sheet, "uploadFolder")->text(), "https://updates.example.org/tally/");
    // Fetched while the sheet is open; the claim in it is what shows, after the cancel, how the
    // key ended up.
    const auto hosting = sheet->session()->r2Hosting();
    ASSERT_TRUE(hosting);
    EXPECT_EQ(hosting->upload.bucket, "updates-example-org");
    ASSERT_NE(hosting->claim, nullptr);
    // Taking the result doesn't decide the key's fate. It exists in the account, as the next check
    // shows, but the claim stays open until the sheet is saved or closed.
    EXPECT_FALSE(hosting->claim->isSettled()) << "the key waits for the sheet's save or close";
    const SimulatedCloudflare account(*s.app().env.simulatedCloudflareRoot, {}, *s.clock);
    EXPECT_EQ(account.keyIDs(), std::vector<std::string>{hosting->upload.keyID});

    QTest::mouseClick(named<QPushButton>(*sheet, "cancel"), Qt::LeftButton);
    // Deleting the key takes background work, so a settled claim alone isn't enough before the
    // account is looked at.
    settle([&] { return hosting->claim->isSettled() && backgroundWorkInFlight() == 0; });
    EXPECT_TRUE(hosting->claim->isSettled());
    EXPECT_TRUE(account.keyIDs().empty()) << "cancelling the connect sheet deletes the key it didn't save";
}

} // namespace
} // namespace qm
