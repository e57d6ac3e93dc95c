// The notary key sheet from a dropped key file to a stored profile on the simulated notary service, with the
// offer to move a downloaded key to the Trash.
#include "SettingsFixtures.hpp"

#include "Platform/Files/Files.hpp"
#include "Quillmark/UI/Settings/NotaryKeyState.hpp"
#include "Quillmark/UI/Settings/NotaryKeyView.hpp"
#include "fakes/GatedNotaryService.hpp"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include <cstdlib>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* notaryIssuer = "69a6de70-03db-47e3-e053-5b8c7c11a4d1";

void writeKey(const fs::path& file) {
    fs::create_directories(file.parent_path());
    files::writeAtomically(file, "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQg\n"
                                 "-----END PRIVATE KEY-----\n");
}

TEST(NotaryKeyStateTest, UseKeyFileFillsAnEmptyKeyIDFromTheName) {
    struct Case {
        const char* name;
        const char* typed;
        const char* file;
        const char* keyID;
    };
    const Case cases[] = {
        {"from the name", "", "/d/AuthKey_AB12CD34EF.p8", "AB12CD34EF"},
        {"typed id kept", "ZZ99", "/d/AuthKey_AB12CD34EF.p8", "ZZ99"},
        {"no prefix", "", "/d/mykey.p8", ""},
        {"upper-case extension", "", "/d/AuthKey_AB12CD34EF.P8", "AB12CD34EF"},
        {"prefix alone", "", "/d/AuthKey_.p8", ""},
    };
    for (const auto& c : cases) {
        NotaryKeyState state;
        state.keyID = c.typed;
        notaryKey::useKeyFile(state, c.file);
        EXPECT_EQ(state.keyFile, fs::path(c.file)) << c.name;
        EXPECT_EQ(state.keyID, c.keyID) << c.name;
        EXPECT_EQ(state.keyFileHoldsKey, std::nullopt) << c.name << ": not read yet";
    }
}

// Another file starts afresh: what the first one set goes, what the user typed stays.
TEST(NotaryKeyStateTest, AnotherFileDropsWhatThePreviousOneSet) {
    NotaryKeyState state;
    notaryKey::useKeyFile(state, "/d/AuthKey_BADBADBAD1.p8");
    notaryKey::takeKeyFileCheck(state, "/d/AuthKey_BADBADBAD1.p8", "not a key");
    EXPECT_EQ(state.keyFileHoldsKey, false);
    EXPECT_EQ(state.error, "not a key");

    notaryKey::useKeyFile(state, "/d/AuthKey_AB12CD34EF.p8");
    EXPECT_EQ(state.keyID, "AB12CD34EF") << "the first file's Key ID went with it";
    EXPECT_EQ(state.error, std::nullopt) << "and so did its error";
    notaryKey::takeKeyFileCheck(state, "/d/AuthKey_BADBADBAD1.p8", "late");
    EXPECT_EQ(state.keyFileHoldsKey, std::nullopt) << "a check of the earlier file changes nothing";
    EXPECT_EQ(state.error, std::nullopt);
    notaryKey::takeKeyFileCheck(state, "/d/AuthKey_AB12CD34EF.p8", std::nullopt);
    EXPECT_EQ(state.keyFileHoldsKey, true);

    notaryKey::useKeyFile(state, "/d/mykey.p8");
    EXPECT_EQ(state.keyID, "") << "a name without an ID leaves none behind";

    state.keyID = "ZZ99";
    notaryKey::useKeyFile(state, "/d/AuthKey_CD34EF56AB.p8");
    notaryKey::useKeyFile(state, "/d/AuthKey_EF56AB12CD.p8");
    EXPECT_EQ(state.keyID, "ZZ99") << "a typed Key ID stays";

    // A Key ID the user edited after the file filled it is theirs.
    state = {};
    notaryKey::useKeyFile(state, "/d/AuthKey_AB12CD34EF.p8");
    state.keyID = "AB12CD34EG";
    notaryKey::useKeyFile(state, "/d/AuthKey_CD34EF56AB.p8");
    EXPECT_EQ(state.keyID, "AB12CD34EG");
}

TEST(NotaryKeyStateTest, DropTakesTheFirstKeyFileInAnyCase) {
    struct Case {
        const char* name;
        std::vector<fs::path> dropped;
        std::optional<fs::path> taken;
    };
    const Case cases[] = {
        {"text and key", {"/d/notes.txt", "/d/AuthKey_A.p8"}, fs::path("/d/AuthKey_A.p8")},
        {"first of two keys", {"/d/one.P8", "/d/two.p8"}, fs::path("/d/one.P8")},
        {"no key", {"/d/notes.txt", "/d/key.p12", "/d/p8"}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        NotaryKeyState state;
        EXPECT_EQ(notaryKey::acceptDrop(state, c.dropped), c.taken.has_value()) << c.name;
        EXPECT_EQ(state.keyFile, c.taken) << c.name;
    }
}

TEST(NotaryKeyStateTest, AddKeyNeedsAFileBothTextsAndNoCheckRunning) {
    struct Case {
        bool file;
        const char* keyID;
        const char* issuer;
        bool working;
        bool enabled;
    };
    const Case cases[] = {
        {true, "AB12CD34EF", notaryIssuer, false, true}, {false, "AB12CD34EF", notaryIssuer, false, false},
        {true, "", notaryIssuer, false, false},          {true, "AB12CD34EF", "", false, false},
        {true, "AB12CD34EF", notaryIssuer, true, false}, {true, "   ", " ", false, true},
    };
    for (const auto& c : cases) {
        NotaryKeyState state;
        if (c.file)
            state.keyFile = "/d/AuthKey.p8";
        state.keyID = c.keyID;
        state.issuerID = c.issuer;
        state.working = c.working;
        EXPECT_EQ(notaryKey::canAddKey(state), c.enabled)
            << c.file << " '" << c.keyID << "' '" << c.issuer << "' " << c.working;
    }
}

TEST(NotaryKeyStateTest, InsideDownloadsIsDecidedOnWholeComponents) {
    struct Case {
        const char* file;
        std::optional<fs::path> downloads;
        bool inside;
    };
    const Case cases[] = {
        {"/home/ann/Downloads/AuthKey_A.p8", fs::path("/home/ann/Downloads"), true},
        {"/home/ann/Downloads/keys/AuthKey_A.p8", fs::path("/home/ann/Downloads"), true},
        {"/home/ann/Downloads/AuthKey_A.p8", fs::path("/home/ann/Downloads/"), true},
        {"/home/ann/Downloads-old/AuthKey_A.p8", fs::path("/home/ann/Downloads"), false},
        {"/home/ann/DownloadsAuthKey_A.p8", fs::path("/home/ann/Downloads"), false},
        {"/home/ann/Downloads/../Documents/AuthKey_A.p8", fs::path("/home/ann/Downloads"), false},
        {"/home/ann/Downloads", fs::path("/home/ann/Downloads"), false},
        {"/home/ann/Documents/AuthKey_A.p8", fs::path("/home/ann/Downloads"), false},
        {"/home/ann/Downloads/AuthKey_A.p8", std::nullopt, false},
        {"/home/ann/Downloads/AuthKey_A.p8", fs::path(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(notaryKey::isInside(c.file, c.downloads), c.inside)
            << c.file << " in " << c.downloads.value_or("(none)");
}

// GLib reads HOME and XDG_DATA_HOME once per process: the sheet's Trash is a private one, set before any GIO
// call, so the user's own is never touched.
class NotaryKeyViewTest : public ::testing::Test {
protected:
    static inline TemporaryFolder* home = nullptr;

    static void SetUpTestSuite() {
        home = new TemporaryFolder("Quillmark-notary-sheet-");
        ::setenv("HOME", home->path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home->path() / ".local" / "share").c_str(), 1);
        ::setenv("GIO_USE_VFS", "local", 1);
    }
    static void TearDownTestSuite() {
        delete home;
        home = nullptr;
    }

    fs::path downloads() const { return home->path() / "Downloads"; }
    fs::path trashed(const std::string& name) const {
        return home->path() / ".local" / "share" / "Trash" / "files" / name;
    }

    /// A sheet whose onClose counts.
    std::unique_ptr<NotaryKeyView> makeSheet(ScreenHarness& h) {
        auto sheet = std::make_unique<NotaryKeyView>(
            h.context(), [this] { ++closed; }, downloads());
        sheet->show();
        return sheet;
    }

    void type(NotaryKeyView& sheet, const char* field, const QString& text) {
        auto& edit = child<QLineEdit>(sheet, field);
        edit.selectAll();
        QTest::keyClicks(&edit, text);
    }

    int closed = 0;
};

TEST_F(NotaryKeyViewTest, DroppedDownloadedKeyIsStoredAndMovedToTheTrash) {
    ScreenHarness h;
    const fs::path key = downloads() / "AuthKey_AB12CD34EF.p8";
    writeKey(key);
    auto sheet = makeSheet(h);
    EXPECT_TRUE(child<QWidget>(*sheet, "simulatedNote").isVisibleTo(sheet.get()));
    EXPECT_FALSE(child<QPushButton>(*sheet, "addKeyButton").isEnabled());
    saveScreenshot(*sheet, "notary-key-empty");

    EXPECT_FALSE(sheet->drop({home->path() / "notes.txt"}));
    EXPECT_FALSE(sheet->state().keyFile);
    ASSERT_TRUE(sheet->drop({home->path() / "notes.txt", key}));
    EXPECT_EQ(child<QLineEdit>(*sheet, "keyIDField").text(), "AB12CD34EF");
    EXPECT_EQ(child<QLabel>(*sheet, "keyFileName").text(), "AuthKey_AB12CD34EF.p8");
    EXPECT_FALSE(child<QPushButton>(*sheet, "addKeyButton").isEnabled()) << "no issuer yet";
    type(*sheet, "issuerIDField", QString::fromLatin1(notaryIssuer));
    ASSERT_TRUE(child<QPushButton>(*sheet, "addKeyButton").isEnabled());
    ASSERT_TRUE(h.runUntil([&] { return sheet->state().keyFileHoldsKey.has_value(); }));
    EXPECT_EQ(child<QLabel>(*sheet, "keyFileSymbol").accessibleName(), "Key file checked");
    saveScreenshot(*sheet, "notary-key-ready");

    QTest::mouseClick(&child<QPushButton>(*sheet, "addKeyButton"), Qt::LeftButton);
    EXPECT_TRUE(sheet->state().working);
    EXPECT_FALSE(child<QPushButton>(*sheet, "addKeyButton").isEnabled());
    EXPECT_TRUE(child<QWidget>(*sheet, "checkingKey").isVisibleTo(sheet.get()));
    EXPECT_TRUE(child<QPushButton>(*sheet, "cancelButton").isEnabled());
    saveScreenshot(*sheet, "notary-key-checking");

    ASSERT_TRUE(h.runUntil([&] { return !h.dialogs.alerts.empty(); }));
    EXPECT_FALSE(sheet->state().working);
    EXPECT_EQ(h.preferences().notaryProfile(), "Quillmark-AB12CD34EF");
    const auto& question = h.dialogs.alerts.back().request;
    EXPECT_EQ(question.messageText, "Move the downloaded key to the Trash?");
    EXPECT_EQ(question.informativeText,
              "Quillmark has its own copy in your Keychain now. Keep a backup of AuthKey_AB12CD34EF.p8 in your "
              "password manager if you might need it on another Mac.");
    ASSERT_EQ(question.buttons.size(), 2u);
    EXPECT_EQ(question.buttons[0].title, "Move to Trash");
    EXPECT_EQ(question.buttons[1].title, "Keep It");
    EXPECT_EQ(closed, 0) << "the sheet waits for the answer";

    h.dialogs.pressButton(0);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(fs::exists(key));
    EXPECT_TRUE(fs::is_regular_file(trashed("AuthKey_AB12CD34EF.p8")));
}

TEST_F(NotaryKeyViewTest, KeysFromElsewhereCloseWithoutTheTrashQuestion) {
    struct Case {
        const char* name;
        fs::path folder;
    };
    const Case cases[] = {
        {"elsewhere", home->path() / "Keys"},
        {"a folder named like Downloads", home->path() / "Downloads-old"},
    };
    for (const auto& c : cases) {
        ScreenHarness h;
        closed = 0;
        const fs::path key = c.folder / "AuthKey_AB12CD34EF.p8";
        writeKey(key);
        auto sheet = makeSheet(h);
        ASSERT_TRUE(sheet->drop({key}));
        type(*sheet, "issuerIDField", QString::fromLatin1(notaryIssuer));
        QTest::mouseClick(&child<QPushButton>(*sheet, "addKeyButton"), Qt::LeftButton);
        ASSERT_TRUE(h.runUntil([&] { return closed == 1; })) << c.name;
        EXPECT_TRUE(h.dialogs.alerts.empty()) << c.name;
        EXPECT_TRUE(fs::exists(key)) << c.name;
    }
}

TEST_F(NotaryKeyViewTest, AFailedCheckShowsWhyAndKeepsEverything) {
    ScreenHarness h;
    const fs::path key = downloads() / "AuthKey_AB12CD34EF.p8";
    writeKey(key);
    auto sheet = makeSheet(h);
    sheet->drop({key});
    type(*sheet, "keyIDField", QStringLiteral("   "));
    type(*sheet, "issuerIDField", QString::fromLatin1(notaryIssuer));
    ASSERT_TRUE(child<QPushButton>(*sheet, "addKeyButton").isEnabled()) << "spaces count as typed";
    QTest::mouseClick(&child<QPushButton>(*sheet, "addKeyButton"), Qt::LeftButton);
    ASSERT_TRUE(h.runUntil([&] { return !sheet->state().working; }));
    EXPECT_EQ(sheet->state().error, "The Key ID is the 10 letters and numbers next to the key in App Store Connect.");
    EXPECT_TRUE(child<QLabel>(*sheet, "notaryKeyError").isVisibleTo(sheet.get()));
    EXPECT_EQ(sheet->state().keyFile, key);
    EXPECT_EQ(sheet->state().issuerID, notaryIssuer);
    EXPECT_FALSE(h.preferences().notaryProfile());
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(h.dialogs.alerts.empty());
    saveScreenshot(*sheet, "notary-key-failed");

    // Another file starts afresh: the message was about the first.
    const fs::path other = home->path() / "Keys" / "AuthKey_CD34EF56AB.p8";
    writeKey(other);
    QTest::mouseClick(&child<QPushButton>(*sheet, "chooseKeyFile"), Qt::LeftButton);
    ASSERT_EQ(h.dialogs.openPanels.size(), 1u);
    EXPECT_EQ(h.dialogs.openPanels[0].request.message, "Choose the .p8 key you downloaded from App Store Connect.");
    EXPECT_EQ(h.dialogs.openPanels[0].request.directory, downloads());
    h.dialogs.answerOpenPanel(0, other);
    EXPECT_EQ(sheet->state().keyFile, other);
    EXPECT_EQ(sheet->state().keyID, "   ") << "a typed id is never replaced";
    EXPECT_FALSE(sheet->state().error.has_value());
    EXPECT_EQ(child<QPushButton>(*sheet, "chooseKeyFile").text(), QStringLiteral("Choose a Different File\u2026"));
}

// A file named like a key that holds none is said at once, with its own sentence; the next file starts afresh; a
// pipe named like a key stops nothing.
TEST_F(NotaryKeyViewTest, AFileThatHoldsNoKeyIsSaidAtOnce) {
    ScreenHarness h;
    const std::string noKey = "That .p8 file doesn't hold a private key. The key you downloaded from App Store "
                              "Connect is a short text that begins with \u201c-----BEGIN PRIVATE KEY-----\u201d.";
    const fs::path notes = downloads() / "AuthKey_BADBADBAD1.p8";
    fs::create_directories(notes.parent_path());
    files::writeAtomically(notes, "These are my notes, not a key.\n");
    auto sheet = makeSheet(h);
    ASSERT_TRUE(sheet->drop({notes}));
    ASSERT_TRUE(h.runUntil([&] { return sheet->state().keyFileHoldsKey.has_value(); }));
    EXPECT_EQ(child<QLabel>(*sheet, "keyFileSymbol").accessibleName(), "Not a key file");
    EXPECT_EQ(child<QLabel>(*sheet, "notaryKeyError").text().toStdString(), noKey);
    EXPECT_TRUE(child<QLabel>(*sheet, "notaryKeyError").isVisibleTo(sheet.get()));
    EXPECT_EQ(child<QLineEdit>(*sheet, "keyIDField").text(), "BADBADBAD1");
    saveScreenshot(*sheet, "notary-key-not-a-key");

    // Add Key says the same, not that the file should end in .p8.
    type(*sheet, "issuerIDField", QString::fromLatin1(notaryIssuer));
    QTest::mouseClick(&child<QPushButton>(*sheet, "addKeyButton"), Qt::LeftButton);
    ASSERT_TRUE(h.runUntil([&] { return !sheet->state().working; }));
    EXPECT_EQ(sheet->state().error, noKey);
    EXPECT_FALSE(h.preferences().notaryProfile());

    // The real key, chosen next: the first file's Key ID and error go with it.
    const fs::path key = home->path() / "Keys" / "AuthKey_AB12CD34EF.p8";
    writeKey(key);
    QTest::mouseClick(&child<QPushButton>(*sheet, "chooseKeyFile"), Qt::LeftButton);
    h.dialogs.answerOpenPanel(0, key);
    EXPECT_EQ(child<QLineEdit>(*sheet, "keyIDField").text(), "AB12CD34EF");
    EXPECT_FALSE(child<QLabel>(*sheet, "notaryKeyError").isVisibleTo(sheet.get()));
    ASSERT_TRUE(h.runUntil([&] { return sheet->state().keyFileHoldsKey.has_value(); }));
    EXPECT_EQ(child<QLabel>(*sheet, "keyFileSymbol").accessibleName(), "Key file checked");

    // A pipe named like a key is never read, by the sheet or by Add Key.
    const fs::path pipe = home->path() / "Keys" / "AuthKey_PIPE123456.p8";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_TRUE(sheet->drop({pipe}));
    ASSERT_TRUE(h.runUntil([&] { return sheet->state().keyFileHoldsKey.has_value(); }));
    EXPECT_EQ(sheet->state().error, noKey);
    QTest::mouseClick(&child<QPushButton>(*sheet, "addKeyButton"), Qt::LeftButton);
    ASSERT_TRUE(h.runUntil([&] { return !sheet->state().working; }));
    EXPECT_EQ(sheet->state().error, noKey);
    EXPECT_EQ(closed, 0);
}

// Cancel closes at once and gives the check up: when Apple answers late, nothing is stored and nothing is offered
// for the Trash, so a key the user added since (key A slow, Cancel, key B added in a new sheet) stays.
TEST_F(NotaryKeyViewTest, CancelClosesAtOnceAndTheCancelledCheckStoresNothing) {
    struct Case {
        const char* name;
        bool anotherKeyMeanwhile;
    };
    for (const Case& c : {Case{"cancelled", false}, Case{"cancelled, then another key added", true}}) {
        ScreenHarness h;
        closed = 0;
        auto slow = std::make_shared<fakes::Gate>();
        h->env.notary = std::make_shared<fakes::GatedNotaryService>(h->env.notary, "AB12CD34EF", slow);
        const fs::path key = downloads() / "AuthKey_AB12CD34EF.p8";
        writeKey(key);
        auto sheet = makeSheet(h);
        sheet->drop({key});
        type(*sheet, "issuerIDField", QString::fromLatin1(notaryIssuer));
        QTest::mouseClick(&child<QPushButton>(*sheet, "addKeyButton"), Qt::LeftButton);
        ASSERT_TRUE(h.runUntil([&] { return h->isSettingUpNotaryKey(); })) << c.name;
        ASSERT_TRUE(slow->waitUntilEntered()) << c.name;
        QTest::mouseClick(&child<QPushButton>(*sheet, "cancelButton"), Qt::LeftButton);
        EXPECT_EQ(closed, 1) << c.name;
        sheet.reset(); // the coordinator's onClose would have dismissed it

        std::optional<std::string> expected;
        if (c.anotherKeyMeanwhile) {
            const fs::path other = home->path() / "Keys" / "AuthKey_CD34EF56AB.p8";
            writeKey(other);
            auto again = makeSheet(h);
            again->drop({other});
            type(*again, "issuerIDField", QString::fromLatin1(notaryIssuer));
            QTest::mouseClick(&child<QPushButton>(*again, "addKeyButton"), Qt::LeftButton);
            ASSERT_TRUE(h.runUntil([&] { return closed == 2; })) << c.name;
            expected = "Quillmark-CD34EF56AB";
            EXPECT_EQ(h.preferences().notaryProfile(), expected) << c.name;
        }
        slow->release();
        ASSERT_TRUE(h.runUntil([&] { return !h->isSettingUpNotaryKey(); })) << c.name;
        h.queue.runUntilIdle();
        EXPECT_EQ(h.preferences().notaryProfile(), expected) << c.name << ": the late answer stored nothing";
        EXPECT_EQ(h->status.get().notaryProfile, expected) << c.name;
        EXPECT_TRUE(h.dialogs.alerts.empty()) << c.name << ": no Trash question for a key that wasn't stored";
        EXPECT_TRUE(fs::exists(key)) << c.name;
        EXPECT_EQ(closed, c.anotherKeyMeanwhile ? 2 : 1) << c.name;
    }
}

TEST_F(NotaryKeyViewTest, WhereToFindOpensTheKeysPage) {
    ScreenHarness h;
    auto sheet = makeSheet(h);
    QTest::mouseClick(&child<QPushButton>(*sheet, "whereToFindKeys"), Qt::LeftButton);
    ASSERT_EQ(h.workspace.links.size(), 1u);
    EXPECT_TRUE(h.workspace.links[0].ends_with("/access/integrations/api"));
}

} // namespace
} // namespace qm::testing
