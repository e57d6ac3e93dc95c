// Which rows each tab shows over the drafts and the stored app, with the prompts that follow what is typed and
// what the keychain holds.
#include "AppSettingsFixtures.hpp"

#include "Quillmark/UI/AppSettings/AppSettingsRows.hpp"
#include "Quillmark/UI/AppSettings/UploadDraftChecks.hpp"

#include <gtest/gtest.h>

#include <set>

namespace qm::appsettings {
namespace {

// Reduces the rows to their labels in the order given, so a single comparison with a list catches
// a missing row, an extra one and a wrong order alike.
std::vector<std::string> labels(const std::vector<FieldRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.label);
    return out;
}

// Returns the prompt of the first row of the kind asked for. If none matches, it records a failure
// and returns an empty string: ASSERT macros can't be used in a function that returns a value, so
// the test carries on and the caller's own comparison fails as well.
std::string promptOf(const std::vector<FieldRow>& rows, SettingsRow which) {
    for (const auto& row : rows)
        if (row.row == which)
            return row.prompt;
    ADD_FAILURE() << "no such row";
    return {};
}

// Pairs a stored project with a pretend keychain: one set of keys answers both the R2 and the FTP
// lookup. Left out, the set is empty and no secret counts as stored.
RowFacts factsFor(const Project& project, std::set<std::string> secrets = {}) {
    RowFacts facts;
    facts.stored = project;
    // The set is captured by value because the parameter is gone by the time the returned facts
    // are asked.
    facts.r2SecretStored = [secrets](const std::string& key) { return secrets.contains(key); };
    facts.ftpPasswordStored = [secrets](const std::string& key) { return secrets.contains(key); };
    return facts;
}

TEST(AppSettingsRowsTest, EachTabsRowsFollowTheDrafts) {
    // Shared by the two track cases. Their lambdas capture it by reference, so it has to stay in
    // scope until the loop below has run them.
    const Track beta{Uuid::random(), "Beta", "Notes", "Release", ArchiveFormat::zip, TrackDestination::channel("beta"),
                     Timestamp{}};
    struct Case {
        const char* name;
        AppSettingsTab tab;
        std::function<void(AppSettingsDrafts&)> arrange;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases{
        {"updates",
         AppSettingsTab::updates,
         [](auto&) {},
         {"Upload folder", "Feed", "Download prefix", "Release notes"}},
        {"build without tracks",
         AppSettingsTab::build,
         [](auto&) {},
         {"Scheme", "Configuration", "Format", "Xcode", "Tracks"}},
        {"build with a track, Stable selected",
         AppSettingsTab::build,
         [&](auto& d) { d.tracks = {beta}; },
         {"Scheme", "Configuration", "Format", "Xcode"}},
        {"build with the track selected",
         AppSettingsTab::build,
         [&](auto& d) {
             // Both lines matter: with the track in the list but not selected, the case above
             // still gets the rows of Stable. Selecting it brings in Name and Goes to and leaves
             // out Xcode.
             d.tracks = {beta};
             d.selectedTrackID = beta.id;
         },
         {"Name", "Scheme", "Configuration", "Format", "Goes to"}},
        {"signing by Xcode",
         AppSettingsTab::signing,
         [](auto&) {},
         {"Developer ID", "Team", "Update key", "Public key", "Backup"}},
        {"signing with a certificate",
         AppSettingsTab::signing,
         [](auto& d) { d.signingMode = SigningMode::localIdentity; },
         {"Developer ID", "Certificate", "Team", "Update key", "Public key", "Backup"}},
        {"upload by hand", AppSettingsTab::upload, [](auto&) {}, {"Upload"}},
        {"upload to Cloudflare",
         AppSettingsTab::upload,
         [](auto& d) { d.uploadChoice = UploadChoice::cloudflare; },
         {"Upload", "Account ID", "Bucket", "Access Key ID", "Secret", "Set up", "After a release", "Connection"}},
        {"upload by FTP",
         AppSettingsTab::upload,
         [](auto& d) { d.uploadChoice = UploadChoice::ftp; },
         {"Upload", "Server", "Security", "User", "Password", "Archive folder", "Latest folder", "Feed folder",
          "After a release", "Connection"}},
        {"this Mac", AppSettingsTab::thisMac, [](auto&) {}, {"Release folder", "Project changes"}},
    };
    const auto project = testing::storedApp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh drafts for each case keep one case's tracks or upload choice from showing up in
        // the next.
        auto drafts = testing::loadedDrafts(project);
        drafts.tab = c.tab;
        c.arrange(drafts);
        EXPECT_EQ(labels(fieldRows(drafts, factsFor(project))), c.labels);
    }
}

// Rows carry the prompts worked out when they were built, so fieldRows is called again after each
// change to the drafts instead of looking at the old rows.
TEST(AppSettingsRowsTest, PromptsFollowTheTypedFolderAndTheKeychain) {
    const auto project = testing::storedApp();
    auto drafts = testing::loadedDrafts(project);
    auto rows = fieldRows(drafts, factsFor(project));
    EXPECT_EQ(promptOf(rows, SettingsRow::feed), "https://updates.example.com/notes/appcast.xml");
    EXPECT_EQ(promptOf(rows, SettingsRow::downloadPrefix), "https://updates.example.com/notes/");
    // This text is no web address, so neither prompt can be derived from it and both fall back to
    // words that say where the value will come from.
    drafts.uploadFolder = "not yet";
    rows = fieldRows(drafts, factsFor(project));
    EXPECT_EQ(promptOf(rows, SettingsRow::feed), "From the upload folder");
    EXPECT_EQ(promptOf(rows, SettingsRow::downloadPrefix), "The upload folder");

    // The secret is stored under the lower-cased key ID, whatever case the field shows.
    drafts.tab = AppSettingsTab::upload;
    drafts.uploadChoice = UploadChoice::cloudflare;
    // Trimmed and lower-cased this has to equal sampleKeyID, the one key in the set. The blanks at
    // both ends make the lookup fail if only the case is changed.
    drafts.r2KeyID = " FEDCBA9876543210FEDCBA9876543210 ";
    EXPECT_EQ(promptOf(fieldRows(drafts, factsFor(project, {testing::sampleKeyID})), SettingsRow::secret),
              "Saved in your Keychain");
    // The same drafts with nothing stored: the prompt changes through the lookup alone, not
    // through what is typed.
    EXPECT_EQ(promptOf(fieldRows(drafts, factsFor(project)), SettingsRow::secret), "Secret Access Key");

    drafts.uploadChoice = UploadChoice::ftp;
    drafts.ftpServer = "ftp.example.com";
    drafts.ftpUser = "deploy";
    // The account key is taken from the checked draft instead of being spelled out, so the test
    // doesn't depend on how it is put together. Had the draft been refused, std::get would throw
    // and the test would fail here.
    const auto login = std::get<FTPUploadSettings>(checkFTPDraft(drafts)).passwordAccount();
    EXPECT_EQ(promptOf(fieldRows(drafts, factsFor(project, {login})), SettingsRow::password), "Saved in your Keychain");
    // The key set stays as it was. Another user makes another login key, so the stored password no
    // longer counts for this draft.
    drafts.ftpUser = "someone";
    EXPECT_EQ(promptOf(fieldRows(drafts, factsFor(project, {login})), SettingsRow::password),
              "The FTP account's password");
}

TEST(AppSettingsRowsTest, UploadTextsSpeakOnlyOfTheWayChosen) {
    const auto project = testing::storedApp();
    auto drafts = testing::loadedDrafts(project);
    drafts.tab = AppSettingsTab::upload;
    auto facts = factsFor(project);
    // Both simulations are on from the start, so the By Hand half shows that the flags alone don't
    // bring up a note; the chosen way has to match.
    facts.simulatedCloudflare = true;
    facts.simulatedFTP = true;
    const std::string order = "Quillmark uploads the archive, then the -latest file, then appcast.xml. It never "
                              "deletes anything or replaces an uploaded archive.";
    const std::string simulated =
        "Simulated Cloudflare: uploads go to a folder on this Mac, and nothing reaches Cloudflare.";
    // Looks for a whole note, not a part of one, so a change to the wording in the sheet has to be
    // made in the expected text too.
    const auto has = [](const std::vector<std::string>& notes, const std::string& text) {
        return std::find(notes.begin(), notes.end(), text) != notes.end();
    };
    // By Hand, Quillmark uploads nothing.
    drafts.uploadChoice = UploadChoice::byHand;
    auto notes = sectionNotes(drafts, facts);
    EXPECT_FALSE(has(notes, order));
    EXPECT_FALSE(has(notes, simulated));
    drafts.uploadChoice = UploadChoice::cloudflare;
    notes = sectionNotes(drafts, facts);
    EXPECT_TRUE(has(notes, order));
    EXPECT_TRUE(has(notes, simulated));
}

TEST(AppSettingsRowsTest, AReleasedAppsNotesSayWhyItsAddressesAreLocked) {
    auto project = testing::storedApp();
    AppSettingsDrafts drafts = testing::loadedDrafts(project);
    const std::string locked = "The upload folder and feed are locked after the first release: changing them would "
                               "leave people's copies looking in the old place.";
    // Both calls get the same drafts, loaded before the app is pinned. The note therefore has to
    // come from the stored project in the facts.
    auto notes = sectionNotes(drafts, factsFor(project));
    EXPECT_EQ(std::count(notes.begin(), notes.end(), locked), 0);
    project.pinned =
        PinnedIdentity{"com.example.notes", testing::sampleKey, "https://updates.example.com/notes/appcast.xml"};
    notes = sectionNotes(drafts, factsFor(project));
    // This has to stop the test when the list is empty, since calling front() on an empty vector
    // is undefined.
    ASSERT_FALSE(notes.empty());
    // The position counts too: the lock note has to come before the tab's other notes.
    EXPECT_EQ(notes.front(), locked);
}

} // namespace
} // namespace qm::appsettings
