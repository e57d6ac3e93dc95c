// The Settings panes' texts, marks and enabled flags over the states they are shown in.
#include "Quillmark/Model/KeyBackupFile.hpp"
#include "Quillmark/UI/Settings/AboutPaneState.hpp"
#include "Quillmark/UI/Settings/ApplePaneState.hpp"
#include "Quillmark/UI/Settings/GeneralPaneState.hpp"
#include "Quillmark/UI/Settings/KeysPaneState.hpp"
#include "Quillmark/UI/Settings/SettingsPanes.hpp"
#include "fakes/VisualOrder.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

using screens::DateContext;

const DateContext statesEnglish{"en_US", "UTC"};
const Timestamp statesJan5 = time::parseIso8601("2025-01-05T15:04:00Z");

XcodeEnvironment xcodeOf(std::string version, bool licenseAccepted = true,
                         std::string developerDir = "/Applications/Xcode-26.app/Contents/Developer") {
    XcodeEnvironment xcode;
    xcode.developerDir = std::move(developerDir);
    xcode.version = std::move(version);
    xcode.licenseAccepted = licenseAccepted;
    return xcode;
}

SigningIdentity identityOf(std::string holder, std::optional<Timestamp> expires = std::nullopt) {
    SigningIdentity identity;
    identity.name = "Developer ID Application: " + holder + " (TEAM123456)";
    identity.teamID = "TEAM123456";
    identity.expires = expires;
    return identity;
}

TEST(SettingsPanesTest, SidebarHasFivePanesInThreeUntitledSections) {
    const auto& sections = settingsPanes::sidebarSections();
    ASSERT_EQ(sections.size(), 3u);
    const std::vector<std::pair<std::string, std::vector<SettingsPane>>> expected{
        {"quillmark", {SettingsPane::general}},
        {"release", {SettingsPane::apple, SettingsPane::keys}},
        {"more", {SettingsPane::advanced, SettingsPane::about}},
    };
    for (std::size_t i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(sections[i].id, expected[i].first);
        EXPECT_FALSE(sections[i].title.has_value()) << sections[i].id;
        ASSERT_EQ(sections[i].items.size(), expected[i].second.size());
        for (std::size_t j = 0; j < sections[i].items.size(); ++j) {
            const auto& item = sections[i].items[j];
            EXPECT_EQ(item.id, expected[i].second[j]);
            EXPECT_FALSE(item.subtitle.has_value()) << item.title;
            EXPECT_EQ(item.title, settingsPanes::sidebarTitle(item.id));
            EXPECT_EQ(item.colors.size(), 2u) << item.title;
        }
    }
    // Made once and shared.
    EXPECT_EQ(&settingsPanes::sidebarSections(), &sections);
}

TEST(SettingsPanesTest, RawValuesRoundTripAndOtherNamesGiveNoPane) {
    for (const auto pane : settingsPanes::all())
        EXPECT_EQ(settingsPanes::fromRawValue(settingsPanes::rawValue(pane)), pane);
    for (const std::string_view text : {"", "General", "general ", "keys2", "signing"})
        EXPECT_FALSE(settingsPanes::fromRawValue(text).has_value()) << text;
}

TEST(SettingsPanesTest, EachPaneHasItsEntryAndFrame) {
    struct Case {
        SettingsPane pane;
        const char* title;
        const char* symbol;
        const char* frameSubtitle;
    };
    const Case cases[] = {
        {SettingsPane::general, "General", "gearshape.fill",
         "Choose how Quillmark tells you about releases and where it puts their files."},
        {SettingsPane::apple, "Signing & Notarization", "checkmark.seal.fill",
         "The certificate, Apple key, and Xcode Quillmark uses for every app."},
        {SettingsPane::keys, "Update Keys", "key.fill",
         "The keys that sign each app's updates. Keep a backup of every one."},
        {SettingsPane::advanced, "Advanced", "wrench.and.screwdriver.fill",
         "Quillmark's data on this Mac, and what to send with a problem report."},
        {SettingsPane::about, "About", "info.circle.fill", "Quillmark builds, signs, and notarizes on your Mac."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settingsPanes::sidebarTitle(c.pane), c.title);
        EXPECT_EQ(settingsPanes::symbol(c.pane), c.symbol);
        EXPECT_EQ(settingsPanes::frame(c.pane), (settingsPanes::Frame{c.title, c.frameSubtitle}));
    }
}

TEST(GeneralPaneStateTest, DisplayPathWritesTheHomeFolderAsTilde) {
    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    };
    const Case cases[] = {
        {"/home/ann/Releases", "/home/ann", "~/Releases"},
        {"/home/ann", "/home/ann", "~"},
        {"/home/ann/Releases", "/home/ann/", "~/Releases"},
        // Whole components only: another user whose name starts the same stays as is.
        {"/home/annabel/Releases", "/home/ann", "/home/annabel/Releases"},
        {"/srv/releases", "/home/ann", "/srv/releases"},
        // A home of "/" or none would turn every path into "~…".
        {"/srv/releases", "/", "/srv/releases"},
        {"/srv/releases", "", "/srv/releases"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(generalPane::displayPath(c.path, c.home), c.shown) << c.path << " with home " << c.home;
}

TEST(GeneralPaneStateTest, ReopenMessageShowsOnlyForAnotherFolder) {
    struct Case {
        std::optional<std::string> chosen;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"/home/ann/Releases", std::nullopt},
        {"/home/ann/Releases/", std::nullopt},
        {"/home/ann/Other/../Releases", std::nullopt},
        {"/home/ann/Elsewhere", "Reopen Quillmark to use ~/Elsewhere."},
        {"/srv/releases", "Reopen Quillmark to use /srv/releases."},
    };
    for (const auto& c : cases) {
        GeneralPaneState state;
        state.home = "/home/ann";
        state.folderInUse = "/home/ann/Releases";
        if (c.chosen)
            state.releasesRoot = *c.chosen;
        EXPECT_EQ(generalPane::reopenMessage(state), c.message) << c.chosen.value_or("(none)");
    }
    // A folder named in Hebrew, or holding RIGHT-TO-LEFT OVERRIDE, keeps the path's slashes, the folder after it and
    // the sentence's full stop where they belong.
    for (const std::string folder : {"\u05E2\u05D1\u05E8\u05D9\u05EA", "Tal\u202Ely"}) {
        GeneralPaneState state;
        state.home = "/home/ann";
        state.folderInUse = "/home/ann/Releases";
        state.releasesRoot = "/home/ann/" + folder + "/2.0";
        EXPECT_EQ(testing::visualOrder(generalPane::reopenMessage(state).value_or("")),
                  testing::expectedOrder("Reopen Quillmark to use ~/NAME/2.0.", "NAME", folder))
            << folder;
    }
}

TEST(GeneralPaneStateTest, NotificationsOffRowNeedsNotifyingOnAndTheDesktopShowingNone) {
    struct Case {
        bool notify;
        bool off;
        bool shown;
    };
    for (const auto& c :
         {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}, Case{false, false, false}}) {
        GeneralPaneState state;
        state.notify = c.notify;
        state.notificationsOff = c.off;
        EXPECT_EQ(generalPane::showsNotificationsOff(state), c.shown) << c.notify << c.off;
    }
}

TEST(ApplePaneStateTest, CertificateText) {
    struct Case {
        const char* name;
        bool simulated;
        std::vector<SigningIdentity> identities;
        const char* text;
        bool ready;
    };
    const Case cases[] = {
        {"simulated, whatever the identities",
         true,
         {identityOf("Ann Lee")},
         "Simulated Developer \u00b7 nothing is signed with your certificate",
         true},
        {"none", false, {}, "None in your Keychain \u00b7 Xcode signs for you", false},
        {"first of several",
         false,
         {identityOf("Ann Lee"), identityOf("Bo Park")},
         "Ann Lee \u00b7 found in your Keychain",
         true},
        {"with an expiry",
         false,
         {identityOf("Ann Lee", statesJan5)},
         "Ann Lee \u00b7 found in your Keychain \u00b7 expires Jan 5, 2025",
         true},
    };
    for (const auto& c : cases) {
        ApplePaneState state;
        state.simulateApple = c.simulated;
        state.status.identities = c.identities;
        EXPECT_EQ(applePane::certificateText(state, statesEnglish), c.text) << c.name;
        EXPECT_EQ(applePane::certificateReady(state), c.ready) << c.name;
    }
}

TEST(ApplePaneStateTest, NotaryText) {
    struct Case {
        const char* name;
        std::optional<std::string> profile;
        std::optional<bool> valid;
        std::optional<std::string> message;
        std::optional<Timestamp> added;
        bool simulated;
        const char* text;
        bool ready;
    };
    const Case cases[] = {
        {"not set up", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, "Not set up yet", false},
        {"not checked yet", "Quillmark-ABC", std::nullopt, std::nullopt, std::nullopt, false, "App Store Connect key",
         false},
        {"accepted, with its date", "Quillmark-ABC", true, std::nullopt, statesJan5, false,
         "App Store Connect key added Jan 5, 2025", true},
        {"simulated", "Quillmark-ABC", true, std::nullopt, statesJan5, true, "Simulated key added Jan 5, 2025", true},
        {"refused with a reason", "Quillmark-ABC", false, "The key was revoked.", statesJan5, false,
         "App Store Connect key added Jan 5, 2025 \u00b7 The key was revoked.", false},
        {"refused without a reason", "Quillmark-ABC", false, std::nullopt, std::nullopt, true,
         "App Store Connect key \u00b7 needs attention", false},
    };
    for (const auto& c : cases) {
        ApplePaneState state;
        state.status.notaryProfile = c.profile;
        state.status.notaryValid = c.valid;
        state.status.notaryMessage = c.message;
        state.notaryAddedAt = c.added;
        state.simulateApple = c.simulated;
        EXPECT_EQ(applePane::notaryText(state, statesEnglish), c.text) << c.name;
        EXPECT_EQ(applePane::notaryReady(state), c.ready) << c.name;
        EXPECT_EQ(applePane::notaryButtonTitle(state), c.profile ? "Change\u2026" : "Set Up\u2026") << c.name;
    }
}

TEST(ApplePaneStateTest, NotaryButtonIsOffWhileAReleaseUsesTheKey) {
    ApplePaneState state;
    EXPECT_TRUE(applePane::notaryButtonEnabled(state));
    EXPECT_EQ(applePane::notaryButtonHelp(state), "");
    state.notaryKeyInUse = true;
    EXPECT_FALSE(applePane::notaryButtonEnabled(state));
    EXPECT_EQ(applePane::notaryButtonHelp(state), "A release is working. Change the key when it finishes.");
}

TEST(ApplePaneStateTest, XcodeText) {
    struct Case {
        const char* name;
        std::optional<XcodeEnvironment> xcode;
        bool checked;
        bool developerDirSet;
        const char* text;
        bool ready;
    };
    const Case cases[] = {
        {"looking", std::nullopt, false, false, "Looking\u2026", false},
        {"not found", std::nullopt, true, false, "Not found", false},
        {"default", xcodeOf("26.1"), true, false, "26.1, the one your Mac uses by default", true},
        {"chosen", xcodeOf("26.1"), true, true, "26.1, Xcode-26.app", true},
        {"27 is tested", xcodeOf("27.0"), true, true, "27.0, Xcode-26.app", true},
        {"25 is not", xcodeOf("25.4"), true, false,
         "25.4, the one your Mac uses by default \u00b7 not tested with Quillmark", false},
        {"28 is not", xcodeOf("28.0"), true, false,
         "28.0, the one your Mac uses by default \u00b7 not tested with Quillmark", false},
        {"unreadable version counts as tested", xcodeOf("beta"), true, false, "beta, the one your Mac uses by default",
         true},
        {"licence", xcodeOf("25.0", false), true, false,
         "25.0, the one your Mac uses by default \u00b7 license not accepted \u00b7 not tested with Quillmark", false},
    };
    for (const auto& c : cases) {
        ApplePaneState state;
        state.status.xcode = c.xcode;
        state.status.xcodeChecked = c.checked;
        state.developerDirSet = c.developerDirSet;
        EXPECT_EQ(applePane::xcodeText(state), c.text) << c.name;
        EXPECT_EQ(applePane::xcodeReady(state), c.ready) << c.name;
    }
    EXPECT_EQ(applePane::developerDirFor("/Applications/Xcode.app"), "/Applications/Xcode.app/Contents/Developer");
}

Project keysProject(std::string name, std::optional<std::string> account, KeyBackupState backup) {
    Project project;
    project.id = Uuid::random();
    project.name = std::move(name);
    if (account)
        project.sparkle = SparkleBinding{*account, "cHVibGlj", {}};
    project.keyBackup = backup;
    return project;
}

TEST(KeysPaneStateTest, ListsAppsWithKeysAndHowTheirBackupStands) {
    const std::vector<Project> projects{
        keysProject("Pending", "ed25519-pending", KeyBackupState::pending()),
        keysProject("No Key", std::nullopt, KeyBackupState::pending()),
        keysProject("Saved", "ed25519-saved", KeyBackupState::saved(statesJan5)),
        keysProject("Older", "ed25519-older", KeyBackupState::notNeeded()),
        keysProject("Skipped", "ed25519-skipped", KeyBackupState::dismissed()),
    };
    const auto rows = keysPane::rows(projects, statesEnglish);
    const std::vector<KeyRow> expected{
        {projects[0].id, "Pending", "ed25519-pending \u00b7 no backup yet", true},
        {projects[2].id, "Saved", "ed25519-saved \u00b7 backed up Jan 5, 2025", false},
        {projects[3].id, "Older", "ed25519-older \u00b7 made before Quillmark", false},
        {projects[4].id, "Skipped", "ed25519-skipped \u00b7 backup skipped", false},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(keysPane::rows({projects[1]}).empty());
}

TEST(KeysPaneStateTest, FootnoteFollowsWhereKeysAreKept) {
    const std::string sentence =
        " Without a key's backup, people's copies of that app can't accept new updates if the key is lost.";
    EXPECT_EQ(keysPane::footnote(true), "Kept in files while Apple is simulated." + sentence);
    EXPECT_EQ(keysPane::footnoteSymbol(true), "doc.fill");
    EXPECT_EQ(keysPane::footnote(false), "Kept in your Keychain." + sentence);
    EXPECT_EQ(keysPane::footnoteSymbol(false), "lock.fill");
    EXPECT_EQ(keyBackupFileName("Tally"), "Tally Update Key Backup.txt");
    EXPECT_EQ(keyBackupPanelMessage("Tally"),
              "This file is the private key that signs Tally's updates. Keep it somewhere safe.");
}

TEST(AboutPaneStateTest, VersionTextMarksWhatIsMissing) {
    EXPECT_EQ(aboutPane::versionText({"1.2.0", "42"}), "1.2.0 (42)");
    EXPECT_EQ(aboutPane::versionText({"1.2.0", std::nullopt}), "1.2.0 (?)");
    EXPECT_EQ(aboutPane::versionText({std::nullopt, std::nullopt}), "? (?)");
}

TEST(AboutPaneStateTest, ControlsFollowTheUpdater) {
    struct Case {
        const char* name;
        AboutPaneState state;
        bool downloadRow, checksOn, downloadsOn, checkNow;
        std::optional<std::string> note;
    };
    AboutPaneState checking{true, true, true, false, true, true, std::nullopt};
    AboutPaneState notChecking{true, true, false, true, true, true, std::nullopt};
    AboutPaneState noDownloads{true, true, true, false, false, false, std::nullopt};
    // A build without its own feed: the updater can never check.
    AboutPaneState noFeed{true, false, false, false, false, false, std::nullopt};
    AboutPaneState noFeedDownloads{true, false, false, false, false, true, std::nullopt};
    const std::string offInThisBuild = "Updates are off in this build of Quillmark.";
    const Case cases[] = {
        {"no updater", AboutPaneState{}, true, false, false, false, "Updates are off in scripted runs."},
        {"checking", checking, true, true, true, true, std::nullopt},
        {"checks off keep downloads' value but disable it", notChecking, true, true, false, true, std::nullopt},
        {"downloads not allowed, busy", noDownloads, false, true, true, false, std::nullopt},
        {"no feed", noFeed, false, false, false, false, offInThisBuild},
        {"no feed, downloads allowed", noFeedDownloads, true, false, false, false, offInThisBuild},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(aboutPane::showsDownloadRow(c.state), c.downloadRow) << c.name;
        EXPECT_EQ(aboutPane::checksToggleEnabled(c.state), c.checksOn) << c.name;
        EXPECT_EQ(aboutPane::downloadsToggleEnabled(c.state), c.downloadsOn) << c.name;
        EXPECT_EQ(aboutPane::checkNowEnabled(c.state), c.checkNow) << c.name;
        EXPECT_EQ(aboutPane::updatesOffNote(c.state), c.note) << c.name;
    }
}

TEST(AboutPaneStateTest, LastCheckIsRelativeWithACapital) {
    const Timestamp now = statesJan5;
    AboutPaneState state;
    EXPECT_EQ(aboutPane::lastCheckText(state, now, statesEnglish), "Never");
    state.lastCheck = now - std::chrono::minutes(5);
    EXPECT_EQ(aboutPane::lastCheckText(state, now, statesEnglish), "Never") << "no updater, no date";
    state.hasUpdater = true;
    EXPECT_EQ(aboutPane::lastCheckText(state, now, statesEnglish), "5 minutes ago");
    state.lastCheck = now - std::chrono::hours(24);
    EXPECT_EQ(aboutPane::lastCheckText(state, now, statesEnglish), "Yesterday");
    state.lastCheck.reset();
    EXPECT_EQ(aboutPane::lastCheckText(state, now, statesEnglish), "Never");
}

} // namespace
} // namespace qm
