/*
 * Runs the folder-backed key store against real files, the sign_update helper and openssl. The
 * fixture roots the store in a "keys" folder inside a temporary one, and tests also read and write
 * the "<account>.key" files there directly. Creating or restoring a key puts a base64 seed into
 * such a file; public keys are derived from it, and signing hands its path to the tool. Refusals
 * by the store arrive as SparkleKeyError and are read through kindOf, while damaged keys and
 * failed file access surface as CryptoError and FileError.
 */
#include "SparkleSigning/FileSparkleKeyStore.hpp"
#include "SparkleSigning/EdSignature.hpp"
#include "SparkleSigning/SparkleKeyError.hpp"

#include "Diagnostics/Redactor.hpp"
#include "Platform/Crypto/Base64.hpp"
#include "Platform/Crypto/CryptoError.hpp"
#include "Platform/Files/Files.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "TestSupport.hpp"
#include "fakes/ScriptedToolRunner.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing_support::quoted;
using testing_support::shell;
using Kind = SparkleKeyError::Kind;
using fakes::ScriptedToolRunner;

const fs::path helpers = fs::path(QM_BINARY_DIR) / "standins" / "Helpers";

mode_t modeOf(const fs::path& p) {
    // Zeroed first, so if stat fails the mode reads as 0 and can't match the 0600 or 0700 expected
    // by the tests.
    struct stat st {};
    ::stat(p.c_str(), &st);
    // Drops the file type bits, leaving the permissions.
    return st.st_mode & 0777;
}

// Runs f and returns the kind of the SparkleKeyError it throws, copying the text into message if
// one is given. Other exception types aren't caught and fail the test.
Kind kindOf(const std::function<void()>& f, std::string* message = nullptr) {
    try {
        f();
    } catch (const SparkleKeyError& e) {
        if (message != nullptr)
            *message = e.what();
        return e.kind();
    }
    // Records the failure without stopping, so the value returned next is a filler: a test
    // expecting Kind::tool still fails when nothing was thrown.
    ADD_FAILURE() << "no SparkleKeyError";
    return Kind::tool;
}

class FileSparkleKeyStoreTest : public testing::Test {
protected:
    TemporaryFolder folder;
    // Member order matters here: root is built from folder, and store takes both root and runner,
    // so it comes last.
    fs::path root = folder.path() / "keys";
    ProcessToolRunner runner{ProcessToolRunner::processEnvironment()};
    FileSparkleKeyStore store{root, runner, SparkleTools::inHelpersFolder(helpers)};
};

TEST_F(FileSparkleKeyStoreTest, MakesItsFolderPrivateAndListsKeyFilesOnly) {
    // Nothing else has made this folder, so constructing the store must have created it with mode
    // 0700.
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_TRUE(store.listAccounts().empty());
    for (const char* name : {"b.key", "a.key", "notes.txt", "c.KEY"})
        files::writeAtomically(root / name, "x");
    // The files were written as b, then a, so the list is sorted. "c.KEY" is missing from it
    // because the extension is matched with its case.
    EXPECT_EQ(store.listAccounts(), (std::vector<std::string>{"a", "b"}));

    ScriptedToolRunner unused;
    FileSparkleKeyStore missing(folder.path() / "file-not-folder", unused, SparkleTools{});
    files::writeAtomically(folder.path() / "blocked", "");
    // A plain file sits where the parent folder would have to be, so "keys" can't exist.
    // Construction must still succeed, and listing gives nothing instead of throwing.
    FileSparkleKeyStore blocked(folder.path() / "blocked" / "keys", unused, SparkleTools{});
    EXPECT_TRUE(blocked.listAccounts().empty());
}

TEST_F(FileSparkleKeyStoreTest, CreatesKeysOnceWithPrivateFiles) {
    const std::string publicKey = store.createKey("My App");
    // The space becomes a hyphen in the file name, and listing returns that form. Calls still
    // accept "My App", and messages quote it as given.
    EXPECT_EQ(store.listAccounts(), std::vector<std::string>{"My-App"});
    const fs::path file = root / "My-App.key";
    EXPECT_EQ(modeOf(file), 0600u);
    const std::string text = files::read(file);
    EXPECT_EQ(base64::decode(text)->size(), 32u);
    // 32 bytes are ten groups of three and two left over, so the base64 text ends in one "=". As
    // the last character it also shows that no newline follows.
    EXPECT_EQ(text.back(), '=');
    EXPECT_EQ(store.publicKey("My App"), publicKey);
    EXPECT_EQ(SparkleTools::publicKey(text), publicKey);
    EXPECT_TRUE(EdSignature::isPublicKey(publicKey));

    std::string message;
    EXPECT_EQ(kindOf([&] { store.createKey("My App"); }, &message), Kind::alreadyExists);
    EXPECT_EQ(message, "An update key named My App already exists. Quillmark never replaces a key.");
    // The refused second call must leave the stored key byte for byte as it was.
    EXPECT_EQ(files::read(file), text);
    // Every key text the store handles is kept out of the log.
    EXPECT_EQ(Redactor::redact("key " + text), "key " + std::string(Redactor::placeholder));
}

TEST_F(FileSparkleKeyStoreTest, ReadsHandWrittenAndDamagedKeyFiles) {
    const std::string seed = base64::encode(Bytes(32, 5));
    // A newline at the end, as a text editor leaves it, doesn't spoil the key.
    files::writeAtomically(root / "hand.key", seed + "\n");
    EXPECT_EQ(store.publicKey("hand"), SparkleTools::publicKey(seed));
    files::writeAtomically(root / "wide.key", base64::encode(Bytes(64, 5)));
    // Valid base64 of the wrong length throws, whereas text that isn't base64 at all, further
    // down, just counts as no key.
    EXPECT_THROW(store.publicKey("wide"), CryptoError);
    files::writeAtomically(root / "short.key", base64::encode(Bytes(1, 5)));
    try {
        store.publicKey("short");
        ADD_FAILURE() << "a key of one byte was read";
    } catch (const CryptoError& error) {
        EXPECT_STREQ(error.what(), "The update key short isn't an Ed25519 key: it has 1 byte instead of 32.");
    }
    files::writeAtomically(root / "text.key", "not base64");
    EXPECT_EQ(store.publicKey("text"), std::nullopt);
    EXPECT_EQ(store.publicKey("absent"), std::nullopt);
    files::writeAtomically(root / "blank.key", "  \n");
    EXPECT_EQ(kindOf([&] { store.createKey("blank"); }), Kind::alreadyExists); // present, even when empty
    fs::create_directories(root / "folder.key");
    EXPECT_EQ(store.publicKey("folder"), std::nullopt); // no key, rather than an empty one
    files::writeAtomically(root / "binary.key", "\xff\xfe");
    EXPECT_NO_THROW(store.createKey("binary")); // not text: no key, may be replaced
    EXPECT_TRUE(store.publicKey("binary"));
}

TEST_F(FileSparkleKeyStoreTest, ExportsAndRestoresIdenticalKeys) {
    store.createKey("a");
    const fs::path backup = folder.path() / "backup.txt";
    // The older file starts out readable by others, so the check for 0600 shows that exporting
    // doesn't keep the permissions of the file it replaces.
    files::writeAtomically(backup, "an older backup", 0644);
    store.exportBackup("a", backup);
    EXPECT_EQ(modeOf(backup), 0600u);
    EXPECT_EQ(files::read(backup), files::read(root / "a.key"));
    store.restoreBackup(backup, "b");
    EXPECT_EQ(files::read(root / "b.key"), files::read(root / "a.key"));
    EXPECT_EQ(modeOf(root / "b.key"), 0600u);

    // An existing account is refused even though the backup holds the very same key.
    EXPECT_EQ(kindOf([&] { store.restoreBackup(backup, "a"); }), Kind::alreadyExists);
    std::string message;
    EXPECT_EQ(kindOf([&] { store.exportBackup("zz", backup); }, &message), Kind::notFound);
    EXPECT_EQ(message, "There's no update key named zz.");
}

TEST_F(FileSparkleKeyStoreTest, AFailedExportKeepsWhatWasThere) {
    store.createKey("a");
    // A folder in the backup's place can't be replaced by a file: the export fails and the folder stays whole.
    const fs::path occupied = folder.path() / "backup.txt";
    fs::create_directories(occupied);
    files::writeAtomically(occupied / "inside.txt", "earlier");
    EXPECT_THROW(store.exportBackup("a", occupied), FileError);
    EXPECT_EQ(files::read(occupied / "inside.txt"), "earlier");
}

TEST_F(FileSparkleKeyStoreTest, RefusesBackupsThatAreNoSeed) {
    // SparkleTools::publicKey can read a 96-byte form, but a restore needs a 32-byte seed, so that
    // length is refused here just like text that isn't base64 and an empty file.
    for (const std::string& text : {base64::encode(Bytes(96, 1)), std::string("not base64 at all"), std::string("")}) {
        files::writeAtomically(folder.path() / "bad.txt", text);
        std::string message;
        EXPECT_EQ(kindOf([&] { store.restoreBackup(folder.path() / "bad.txt", "x"); }, &message), Kind::tool);
        EXPECT_EQ(message, "The backup couldn't be restored.");
        // A refusal leaves no key file behind, which would otherwise block the name "x" with
        // alreadyExists.
        EXPECT_FALSE(fs::exists(root / "x.key"));
    }
    // An unreadable backup is a file error, not a verdict on its content.
    EXPECT_THROW(store.restoreBackup(folder.path() / "missing.txt", "x"), FileError);
}

TEST_F(FileSparkleKeyStoreTest, SignsWithTheSignUpdateTool) {
    // Stops the test at once, since the signing below can't work without the program.
    ASSERT_TRUE(fs::exists(helpers / "sign_update")) << "build the stand-in helpers first";
    const std::string publicKey = store.createKey("app");
    files::writeAtomically(folder.path() / "App.zip", std::string(100000, 'z'));
    const std::string signature = store.sign(folder.path() / "App.zip", "app");
    EXPECT_TRUE(EdSignature::verify(signature, publicKey, folder.path() / "App.zip"));
    std::string failure;
    EXPECT_EQ(kindOf([&] { store.sign(folder.path(), "app"); }, &failure), Kind::tool); // a folder is no archive
    // rfind with position 0 matches at the start only, so this tests for the prefix; the rest of
    // the text comes from the tool.
    EXPECT_EQ(failure.rfind("sign_update failed: ", 0), 0u) << failure;

    ScriptedToolRunner scripted;
    // Shares the root with the fixture's store, so it finds the "app" key made above, but its tool
    // runs are scripted and recorded.
    FileSparkleKeyStore quiet(root, scripted, SparkleTools::inHelpersFolder("/helpers"));
    EXPECT_EQ(kindOf([&] { quiet.sign(folder.path() / "App.zip", "nobody"); }), Kind::notFound);
    // An unknown account is turned down before a tool is started.
    EXPECT_TRUE(scripted.plans().empty());

    // The tool reports success, yet four base64 characters hold at most 3 bytes and an Ed25519
    // signature has 64. Exit code 0 alone must not pass for a signature.
    scripted.answer(ScriptedToolRunner::output(0, "c2ln\n", "", true));
    std::string message;
    EXPECT_EQ(kindOf([&] { quiet.sign(folder.path() / "App.zip", "app"); }, &message), Kind::tool);
    EXPECT_EQ(message, "sign_update failed: c2ln\n");
    const auto plan = scripted.plans().back();
    EXPECT_EQ(plan.executable, "/helpers/sign_update");
    // The key is passed as the path of its file, so the secret itself doesn't appear among the
    // arguments.
    EXPECT_EQ(plan.arguments, (std::vector<std::string>{"-f", (root / "app.key").string(), "-p",
                                                        (folder.path() / "App.zip").string()}));
    EXPECT_EQ(plan.timeout, 600);
}

TEST_F(FileSparkleKeyStoreTest, OpenSslAndOurToolsAgree) {
    // "command -v" prints nothing when the program isn't found, and the test is then skipped
    // instead of failed.
    if (shell("command -v openssl").empty())
        GTEST_SKIP() << "openssl is not installed";
    const fs::path dir = folder.path();
    files::writeAtomically(dir / "archive.zip", "the update archive\n");

    // Ours signs, openssl verifies.
    const std::string publicKey = store.createKey("ours");
    const std::string signature = store.sign(dir / "archive.zip", "ours");
    const Bytes signatureBytes = *base64::decode(signature);
    files::writeAtomically(dir / "sig.bin", std::string(signatureBytes.begin(), signatureBytes.end()));
    // The SubjectPublicKeyInfo of an Ed25519 key is a fixed 12-byte prefix and the raw key.
    const auto raw = *base64::decode(publicKey);
    // The length 12 is spelled out because the prefix ends in a zero byte, which would otherwise
    // be lost. With the 32 key bytes the file has 44: 0x2a says that 42 follow the first two.
    std::string der("\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12);
    der.append(raw.begin(), raw.end());
    files::writeAtomically(dir / "pub.der", der);
    // -rawin hands openssl the message itself instead of a digest, as Ed25519 needs. Error output
    // is joined in so that a failure shows its reason.
    const auto verdict = fakes::runCommand(
        "openssl pkeyutl -verify -rawin -pubin -keyform DER -inkey " + quoted((dir / "pub.der").string()) +
        " -sigfile " + quoted((dir / "sig.bin").string()) + " -in " + quoted((dir / "archive.zip").string()) + " 2>&1");
    EXPECT_EQ(verdict.exitCode(), 0) << verdict.text;

    // openssl signs, ours verifies; openssl's seed restored into our store gives the same public key.
    const std::string d = quoted(dir.string());
    // The steps are chained with &&, since the later ones read the key.der written by the first.
    shell("cd " + d +
          " && openssl genpkey -algorithm ed25519 -outform DER -out key.der && "
          "openssl pkey -inform DER -in key.der -pubout -outform DER -out opub.der && "
          "openssl pkeyutl -sign -rawin -keyform DER -inkey key.der -in archive.zip -out osig.bin");
    const std::string keyDer = files::read(dir / "key.der");
    const std::string pubDer = files::read(dir / "opub.der");
    // A 16-byte header and the 32-byte seed make 48. Checking this first keeps substr(16) from
    // cutting at the wrong place or throwing.
    ASSERT_EQ(keyDer.size(), 48u);
    const std::string seed = base64::encode(keyDer.substr(16));
    // Skips the same 12-byte prefix as above, leaving the raw 32-byte key.
    const std::string opensslPublic = base64::encode(pubDer.substr(12));
    const std::string opensslSignature = base64::encode(files::read(dir / "osig.bin"));
    EXPECT_TRUE(EdSignature::verify(opensslSignature, opensslPublic, dir / "archive.zip"));
    EXPECT_EQ(SparkleTools::publicKey(seed), opensslPublic);
    files::writeAtomically(dir / "seed.txt", seed);
    store.restoreBackup(dir / "seed.txt", "theirs");
    // The same derivation once more, this time through the restored key file.
    EXPECT_EQ(store.publicKey("theirs"), opensslPublic);
    EXPECT_EQ(store.sign(dir / "archive.zip", "theirs"), opensslSignature); // Ed25519 is deterministic
}

} // namespace
} // namespace qm
