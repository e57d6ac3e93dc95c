// Save: the drafts checked in a fixed order (the first failure is the one sentence shown and nothing is stored),
// and the edited project and typed secrets that go to the model when every check passes.
#include "AppSettingsFixtures.hpp"

#include "Quillmark/UI/AppSettings/UploadDraftChecks.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace qm::appsettings {
namespace {

using testing::SaveWorld;

// Unwraps an outcome that should be a save; a refusal or an empty outcome is recorded as a failure
// along with its reason. The result refers into the outcome passed in, so when that is a temporary
// it lasts only to the end of the full expression. Callers copy the request or read a member at
// once; binding it to a reference would leave it dangling.
const SaveRequest& accepted(const std::variant<std::monostate, SaveRequest, SaveRefusal>& outcome) {
    // Static, so the reference handed back after a failure stays valid and the test can run on
    // without a crash.
    static const SaveRequest none{};
    if (const auto* refusal = std::get_if<SaveRefusal>(&outcome)) {
        ADD_FAILURE() << "refused: " << refusal->message;
        return none;
    }
    if (!std::holds_alternative<SaveRequest>(outcome)) {
        ADD_FAILURE() << "nothing to save";
        return none;
    }
    return std::get<SaveRequest>(outcome);
}

// Fills in an R2 draft that passes as it stands, so a refusal case can spoil one field and be sure
// that this field is what is refused. The secret is typed, so none has to be stored.
void useCloudflare(AppSettingsDrafts& d) {
    d.uploadChoice = UploadChoice::cloudflare;
    d.r2Account = testing::sampleAccountID;
    d.r2Bucket = "notes-updates";
    d.r2KeyID = testing::sampleKeyID;
    d.r2Secret = "secret";
}

// The FTP counterpart, also complete as it stands. The space inside the password is deliberate
// test data: it has to survive saving, whereas a tab in the same place is refused.
void useFTP(AppSettingsDrafts& d) {
    d.uploadChoice = UploadChoice::ftp;
    d.ftpServer = "ftp.example.com";
    d.ftpUser = "deploy";
    d.ftpPassword = "pass word";
    d.ftpArchiveFolder = "public_html/notes";
}

// Gives the key under which a password for the useFTP login is looked up. It goes through
// checkFTPDraft, as saving does, so a test can put the key into storedSecrets without knowing its
// form. It starts from default drafts, so it fits only while the fields that make up the key agree
// with those of the loaded drafts.
std::string ftpLogin() {
    AppSettingsDrafts d;
    useFTP(d);
    return std::get<FTPUploadSettings>(checkFTPDraft(d)).passwordAccount();
}

struct RefusalCase {
    const char* name;
    // Runs on freshly loaded drafts. It gets the world as well, because a case may need a stored
    // secret before the save is prepared.
    std::function<void(AppSettingsDrafts&, SaveWorld&)> arrange;
    std::string sentence;
    // Expected to be true where the R2 or FTP draft is what fails, and false where the folder,
    // feed, prefix or signing is.
    bool showsUpload;
};

TEST(AppSettingsSaveTest, TheFirstFailingCheckIsTheOneSentenceAndNothingIsStored) {
    const std::vector<RefusalCase> cases{
        {"no upload folder", [](auto& d, auto&) { d.uploadFolder = " \t "; },
         "Enter the web address of the folder you upload to.", false},
        {"no web address", [](auto& d, auto&) { d.uploadFolder = "updates example"; },
         "That doesn't look like a web address.", false},
        {"a query", [](auto& d, auto&) { d.uploadFolder = "https://updates.example.com/notes/?v=1"; },
         "Use a plain folder address, without ? or #.", false},
        {"plain http on this machine, Apple live",
         [](auto& d, auto&) { d.uploadFolder = "http://localhost:8080/notes/"; }, "Sparkle needs an https:// address.",
         false},
        {"a feed on ftp", [](auto& d, auto&) { d.feedURL = "ftp://updates.example.com/appcast.xml"; },
         "The feed URL isn't a web address.", false},
        {"a feed that is no address", [](auto& d, auto&) { d.feedURL = "appcast.xml"; },
         "The feed URL isn't a web address.", false},
        // Copies of the app would read an http feed that anyone on the way can replace.
        {"a plain http feed, Apple live", [](auto& d, auto&) { d.feedURL = "http://updates.example.com/appcast.xml"; },
         "The feed URL needs an https:// address.", false},
        {"a download prefix that is no address", [](auto& d, auto&) { d.downloadPrefix = "downloads"; },
         "The download prefix needs an https:// address.", false},
        {"a plain http download prefix, Apple live",
         [](auto& d, auto&) { d.downloadPrefix = "http://cdn.example.com/notes"; },
         "The download prefix needs an https:// address.", false},
        {"DMG with Xcode's signing",
         [](auto& d, auto&) {
             // The pair is what is refused, not the format: BuildAndSigningFollowTheirRules saves
             // a DMG once the signing mode is a keychain certificate.
             d.format = ArchiveFormat::dmg;
             d.signingMode = SigningMode::xcodeManaged;
         },
         "Choose a certificate in your Keychain to make DMGs, or switch to ZIP.", false},
        {"an R2 account ID too short",
         [](auto& d, auto&) {
             useCloudflare(d);
             // Four characters, all of them valid in an ID, so only the length can be the reason.
             d.r2Account = "0123";
         },
         "The account ID is 32 letters and digits. It's in your R2 bucket's S3 address.", true},
        {"an R2 key ID with a stray letter",
         [](auto& d, auto&) {
             useCloudflare(d);
             // 31 times 'a' plus 'z' makes the right length of 32, so only the letter can be at
             // fault: 'z' is no hexadecimal digit.
             d.r2KeyID = std::string(31, 'a') + "z";
         },
         "The access key ID is 32 letters and digits.", true},
        {"no bucket",
         [](auto& d, auto&) {
             useCloudflare(d);
             d.r2Bucket = "  ";
         },
         "Enter the R2 bucket's name in Upload.", true},
        {"no R2 secret typed or stored",
         [](auto& d, auto&) {
             useCloudflare(d);
             d.r2Secret.clear();
         },
         "Enter the access key's secret in Upload.", true},
        {"an R2 secret of blanks only, none stored",
         [](auto& d, auto&) {
             useCloudflare(d);
             // Blanks are trimmed before the field is judged, so this counts as nothing typed and
             // needs a stored secret just as an empty field does.
             d.r2Secret = " \n ";
         },
         "Enter the access key's secret in Upload.", true},
        {"no FTP server",
         [](auto& d, auto&) {
             useFTP(d);
             d.ftpServer = " ";
         },
         "Enter the FTP server's name, such as ftp.example.com. Your host lists it with the FTP account.", true},
        {"an FTP folder that climbs",
         [](auto& d, auto&) {
             useFTP(d);
             // The climbing part sits in the middle, so a check of only the start or the end of
             // the path would miss it.
             d.ftpFeedFolder = "public_html/../private";
         },
         "A folder can't use “..”. Write it from where the login starts, or from the server's top with a leading "
         "slash, such as /public_html/updates.",
         true},
        // Folders are stored trimmed: each of these would be stored as a folder that climbs.
        {"a climbing FTP folder with a space after it",
         [](auto& d, auto&) {
             useFTP(d);
             // Read as typed, the last part is two dots and a space, which isn't "..". Only after
             // trimming does it become "public_html/..", so the check has to look at the trimmed
             // text.
             d.ftpArchiveFolder = "public_html/.. ";
         },
         "A folder can't use “..”. Write it from where the login starts, or from the server's top with a leading "
         "slash, such as /public_html/updates.",
         true},
        {"a climbing FTP folder with spaces before it",
         [](auto& d, auto&) {
             useFTP(d);
             d.ftpLatestFolder = "  ../x";
         },
         "A folder can't use “..”. Write it from where the login starts, or from the server's top with a leading "
         "slash, such as /public_html/updates.",
         true},
        {"a single-dot FTP folder with a space after it",
         [](auto& d, auto&) {
             useFTP(d);
             // A lone "." is refused with the same sentence as "..", although the sentence names
             // only the latter.
             d.ftpFeedFolder = ". ";
         },
         "A folder can't use “..”. Write it from where the login starts, or from the server's top with a leading "
         "slash, such as /public_html/updates.",
         true},
        {"an FTP folder ending in a dot and a space",
         [](auto& d, auto&) {
             useFTP(d);
             d.ftpArchiveFolder = "x/. ";
         },
         "A folder can't use “..”. Write it from where the login starts, or from the server's top with a leading "
         "slash, such as /public_html/updates.",
         true},
        {"an FTP folder ending in a dot and a no-break space",
         [](auto& d, auto&) {
             useFTP(d);
             // The last character is U+00A0, which is not an ASCII blank. It has to be trimmed as
             // well, leaving "x/..", or the folder would pass.
             d.ftpArchiveFolder = "x/..\u00A0";
         },
         "A folder can't use “..”. Write it from where the login starts, or from the server's top with a leading "
         "slash, such as /public_html/updates.",
         true},
        {"a tab in the password, although one is stored",
         [](auto& d, auto& w) {
             useFTP(d);
             d.ftpPassword = "pass\tword";
             // The stored password would do for an empty field. It must not stand in for a typed
             // one that is unusable, or the user would believe the new password had been saved.
             w.storedSecrets.insert(ftpLogin());
         },
         "The password has a line break or a tab in it. Enter it again in Upload.", true},
        {"no FTP password typed or stored",
         [](auto& d, auto&) {
             useFTP(d);
             d.ftpPassword.clear();
         },
         "Enter the FTP password in Upload.", true},
        // The order: the first check that fails speaks, whatever fails after it.
        {"no folder and a DMG",
         [](auto& d, auto&) {
             // The loaded drafts are signed by Xcode, so the DMG would be refused too. The
             // folder's sentence shows that addresses are checked before the format.
             d.uploadFolder.clear();
             d.format = ArchiveFormat::dmg;
         },
         "Enter the web address of the folder you upload to.", false},
        {"a bad prefix and an unusable R2 draft",
         [](auto& d, auto&) {
             // The prefix is judged before the upload draft, so the missing bucket goes
             // unmentioned and the flag for Upload stays false.
             d.downloadPrefix = "downloads";
             useCloudflare(d);
             d.r2Bucket.clear();
         },
         "The download prefix needs an https:// address.", false},
        {"a DMG and no FTP server",
         [](auto& d, auto&) {
             // Signing comes before the upload draft: the missing server is not reported until the
             // DMG is dealt with.
             d.format = ArchiveFormat::dmg;
             useFTP(d);
             d.ftpServer.clear();
         },
         "Choose a certificate in your Keychain to make DMGs, or switch to ZIP.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, since arrange may add stored secrets that would let a later
        // case pass.
        SaveWorld world;
        auto drafts = testing::loadedDrafts(world.stored);
        c.arrange(drafts, world);
        const auto outcome = prepareSave(drafts, world.facts());
        const auto* refusal = std::get_if<SaveRefusal>(&outcome);
        ASSERT_NE(refusal, nullptr);
        // Compares sentence and flag together, so the right words with the wrong showsUpload fail
        // as well.
        EXPECT_EQ(*refusal, (SaveRefusal{c.sentence, c.showsUpload}));
    }
}

TEST(AppSettingsSaveTest, SimulatedAppleLetsPlainHttpThroughForTheFolderFeedAndPrefix) {
    SaveWorld world;
    // The one switch that separates this test from the plain http cases above, which are refused
    // without it.
    world.simulateApple = true;
    auto drafts = testing::loadedDrafts(world.stored);
    drafts.uploadFolder = "http://localhost:8080/notes/";
    // The blank and the tab around the address are trimmed before it is stored, as the expected
    // override shows.
    drafts.feedURL = " http://localhost:8080/notes/appcast.xml\t";
    drafts.downloadPrefix = "http://localhost:8080/files";
    const auto request = accepted(prepareSave(drafts, world.facts()));
    EXPECT_EQ(request.edited.uploadFolder, "http://localhost:8080/notes/");
    EXPECT_EQ(request.edited.feedURLOverride, "http://localhost:8080/notes/appcast.xml");
    // The prefix gains a closing slash, so that a file name can be put straight after it.
    EXPECT_EQ(request.edited.downloadPrefixOverride, "http://localhost:8080/files/");
}

TEST(AppSettingsSaveTest, AddressesAreStoredInTheirNormalForm) {
    SaveWorld world;
    auto drafts = testing::loadedDrafts(world.stored);
    // This is the address of the feed itself. The file name is cut off, so what is stored is the
    // folder around it.
    drafts.uploadFolder = "https://updates.example.com/notes/appcast.xml";
    // Blanks only count as an empty field, which means no override and not a refusal.
    drafts.feedURL = "  ";
    drafts.downloadPrefix = "https://cdn.example.com/notes";
    auto request = accepted(prepareSave(drafts, world.facts()));
    EXPECT_EQ(request.edited.uploadFolder, "https://updates.example.com/notes/") << "the folder that holds the feed";
    EXPECT_EQ(request.edited.feedURLOverride, std::nullopt);
    EXPECT_EQ(request.edited.downloadPrefixOverride, "https://cdn.example.com/notes/");

    drafts.downloadPrefix.clear();
    // The override is put into the stored project after the drafts were loaded, so the empty field
    // has something to clear. If an empty prefix meant "unchanged", the old address would come
    // back here.
    world.stored.downloadPrefixOverride = "https://cdn.example.com/old/";
    request = accepted(prepareSave(drafts, world.facts()));
    EXPECT_EQ(request.edited.downloadPrefixOverride, std::nullopt) << "an empty prefix clears the override";
}

TEST(AppSettingsSaveTest, AReleasedAppKeepsItsAddressesButItsPrefixIsStillChecked) {
    SaveWorld world;
    world.stored.feedURLOverride = "https://updates.example.com/notes/appcast.xml";
    // The pinned identity is what marks the app as released. With it set, saving takes the folder
    // and the feed from the stored project and leaves their drafts unread.
    world.stored.pinned =
        PinnedIdentity{"com.example.notes", testing::sampleKey, "https://updates.example.com/notes/appcast.xml"};
    auto drafts = testing::loadedDrafts(world.stored);
    // Either of these two would be refused for an app without a pinned identity. Here they neither
    // block the save nor reach the edited project.
    drafts.uploadFolder = "nonsense";
    drafts.feedURL = "ftp://elsewhere.example.com/appcast.xml";
    auto request = accepted(prepareSave(drafts, world.facts()));
    EXPECT_EQ(request.edited.uploadFolder, world.stored.uploadFolder);
    EXPECT_EQ(request.edited.feedURLOverride, world.stored.feedURLOverride);

    // The prefix isn't locked by a release, so its draft is still read, and a bad one refuses the
    // save even though the nonsense above was passed over.
    drafts.downloadPrefix = "downloads";
    const auto outcome = prepareSave(drafts, world.facts());
    ASSERT_TRUE(std::holds_alternative<SaveRefusal>(outcome));
    EXPECT_EQ(std::get<SaveRefusal>(outcome).message, "The download prefix needs an https:// address.");
}

// One set of drafts is carried through five saves, with the drafts or the world changed between
// them. A step therefore relies on what the earlier ones left behind, and moving one changes what
// the others test.
TEST(AppSettingsSaveTest, BuildAndSigningFollowTheirRules) {
    SaveWorld world;
    world.identities = {testing::identity("Ada", 'A'), testing::identity("Grace", 'B')};
    auto drafts = testing::loadedDrafts(world.stored);
    drafts.scheme = "  ";
    drafts.configuration = "\t";
    drafts.format = ArchiveFormat::dmg;
    drafts.signingMode = SigningMode::localIdentity;
    // Matches neither identity in the world, so the save falls back to the first one found, which
    // is Ada's.
    drafts.identitySHA1 = std::string(40, 'F'); // a certificate that is gone
    drafts.releaseFolder = " /home/me/Releases ";
    drafts.developerDir = "/opt/Xcode-16.app";
    auto request = accepted(prepareSave(drafts, world.facts()));
    EXPECT_EQ(request.edited.scheme, "Notes") << "an empty scheme keeps the stored one";
    EXPECT_EQ(request.edited.configuration, "Release");
    EXPECT_EQ(request.edited.format, ArchiveFormat::dmg);
    EXPECT_EQ(request.edited.signing, (SigningSetup{SigningMode::localIdentity, world.identities.front()}));
    EXPECT_EQ(request.edited.releaseFolderOverride, " /home/me/Releases ") << "a path is stored as typed";
    EXPECT_EQ(request.edited.developerDir, "/opt/Xcode-16.app");

    // A fingerprint that does match wins over that fallback: Grace is second in the list and is
    // still the one saved.
    drafts.identitySHA1 = world.identities.back().sha1;
    EXPECT_EQ(accepted(prepareSave(drafts, world.facts())).edited.signing.identity, world.identities.back());

    // With no identity left, the fingerprint in the drafts can't be resolved. The signing mode is
    // kept and the identity stays unset.
    world.identities.clear();
    request = accepted(prepareSave(drafts, world.facts()));
    EXPECT_EQ(request.edited.signing, (SigningSetup{SigningMode::localIdentity, std::nullopt}))
        << "a DMG with a keychain certificate passes when none is found, and saves none";

    // The list of identities is still empty, so the one saved now can only come from the
    // simulation.
    world.simulateApple = true;
    request = accepted(prepareSave(drafts, world.facts()));
    ASSERT_TRUE(request.edited.signing.identity.has_value()) << "the simulated certificate";

    // The format has to go back to ZIP along with the mode, as a DMG with Xcode's signing is
    // refused. The fingerprint is still in the drafts, yet no identity is saved in this mode.
    drafts.signingMode = SigningMode::xcodeManaged;
    drafts.format = ArchiveFormat::zip;
    // For these two paths, empty means no override: the values saved by the steps above must not
    // linger.
    drafts.releaseFolder.clear();
    drafts.developerDir.clear();
    request = accepted(prepareSave(drafts, world.facts()));
    EXPECT_EQ(request.edited.signing, (SigningSetup{SigningMode::xcodeManaged, std::nullopt}));
    EXPECT_EQ(request.edited.releaseFolderOverride, std::nullopt);
    EXPECT_EQ(request.edited.developerDir, std::nullopt);
}

// An unset value stands for the default. Where the version can show Markdown (2.9.0 here),
// switching it off stores false and switching it on stores nothing. Where it can't (2.6.4), the
// draft is left out of account and the stored value stays: false stays false and unset stays
// unset.
TEST(AppSettingsSaveTest, MarkdownNotesAreStoredOnlyWhereTheAppCanShowThem) {
    struct Case {
        const char* sparkle;
        std::optional<bool> stored;
        bool draft;
        // Expected in the edited project. Unset and false are different results here, so the
        // comparison is between optionals and not between plain booleans.
        std::optional<bool> saved;
    };
    const std::vector<Case> cases{
        {"2.9.0", std::nullopt, false, false},
        {"2.9.0", false, true, std::nullopt},
        {"2.6.4", false, true, false},
        {"2.6.4", std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sparkle) + (c.draft ? " on" : " off"));
        SaveWorld world;
        world.stored.sparkleVersion = c.sparkle;
        world.stored.markdownNotes = c.stored;
        auto drafts = testing::loadedDrafts(world.stored);
        drafts.markdownNotes = c.draft;
        EXPECT_EQ(accepted(prepareSave(drafts, world.facts())).edited.markdownNotes, c.saved);
    }
}

TEST(AppSettingsSaveTest, TracksAreTheStoredOnesEditedByTheirDrafts) {
    SaveWorld world;
    const Track beta{Uuid::random(), "Beta", "Notes", "Beta", ArchiveFormat::zip, TrackDestination::channel("beta"),
                     Timestamp{}};
    const Track nightly{Uuid::random(), "Nightly",          "Notes",
                        "Debug",        ArchiveFormat::zip, TrackDestination::channel("nightly"),
                        Timestamp{}};
    // The stored list decides which tracks exist and in what order; the drafts only supply new
    // values for them.
    world.stored.tracks = std::vector{beta, nightly};
    auto drafts = testing::loadedDrafts(world.stored);
    drafts.tracks[0].name = " Beta\t";
    drafts.tracks[0].format = ArchiveFormat::dmg;
    drafts.tracks[1].name = " Night ";
    const Track gone{Uuid::random(), "Gone", "Notes", "Release", ArchiveFormat::zip, TrackDestination::channel("gone"),
                     Timestamp{}};
    // This ID isn't in the stored list, as when the track was removed elsewhere while the sheet
    // was open. Saving must not bring it back.
    drafts.tracks.push_back(gone);

    auto request = accepted(prepareSave(drafts, world.facts()));
    ASSERT_TRUE(request.edited.tracks.has_value());
    ASSERT_EQ(request.edited.tracks->size(), 2u) << "a draft the project no longer has is dropped";
    EXPECT_EQ((*request.edited.tracks)[0].name, "Beta") << "blanks around the name go";
    EXPECT_EQ((*request.edited.tracks)[0].format, ArchiveFormat::dmg);
    EXPECT_EQ((*request.edited.tracks)[1].name, "Night");

    // A track removed while the sheet was open stays removed; with none left the list is unset.
    world.stored.tracks.reset();
    // The drafts still hold all three tracks, yet none of them is in the stored project any more.
    // The result is an unset list, not an empty one.
    request = accepted(prepareSave(drafts, world.facts()));
    EXPECT_EQ(request.edited.tracks, std::nullopt);
}

// A renamed track meets the Add Track sheet's name rules, and a separate feed's configuration stays its own (its
// SUFeedURL reads the track's feed). Refused: one sentence, nothing stored.
TEST(AppSettingsSaveTest, TrackNamesAndSeparateFeedConfigurationsKeepTheAddTrackRules) {
    const Track beta{Uuid::random(), "Beta", "Notes", "Beta", ArchiveFormat::zip, TrackDestination::channel("beta"),
                     Timestamp{}};
    const Track nightly{Uuid::random(),
                        "Nightly",
                        "Notes",
                        "Nightly",
                        ArchiveFormat::zip,
                        TrackDestination::separateFeed("https://updates.example.com/notes-nightly/"),
                        Timestamp{}};
    // The ending shared by the three clash sentences; the cases put in front of it which two sides
    // share a configuration.
    const std::string why = " A track with a separate feed needs a configuration of its own, since Quillmark "
                            "points that configuration's SUFeedURL at the track's feed.";
    struct Case {
        const char* name;
        std::function<void(AppSettingsDrafts&, SaveWorld&)> arrange;
        // Unset means that the save has to be accepted.
        std::optional<std::string> refusal;
    };
    const std::vector<Case> cases{
        {"a new name", [](auto& d, auto&) { d.tracks[0].name = "Early"; }, std::nullopt},
        {"the names swapped",
         [](auto& d, auto&) {
             // The names trade places, and in another case too. Checked against the stored names,
             // each would clash with the other track; checked against the drafts as a whole, there
             // is no duplicate.
             d.tracks[0].name = "nightly";
             d.tracks[1].name = "beta";
         },
         std::nullopt},
        {"a name of blanks", [](auto& d, auto&) { d.tracks[0].name = " \t "; }, "Give the track a name."},
        {"Stable in other case", [](auto& d, auto&) { d.tracks[0].name = " STABLE "; },
         "Notes already has a track named STABLE."},
        {"another track's name", [](auto& d, auto&) { d.tracks[0].name = "nightly"; },
         "Notes already has a track named nightly."},
        {"the separate feed on the app's configuration",
         [](auto& d, auto&) { d.tracks[1].configuration = "Release"; },
         "Notes's own releases and the Nightly track both build with the Release configuration." + why},
        {"the app on the separate feed's configuration", [](auto& d, auto&) { d.configuration = "Nightly"; },
         "Notes's own releases and the Nightly track both build with the Nightly configuration." + why},
        {"a channel on the separate feed's configuration",
         [](auto& d, auto&) { d.tracks[0].configuration = "Nightly"; },
         "The Beta and Nightly tracks both build with the Nightly configuration." + why},
        {"a channel on the app's configuration", [](auto& d, auto&) { d.tracks[0].configuration = "Release"; },
         std::nullopt},
        {"a clash stored before, left as it is",
         [&](auto& d, SaveWorld& world) {
             // The stored project is changed after the drafts were loaded, so they are loaded
             // again; otherwise they would still hold the old configuration and the save would
             // count as a change. Nightly then shares Release with the app, but that was so
             // before. Only a name is edited, and an old clash must not block that.
             auto stored = std::vector{beta, nightly};
             stored[1].configuration = "Release";
             world.stored.tracks = stored;
             d = testing::loadedDrafts(world.stored);
             d.tracks[0].name = "Early";
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveWorld world;
        world.stored.tracks = std::vector{beta, nightly};
        auto drafts = testing::loadedDrafts(world.stored);
        c.arrange(drafts, world);
        const auto outcome = prepareSave(drafts, world.facts());
        if (!c.refusal) {
            // The request isn't needed; the call is there for the failure it records when the
            // outcome is a refusal.
            accepted(outcome);
            continue;
        }
        const auto* refusal = std::get_if<SaveRefusal>(&outcome);
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(refusal->message, *c.refusal);
        // Track problems aren't found in the upload draft, so the refusal must not ask for the
        // Upload tab.
        EXPECT_FALSE(refusal->showsUpload);
    }
}

TEST(AppSettingsSaveTest, UploadSettingsAndTheSecretsThatGoWithThem) {
    SaveWorld world;
    // The app starts out on R2, so the drafts loaded below begin with Cloudflare chosen and there
    // is something for the other two ways to clear.
    world.stored.r2 = R2UploadSettings{testing::sampleAccountID, "old", testing::sampleKeyID, true};

    // By hand clears both hosts.
    auto drafts = testing::loadedDrafts(world.stored);
    drafts.uploadChoice = UploadChoice::byHand;
    auto request = accepted(prepareSave(drafts, world.facts()));
    EXPECT_EQ(request.edited.r2, std::nullopt);
    EXPECT_EQ(request.edited.ftp, std::nullopt);
    // No secret goes to the model either, since the chosen way has no use for one.
    EXPECT_EQ(request.r2Secret, std::nullopt);

    // Cloudflare: IDs trimmed and lower-cased; the stored secret is found under the lower-cased key ID.
    world.storedSecrets.insert(testing::sampleKeyID);
    // Loaded again because the first part left By Hand chosen. The secret has to be in
    // storedSecrets by now: the field stays empty, and without a stored one the save would be
    // refused.
    drafts = testing::loadedDrafts(world.stored);
    drafts.r2Account = std::string(" ") + "0123456789ABCDEF0123456789ABCDEF";
    drafts.r2KeyID = "FEDCBA9876543210FEDCBA9876543210\t";
    drafts.r2Bucket = " notes-updates ";
    // The only field that differs from its stored value by choice and not by clean-up; it ends up
    // as the last member of the R2 settings.
    drafts.uploadAutomatically = false;
    request = accepted(prepareSave(drafts, world.facts()));
    EXPECT_EQ(request.edited.r2,
              (R2UploadSettings{testing::sampleAccountID, "notes-updates", testing::sampleKeyID, false}));
    EXPECT_EQ(request.r2Secret, std::nullopt) << "an empty field means the stored secret";

    // A typed secret goes without the blanks and line break a paste brings along, under the checked key ID;
    // one of blanks only is no secret, so the stored one stays.
    drafts.r2Secret = " s3cret\n";
    request = accepted(prepareSave(drafts, world.facts()));
    ASSERT_TRUE(request.r2Secret.has_value());
    EXPECT_EQ(request.r2Secret->secret, "s3cret");
    // The key ID handed over with the secret is the cleaned one, not the upper-case text with a
    // tab from the field. Stored under the raw text, the secret wouldn't be found by later
    // lookups.
    EXPECT_EQ(request.r2Secret->keyID, testing::sampleKeyID);
    drafts.r2Secret = " \n\t";
    request = accepted(prepareSave(drafts, world.facts()));
    EXPECT_EQ(request.r2Secret, std::nullopt);

    // FTP replaces R2; the password goes with its settings, or is found under their login key.
    drafts = testing::loadedDrafts(world.stored);
    // The stored project still has its R2 settings. Choosing FTP has to clear them, so that an app
    // never ends up saved with both hosts.
    useFTP(drafts);
    request = accepted(prepareSave(drafts, world.facts()));
    EXPECT_EQ(request.edited.r2, std::nullopt);
    ASSERT_TRUE(request.edited.ftp.has_value());
    EXPECT_EQ(request.edited.ftp->server, "ftp.example.com");
    ASSERT_TRUE(request.ftpPassword.has_value());
    // Unlike the R2 secret, the password is compared with its inner space in place; nothing may be
    // taken out of the middle.
    EXPECT_EQ(request.ftpPassword->password, "pass word");
    // The password travels with the very settings that are saved, so the login key made from them
    // is the one later lookups use.
    EXPECT_EQ(request.ftpPassword->settings, *request.edited.ftp);

    drafts.ftpPassword.clear();
    // With the field empty, the save passes only because this login is stored; without the line it
    // would be refused for want of a password.
    world.storedSecrets.insert(ftpLogin());
    request = accepted(prepareSave(drafts, world.facts()));
    EXPECT_EQ(request.ftpPassword, std::nullopt);
    EXPECT_TRUE(request.edited.ftp.has_value());
}

TEST(AppSettingsSaveTest, FoldersAreJudgedAsTheyAreStored) {
    SaveWorld world;
    auto drafts = testing::loadedDrafts(world.stored);
    useFTP(drafts);
    // Two things go: the blanks around the path and the closing slash, which leaves
    // "public_html/notes".
    drafts.ftpArchiveFolder = "  public_html/notes/ ";
    // The leading slash stays, because it makes the path start at the server's top and not where
    // the login starts. Trimming it would point at another folder.
    drafts.ftpFeedFolder = " /public_html/feed  ";
    const auto request = accepted(prepareSave(drafts, world.facts()));
    ASSERT_TRUE(request.edited.ftp.has_value());
    EXPECT_EQ(request.edited.ftp->archiveFolder, "public_html/notes");
    EXPECT_EQ(request.edited.ftp->feedFolder, std::optional<std::string>("/public_html/feed"));

    // Check Connection refuses what Save would: the check never vouches for a folder no upload can use.
    drafts.ftpFeedFolder = "public_html/.. ";
    // The lookup reports no stored password, but useFTP typed one, so the folder is the only thing
    // left to refuse.
    const auto planned = planFTPCheck(drafts, [](const std::string&) { return false; });
    ASSERT_TRUE(std::holds_alternative<UploadDraftError>(planned));
    EXPECT_EQ(std::get<UploadDraftError>(planned).message,
              "A folder can't use “..”. Write it from where the login starts, or from the server's top with a "
              "leading slash, such as /public_html/updates.");
}

TEST(AppSettingsSaveTest, AProjectThatIsGoneSavesNothingAndSaysNothing) {
    SaveWorld world;
    auto drafts = testing::loadedDrafts(world.stored);
    auto facts = world.facts();
    // Only the facts lose the project, as when it is deleted while the sheet is open. The outcome
    // is the empty alternative and not a refusal, so there is no sentence to show.
    facts.stored.reset();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(prepareSave(drafts, facts)));
}

} // namespace
} // namespace qm::appsettings
