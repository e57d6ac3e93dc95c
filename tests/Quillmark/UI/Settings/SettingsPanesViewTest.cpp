// The Settings window's panes on the simulated model: what each shows, what its controls write and ask for.
#include "SettingsFixtures.hpp"

#include "Platform/Files/Files.hpp"
#include "Quillmark/Model/FeedUpdater.hpp"
#include "Quillmark/Model/InformingUpdater.hpp"
#include "Quillmark/Model/UpdatePreferences.hpp"
#include "Quillmark/UI/Settings/AboutSettingsPane.hpp"
#include "Quillmark/UI/Settings/AdvancedSettingsPane.hpp"
#include "Quillmark/UI/Settings/AppleSettingsPane.hpp"
#include "Quillmark/UI/Settings/GeneralSettingsPane.hpp"
#include "Quillmark/UI/Settings/KeysSettingsPane.hpp"
#include "Quillmark/UI/Settings/SettingsGroup.hpp"
#include "Quillmark/UI/Settings/SettingsView.hpp"
#include "SettingsUI/SettingsCard.hpp"
#include "SettingsUI/SettingsCardMessage.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

QAbstractButton& buttonIn(const QWidget& root, const char* name) {
    return child<QAbstractButton>(root, name);
}

/// Every push button in `root` titled `title`, in creation order.
std::vector<QPushButton*> buttonsTitled(const QWidget& root, const QString& title) {
    std::vector<QPushButton*> found;
    for (auto* button : root.findChildren<QPushButton*>())
        if (button->text() == title)
            found.push_back(button);
    return found;
}

TEST(GeneralSettingsPaneTest, StartsFromTheStoredSettings) {
    struct Case {
        const char* name;
        std::optional<bool> notify;
        std::optional<std::string> format;
        bool notifyShown;
        bool dmgShown;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, true, false},
        {"notify off, dmg", false, "dmg", false, true},
        {"upper-case DMG is not dmg", true, "DMG", true, false},
        {"other text", true, "tar", true, false},
    };
    for (const auto& c : cases) {
        ScreenHarness h;
        if (c.notify)
            h.env().defaults->set(DefaultsKey<bool>{AppPreferences::notifyWhenReadyKey, true}, *c.notify);
        if (c.format)
            h.env().defaults->set(DefaultsKey<std::string>{AppPreferences::defaultFormatKey, {}}, *c.format);
        GeneralSettingsPane pane(h.context());
        EXPECT_EQ(child<SettingsToggleRow>(pane, "notifyRow").isOn(), c.notifyShown) << c.name;
        EXPECT_EQ(buttonIn(pane, "formatSegment1").isChecked(), c.dmgShown) << c.name;
        EXPECT_EQ(buttonIn(pane, "formatSegment0").isChecked(), !c.dmgShown) << c.name;
    }
}

TEST(GeneralSettingsPaneTest, NotifyToggleWritesAndAsksOnceAndShowsWhenNotificationsAreOff) {
    ScreenHarness h;
    h.notifications->setNotificationsOff(true);
    GeneralSettingsPane pane(h.context());
    showPane(pane);
    h.runUntil([&] { return pane.state().notificationsOff; });
    auto& offRow = child<SettingsRow>(pane, "notificationsOffRow");
    EXPECT_TRUE(shownIn(offRow, pane));
    saveScreenshot(pane, "settings-general-notifications-off");

    auto& notify = child<SettingsToggleRow>(pane, "notifyRow");
    QTest::mouseClick(notify.toggle(), Qt::LeftButton);
    EXPECT_FALSE(h.preferences().notifyWhenReady());
    EXPECT_FALSE(h->notifier().hasRequestedAuthorization()) << "turning it off never asks";
    EXPECT_FALSE(shownIn(offRow, pane));

    QTest::mouseClick(notify.toggle(), Qt::LeftButton);
    EXPECT_TRUE(h.preferences().notifyWhenReady());
    EXPECT_TRUE(h->notifier().hasRequestedAuthorization());
    EXPECT_TRUE(shownIn(offRow, pane));

    QTest::mouseClick(&buttonIn(pane, "openNotificationSettings"), Qt::LeftButton);
    EXPECT_EQ(h.notifications->settingsOpened(), 1);
    EXPECT_TRUE(h.dialogs.alerts.empty());
    // A desktop without settings to open: said, not silently nothing.
    h.notifications->setHasSettings(false);
    QTest::mouseClick(&buttonIn(pane, "openNotificationSettings"), Qt::LeftButton);
    EXPECT_EQ(h.notifications->settingsOpened(), 2);
    ASSERT_EQ(h.dialogs.alerts.size(), 1u);
    EXPECT_EQ(h.dialogs.alerts[0].request.messageText, "Quillmark couldn't open the notification settings");
    h.notifications->setHasSettings(true);

    // Turned on in the desktop's settings: coming back to Quillmark asks again and the row goes.
    h.notifications->setNotificationsOff(false);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    h.runUntil([&] { return !pane.state().notificationsOff; });
    EXPECT_FALSE(shownIn(offRow, pane));
}

TEST(GeneralSettingsPaneTest, FormatAndReleaseFolder) {
    ScreenHarness h;
    const fs::path inUse = h.env().pipeline.releasesRoot;
    GeneralSettingsPane pane(h.context());
    showPane(pane);

    QTest::mouseClick(&buttonIn(pane, "formatSegment1"), Qt::LeftButton);
    EXPECT_EQ(h.env().defaults->find<std::string>(AppPreferences::defaultFormatKey), "dmg");
    QTest::mouseClick(&buttonIn(pane, "formatSegment0"), Qt::LeftButton);
    EXPECT_EQ(h.env().defaults->find<std::string>(AppPreferences::defaultFormatKey), "zip");

    QTest::mouseClick(&buttonIn(pane, "showReleasesRoot"), Qt::LeftButton);
    EXPECT_EQ(h.workspace.revealed, std::vector<fs::path>{inUse});
    auto& reopen = child<SettingsCardMessage>(pane, "reopenMessage");
    EXPECT_FALSE(shownIn(reopen, pane));

    // A folder in the home folder shows with "~"; the row keeps the folder in use until Quillmark reopens.
    const fs::path chosen = h.env().paths.home / "Shipping";
    fs::create_directories(chosen);
    QTest::mouseClick(&buttonIn(pane, "chooseReleasesRoot"), Qt::LeftButton);
    ASSERT_EQ(h.dialogs.openPanels.size(), 1u);
    EXPECT_TRUE(h.dialogs.openPanels[0].request.chooseFolders);
    EXPECT_EQ(h.dialogs.openPanels[0].request.message,
              "Choose where Quillmark puts release files. Takes effect after reopening Quillmark.");
    h.dialogs.answerOpenPanel(0, chosen);
    EXPECT_EQ(h.preferences().releasesRoot(), chosen);
    EXPECT_TRUE(shownIn(reopen, pane));
    EXPECT_EQ(reopen.message().toStdString(), "Reopen Quillmark to use ~/Shipping.");
    EXPECT_EQ(subtitleOf(pane, "releaseFolderRow"), generalPane::displayPath(inUse, h.env().paths.home));
    saveScreenshot(pane, "settings-general-reopen");

    // Choosing the folder in use again takes the message away; cancelling changes nothing.
    QTest::mouseClick(&buttonIn(pane, "chooseReleasesRoot"), Qt::LeftButton);
    h.dialogs.answerOpenPanel(1, fs::path(inUse.string() + "/"));
    EXPECT_FALSE(shownIn(reopen, pane));
    QTest::mouseClick(&buttonIn(pane, "chooseReleasesRoot"), Qt::LeftButton);
    h.dialogs.answerOpenPanel(2, std::nullopt);
    EXPECT_EQ(h.preferences().releasesRoot(), fs::path(inUse.string() + "/"));
    // The pane's notification check starts its worker while the pane is there, so the harness waits for it.
    h.queue.runUntilIdle();
}

TEST(AppleSettingsPaneTest, FollowsTheStatusAndOpensTheKeySheet) {
    ScreenHarness h;
    AppleSettingsPane pane(h.context());
    showPane(pane);
    // Before the first refresh: nothing found yet.
    EXPECT_EQ(subtitleOf(pane, "xcodeRow"), "Looking\u2026");
    EXPECT_FALSE(child<StatusMark>(pane, "xcodeMark").isReady());
    EXPECT_EQ(subtitleOf(pane, "notaryRow"), "Not set up yet");
    EXPECT_EQ(buttonIn(pane, "notaryKeyButton").text().toStdString(), "Set Up\u2026");
    EXPECT_EQ(subtitleOf(pane, "certificateRow"), "Simulated Developer \u00b7 nothing is signed with your certificate");
    EXPECT_TRUE(child<StatusMark>(pane, "certificateMark").isReady());
    saveScreenshot(pane, "settings-apple-looking");

    QTest::mouseClick(&buttonIn(pane, "notaryKeyButton"), Qt::LeftButton);
    EXPECT_EQ(h.coordinator.names(), std::vector<std::string>{"showNotaryKeySheet"});

    // Choosing an Xcode stores its developer folder and checks again.
    QTest::mouseClick(&buttonIn(pane, "changeXcodeButton"), Qt::LeftButton);
    ASSERT_EQ(h.dialogs.openPanels.size(), 1u);
    EXPECT_EQ(h.dialogs.openPanels[0].request.message, "Choose the Xcode Quillmark builds with.");
    EXPECT_EQ(h.dialogs.openPanels[0].request.directory, fs::path("/Applications"));
    h.dialogs.answerOpenPanel(0, fs::path("/Applications/Xcode-beta.app"));
    EXPECT_EQ(h->defaultDeveloperDir(), "/Applications/Xcode-beta.app/Contents/Developer");
    h.runUntil([&] { return h->status.get().xcodeChecked && h->status.get().identitiesChecked; });
    h.queue.runUntilIdle();
    EXPECT_NE(subtitleOf(pane, "xcodeRow"), "Looking\u2026");
    saveScreenshot(pane, "settings-apple-checked");
}

TEST(AppleSettingsPaneTest, AStoredKeyShowsChangeAndItsDate) {
    ScreenHarness h;
    const auto key = h.root() / "AuthKey_AB12CD34EF.p8";
    files::writeAtomically(key, "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQg\n"
                                "-----END PRIVATE KEY-----\n");
    h.run(h->setUpNotaryKey(key, "AB12CD34EF", "69a6de70-03db-47e3-e053-5b8c7c11a4d1"));
    AppleSettingsPane pane(h.context());
    showPane(pane);
    EXPECT_EQ(buttonIn(pane, "notaryKeyButton").text().toStdString(), "Change\u2026");
    // The two "Change…" buttons are heard apart, each with what it changes.
    EXPECT_EQ(buttonIn(pane, "notaryKeyButton").accessibleName().toStdString(), "Change Apple notarization\u2026");
    EXPECT_EQ(buttonIn(pane, "changeXcodeButton").accessibleName().toStdString(), "Change Xcode\u2026");
    EXPECT_TRUE(subtitleOf(pane, "notaryRow").starts_with("Simulated key added ")) << subtitleOf(pane, "notaryRow");
    EXPECT_EQ(child<StatusMark>(pane, "notaryMark").isReady(), h->status.get().notaryValid == true);
    saveScreenshot(pane, "settings-apple-key");
}

/// A project of the harness bound to an update key made in the simulated key store.
Project keyedProject(ScreenHarness& h, const std::string& name, KeyBackupState backup) {
    auto project = h.makeProject(name, h.root() / (name + ".xcodeproj"));
    const std::string account = "com.example." + name;
    const auto publicKey = h.env().keyStore->createKey(account);
    project.sparkle = SparkleBinding{account, publicKey, SparkleBinding::fingerprintOf(publicKey)};
    project.keyBackup = backup;
    h.run(h->saveProject(project));
    return project;
}

TEST(KeysSettingsPaneTest, ListsKeysAndSavesABackup) {
    ScreenHarness h;
    {
        KeysSettingsPane empty(h.context());
        showPane(empty);
        EXPECT_TRUE(shownIn(child<SettingsCardMessage>(empty, "noKeysMessage"), empty));
        EXPECT_EQ(child<SettingsCardMessage>(empty, "keysFootnote").message().toStdString(),
                  "Kept in files while Apple is simulated. Without a key's backup, people's copies of that app can't "
                  "accept new updates if the key is lost.");
        saveScreenshot(empty, "settings-keys-empty");
    }
    const auto pebble = keyedProject(h, "Pebble", KeyBackupState::pending());
    keyedProject(h, "Tally", KeyBackupState::notNeeded());
    keyedProject(h, "Quire", KeyBackupState::dismissed());
    h.run(h->saveProject(h.makeProject("Keyless", h.root() / "Keyless.xcodeproj")));

    KeysSettingsPane pane(h.context());
    showPane(pane);
    auto rows = pane.findChildren<SettingsRow*>("keyRow");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(pane.findChild<QWidget*>("keyRows")->findChildren<SettingsCardDivider*>().size(), 2);
    EXPECT_EQ(rows[0]->subtitleLabel()->text().toStdString(), "com.example.Pebble \u00b7 no backup yet");
    EXPECT_EQ(rows[1]->subtitleLabel()->text().toStdString(), "com.example.Tally \u00b7 made before Quillmark");
    EXPECT_EQ(rows[2]->subtitleLabel()->text().toStdString(), "com.example.Quire \u00b7 backup skipped");
    saveScreenshot(pane, "settings-keys");

    // A backup that can't be written is said on the pane and changes nothing.
    auto* backUp = rows[0]->findChild<QPushButton*>("backUpButton");
    QTest::mouseClick(backUp, Qt::LeftButton);
    ASSERT_EQ(h.dialogs.savePanels.size(), 1u);
    EXPECT_EQ(h.dialogs.savePanels[0].request.proposedName, "Pebble Update Key Backup.txt");
    h.dialogs.answerSavePanel(0, h.root() / "missing-folder" / "inner" / "Pebble Update Key Backup.txt");
    h.runUntil([&] { return pane.findChild<QWidget*>("backupFailure") != nullptr; });
    EXPECT_EQ(h->project(pebble.id)->keyBackup, KeyBackupState::pending());
    auto* failure = pane.findChild<SettingsCardMessage*>("backupFailure");
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->message().startsWith(QStringLiteral("The backup of Pebble's key wasn't saved: ")))
        << failure->message().toStdString();
    saveScreenshot(pane, "settings-keys-backup-failed");

    // Saved: the row turns green at once and the failure goes.
    rows = pane.findChildren<SettingsRow*>("keyRow");
    QTest::mouseClick(rows[0]->findChild<QPushButton*>("backUpButton"), Qt::LeftButton);
    const fs::path file = h.root() / "Pebble Update Key Backup.txt";
    h.dialogs.answerSavePanel(1, file);
    h.runUntil([&] { return h->project(pebble.id)->keyBackup.kind == KeyBackupState::Case::saved; });
    h.queue.runUntilIdle();
    EXPECT_TRUE(fs::is_regular_file(file));
    rows = pane.findChildren<SettingsRow*>("keyRow");
    EXPECT_TRUE(rows[0]->subtitleLabel()->text().startsWith(QStringLiteral("com.example.Pebble \u00b7 backed up ")));
    EXPECT_EQ(pane.findChild<QWidget*>("backupFailure"), nullptr);
}

// A name with a slash would make the proposed file a file in a folder that doesn't exist.
TEST(KeysSettingsPaneTest, TheBackupOfAnAppNamedWithASlashIsProposedAsOneFile) {
    ScreenHarness h;
    auto project = h.makeProject("AC/DC Player", h.root() / "Player.xcodeproj");
    const auto publicKey = h.env().keyStore->createKey("com.example.player");
    project.sparkle = SparkleBinding{"com.example.player", publicKey, SparkleBinding::fingerprintOf(publicKey)};
    project.keyBackup = KeyBackupState::pending();
    h.run(h->saveProject(project));

    KeysSettingsPane pane(h.context());
    showPane(pane);
    auto rows = pane.findChildren<SettingsRow*>("keyRow");
    ASSERT_EQ(rows.size(), 1);
    rows[0]->findChild<QPushButton*>("backUpButton")->click();
    ASSERT_EQ(h.dialogs.savePanels.size(), 1u);
    const std::string proposed = h.dialogs.savePanels[0].request.proposedName;
    EXPECT_EQ(proposed, "AC-DC Player Update Key Backup.txt");
    h.dialogs.answerSavePanel(0, h.root() / proposed);
    h.runUntil([&] { return h->project(project.id)->keyBackup.kind == KeyBackupState::Case::saved; });
    EXPECT_TRUE(fs::is_regular_file(h.root() / "AC-DC Player Update Key Backup.txt"));
}

TEST(AdvancedSettingsPaneTest, ButtonsHandOverToTheCoordinator) {
    ScreenHarness h;
    h.env().defaults->set(DefaultsKey<std::string>{AppPreferences::simulationScenarioKey, {}},
                          std::string("rejectUnsignedFile"));
    AdvancedSettingsPane pane(h.context());
    showPane(pane);
    QTest::mouseClick(&buttonIn(pane, "showDataFolder"), Qt::LeftButton);
    EXPECT_EQ(h.workspace.revealed, std::vector<fs::path>{h.env().dataRoot});
    // The two "Export…" buttons are told apart by their rows.
    QTest::mouseClick(child<SettingsRow>(pane, "diagnosticsRow").findChild<QPushButton*>(), Qt::LeftButton);
    QTest::mouseClick(&buttonIn(pane, "importHistory"), Qt::LeftButton);
    QTest::mouseClick(&buttonIn(pane, "exportHistory"), Qt::LeftButton);
    EXPECT_EQ(h.coordinator.names(), (std::vector<std::string>{"exportDiagnostics", "importHistory", "exportHistory"}));
    EXPECT_EQ(buttonsTitled(pane, QStringLiteral("Export\u2026")).size(), 2u);
    saveScreenshot(pane, "settings-advanced");
}

/// An updater that allows automatic downloads, unlike the informing one, and counts its checks.
class DownloadingUpdater final : public AppUpdater {
public:
    bool isEnabled() const override { return true; }
    bool automaticallyChecksForUpdates() const override { return checks; }
    void setAutomaticallyChecksForUpdates(bool value) override { checks = value; }
    bool automaticallyDownloadsUpdates() const override { return downloads; }
    void setAutomaticallyDownloadsUpdates(bool value) override { downloads = value; }
    bool canCheckForUpdates() const override { return true; }
    std::optional<Timestamp> lastUpdateCheckDate() const override { return last; }
    bool allowsAutomaticUpdates() const override { return true; }
    void checkForUpdates() override { ++checksStarted; }
    void setChangeHandler(ChangeHandler onChange) override { handler = std::move(onChange); }

    bool checks = true;
    bool downloads = true;
    std::optional<Timestamp> last;
    int checksStarted = 0;
    ChangeHandler handler;
};

TEST(AboutSettingsPaneTest, WithoutAnUpdaterEverythingIsOff) {
    ScreenHarness h;
    AboutSettingsPane pane(h.context(), nullptr, AppBundleInfo{"1.4.0", std::nullopt});
    showPane(pane);
    EXPECT_EQ(subtitleOf(pane, "versionRow"), "Version 1.4.0 (?)");
    auto& checks = child<SettingsToggleRow>(pane, "automaticChecksRow");
    auto& downloads = child<SettingsToggleRow>(pane, "automaticDownloadsRow");
    EXPECT_FALSE(checks.isOn());
    EXPECT_FALSE(checks.toggle()->isEnabled());
    EXPECT_TRUE(shownIn(downloads, pane));
    EXPECT_FALSE(downloads.isOn());
    EXPECT_FALSE(downloads.toggle()->isEnabled());
    EXPECT_EQ(subtitleOf(pane, "lastCheckRow"), "Never");
    EXPECT_FALSE(buttonIn(pane, "checkNowButton").isEnabled());
    EXPECT_TRUE(shownIn(child<SettingsCardMessage>(pane, "updatesOffNote"), pane));
    EXPECT_EQ(child<SettingsCardMessage>(pane, "updatesOffNote").message(), "Updates are off in scripted runs.");
    saveScreenshot(pane, "settings-about-no-updater");
}

TEST(AboutSettingsPaneTest, TogglesWriteToTheUpdaterAndFollowIt) {
    ScreenHarness h;
    DownloadingUpdater updater;
    UpdatePreferences preferences(updater);
    AboutSettingsPane pane(h.context(), &preferences, AppBundleInfo{"1.4.0", "77"});
    showPane(pane);
    auto& checks = child<SettingsToggleRow>(pane, "automaticChecksRow");
    auto& downloads = child<SettingsToggleRow>(pane, "automaticDownloadsRow");
    EXPECT_TRUE(shownIn(downloads, pane));
    EXPECT_FALSE(shownIn(child<SettingsCardMessage>(pane, "updatesOffNote"), pane));
    EXPECT_TRUE(downloads.toggle()->isEnabled());

    // Checks off: the download toggle keeps its value but can't change.
    QTest::mouseClick(checks.toggle(), Qt::LeftButton);
    h.queue.runUntilIdle();
    EXPECT_FALSE(updater.checks);
    EXPECT_FALSE(preferences.automaticallyChecks.get());
    EXPECT_TRUE(downloads.isOn());
    EXPECT_FALSE(downloads.toggle()->isEnabled());

    QTest::mouseClick(&buttonIn(pane, "checkNowButton"), Qt::LeftButton);
    EXPECT_EQ(updater.checksStarted, 1);

    // The updater reports a check made a day ago: a relative time with a capital.
    updater.last = time::toTimestamp(h.clock->now()) - std::chrono::hours(24);
    updater.handler(UpdaterSetting::lastCheckDate);
    h.queue.runUntilIdle();
    EXPECT_EQ(subtitleOf(pane, "lastCheckRow"), "Yesterday");
    saveScreenshot(pane, "settings-about");
}

TEST(AboutSettingsPaneTest, TheLastCheckStaysTrueWhileItShows) {
    ScreenHarness h;
    DownloadingUpdater updater;
    updater.last = time::toTimestamp(h.clock->now()) - std::chrono::seconds(5);
    UpdatePreferences preferences(updater);
    AboutSettingsPane pane(h.context(), &preferences, AppBundleInfo{"1.4.0", "77"});
    showPane(pane);
    EXPECT_EQ(subtitleOf(pane, "lastCheckRow"), "5 seconds ago");
    h.clock->advance(std::chrono::minutes(3));
    h.scheduler.runDue();
    EXPECT_EQ(subtitleOf(pane, "lastCheckRow"), "3 minutes ago");

    // A check made now is told from now, not from the count of the one before.
    updater.last = time::toTimestamp(h.clock->now());
    updater.handler(UpdaterSetting::lastCheckDate);
    h.queue.runUntilIdle();
    h.clock->advance(std::chrono::seconds(2));
    h.scheduler.runDue();
    EXPECT_EQ(subtitleOf(pane, "lastCheckRow"), "2 seconds ago");
}

TEST(AboutSettingsPaneTest, ABuildWithoutItsOwnFeedSaysUpdatesAreOff) {
    ScreenHarness h;
    h.preferences().setAutomaticallyChecksForUpdates(true); // as a build with a feed left it
    FeedUpdater updater(std::nullopt, std::nullopt, nullptr, h.queue, h.clock, h.preferences(),
                        AppBundleInfo{"1.4.0", "77"}, {});
    UpdatePreferences preferences(updater);
    AboutSettingsPane pane(h.context(), &preferences, AppBundleInfo{"1.4.0", "77"});
    showPane(pane);
    auto& checks = child<SettingsToggleRow>(pane, "automaticChecksRow");
    EXPECT_FALSE(checks.isOn()) << "it never checks, so it doesn't say it does";
    EXPECT_FALSE(checks.toggle()->isEnabled());
    EXPECT_FALSE(shownIn(child<SettingsToggleRow>(pane, "automaticDownloadsRow"), pane));
    EXPECT_FALSE(buttonIn(pane, "checkNowButton").isEnabled());
    auto& note = child<SettingsCardMessage>(pane, "updatesOffNote");
    EXPECT_TRUE(shownIn(note, pane));
    EXPECT_EQ(note.message(), "Updates are off in this build of Quillmark.");
    saveScreenshot(pane, "settings-about-no-feed");
}

TEST(AboutSettingsPaneTest, TheInformingUpdaterHasNoDownloadRow) {
    ScreenHarness h;
    InformingUpdater updater(*h.clock, [] {});
    UpdatePreferences preferences(updater);
    AboutSettingsPane pane(h.context(), &preferences, AppBundleInfo{"1.4.0", "77"});
    showPane(pane);
    EXPECT_FALSE(shownIn(child<SettingsToggleRow>(pane, "automaticDownloadsRow"), pane));
    QTest::mouseClick(child<SettingsToggleRow>(pane, "automaticChecksRow").toggle(), Qt::LeftButton);
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
}

TEST(SettingsViewTest, SidebarSwitchesPanesAndMakesEachAnew) {
    ScreenHarness h;
    SettingsView view(h.context(), SettingsPane::general);
    view.resize(820, 600);
    view.show();
    auto* sidebar = view.split().sidebar();
    int items = 0;
    for (int row = 0; row < sidebar->count(); ++row)
        if (sidebar->item(row)->flags() & Qt::ItemIsSelectable)
            ++items;
    EXPECT_EQ(items, 5);
    EXPECT_EQ(view.pane()->objectName(), "generalSettingsPane");
    EXPECT_TRUE(child<SettingsToggleRow>(*view.pane(), "notifyRow").isOn());
    saveScreenshot(view, "settings-window-general");

    // A setting changed elsewhere is read when the pane is shown again.
    view.setSelection(SettingsPane::about);
    EXPECT_EQ(view.pane()->objectName(), "aboutSettingsPane");
    h.preferences().setNotifyWhenReady(false);
    view.setSelection(SettingsPane::general);
    EXPECT_FALSE(child<SettingsToggleRow>(*view.pane(), "notifyRow").isOn());

    const std::pair<SettingsPane, const char*> panes[] = {{SettingsPane::apple, "apple"},
                                                          {SettingsPane::keys, "keys"},
                                                          {SettingsPane::advanced, "advanced"},
                                                          {SettingsPane::about, "about"}};
    for (const auto& [pane, name] : panes) {
        view.setSelection(pane);
        EXPECT_EQ(view.selection(), pane);
        EXPECT_TRUE(view.pane()->isVisible()) << name;
        QApplication::processEvents(); // lays the new pane out for the picture
        saveScreenshot(view, std::string("settings-window-") + name);
    }
}

} // namespace
} // namespace qm::testing
