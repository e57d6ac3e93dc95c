#include "SparkleSigning/KeychainSparkleKeyStore.hpp"
#include "SparkleSigning/EdSignature.hpp"
#include "SparkleSigning/SparkleKeyError.hpp"

#include "Platform/Crypto/Base64.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Keychain/InMemoryKeychain.hpp"
#include "Platform/Keychain/SecretServiceKeychain.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "TestSupport.hpp"
#include "fakes/PrivateSecretService.hpp"
#include "fakes/ScriptedToolRunner.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <random>

namespace qm {
namespace {

namespace fs = std::filesystem;
using fakes::ScriptedToolRunner;
using testing_support::quoted;
using testing_support::shell;
using Kind = SparkleKeyError::Kind;
using Args = std::vector<std::string>;

// Items saved under this service name are the ones the store lists and treats as taken names; the
// tests also look up and clean up under it.
const std::string service(Constants::sparkleKeychainService);

// What a call ended with. An empty kind means that nothing was thrown, and it compares unequal to
// each Kind.
struct Outcome {
    std::optional<Kind> kind;
    std::string message;
};

// Catches only SparkleKeyError. Another exception type passes through and fails the test, so a
// wrong error type can't be mistaken for success.
Outcome outcome(const std::function<void()>& f) {
    try {
        f();
    } catch (const SparkleKeyError& e) {
        return {e.kind(), e.what()};
    }
    return {};
}

// Members are built in declaration order, so the runner and the keychain exist before the store
// that is constructed with them, and are destroyed after it.
class ScriptedKeychainStoreTest : public testing::Test {
protected:
    ScriptedToolRunner runner;
    InMemoryKeychain keychain;
    KeychainSparkleKeyStore store{runner, SparkleTools::inHelpersFolder("/app/Contents/Helpers"), keychain};
    TemporaryFolder folder;
};

TEST_F(ScriptedKeychainStoreTest, RunsTheToolsWithTheirArgumentsAndTimeOuts) {
    // An account of another name is present, so creating and restoring "app" shows that only an
    // equal name counts as taken.
    keychain.save(service, "other", "x", "y");
    runner.respond([](const CommandPlan& plan) {
        // Only the export matches: restore and sign also pass four arguments, but with -f and -p
        // in third place. The export run has to leave a file behind, as the real tool would, for
        // the store to have something to put in place.
        if (plan.arguments.size() == 4 && plan.arguments[2] == "-x")
            files::writeAtomically(plan.arguments[3], "k");
        // The same text serves each run as the public key or the signature, since this test looks
        // at the plans and not at the results.
        return ScriptedToolRunner::output(0, "a2V5\n");
    });
    store.publicKey("app");
    store.createKey("app");
    store.exportBackup("app", folder.path() / "backup.txt");
    store.restoreBackup(folder.path() / "in.txt", "app");
    store.sign(folder.path() / "App.zip", "app");
    const auto plans = runner.plans();
    // Five calls give six runs because createKey runs the tool twice: once to make the key and
    // once with -p to read it back.
    ASSERT_EQ(plans.size(), 6u);
    const std::string generate = "/app/Contents/Helpers/generate_keys";
    EXPECT_EQ(plans[0].executable, generate);
    EXPECT_EQ(plans[0].arguments, (Args{"--account", "app", "-p"}));
    EXPECT_EQ(plans[1].arguments, (Args{"--account", "app"}));
    EXPECT_EQ(plans[2].arguments, (Args{"--account", "app", "-p"})); // read back
    ASSERT_EQ(plans[3].arguments.size(), 4u);
    EXPECT_EQ((Args{plans[3].arguments.begin(), plans[3].arguments.begin() + 3}), (Args{"--account", "app", "-x"}));
    // The export goes to a file in the backup's own folder. Only the folder is checked, which
    // leaves the file name to the store.
    EXPECT_EQ(fs::path(plans[3].arguments[3]).parent_path(), folder.path());
    EXPECT_EQ(plans[4].arguments, (Args{"--account", "app", "-f", (folder.path() / "in.txt").string()}));
    EXPECT_EQ(plans[5].executable, "/app/Contents/Helpers/sign_update");
    EXPECT_EQ(plans[5].arguments, (Args{"--account", "app", "-p", (folder.path() / "App.zip").string()}));
    // Plans 0 to 4 are the generate_keys runs with the shorter limit; plan 5 is the sign_update
    // run, which gets five times as long.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(plans[i].timeout, 120) << i;
    EXPECT_EQ(plans[5].timeout, 600);
    for (const auto& plan : plans) {
        // The plans carry no environment or folder of their own, which leaves both to the runner.
        EXPECT_TRUE(plan.environment.empty());
        EXPECT_EQ(plan.workingDirectory, std::nullopt);
    }
}

TEST_F(ScriptedKeychainStoreTest, ReadsPublicKeysAndDenials) {
    // A row with neither a key nor a denial stands for an account without a usable key: the caller
    // gets an empty optional, not a denial.
    struct Case {
        const char* name;
        ToolOutput output;
        std::optional<std::string> key;
        bool denied;
    };
    // The rows fix the order of judgement: white space is trimmed and an empty rest is no key;
    // exit code 128 is a denial even without any text; the word "denied" counts in either case;
    // and output from a run that timed out is not taken as a key although its exit code is 0.
    const Case cases[] = {
        {"trimmed", ScriptedToolRunner::output(0, "  a2V5\n"), "a2V5", false},
        {"blank lines", ScriptedToolRunner::output(0, "\n\n  \n"), std::nullopt, false},
        {"unknown account", ScriptedToolRunner::output(1, "", "No such key"), std::nullopt, false},
        {"exit 128 says nothing", ScriptedToolRunner::output(128), std::nullopt, true},
        {"DENIED in capitals", ScriptedToolRunner::output(1, "", "Access DENIED"), std::nullopt, true},
        {"exit 0 but timed out", ScriptedToolRunner::output(0, "a2V5", "", true), std::nullopt, false},
    };
    for (const auto& c : cases) {
        runner.answer(c.output);
        std::optional<std::string> key;
        const Outcome o = outcome([&] { key = store.publicKey("app"); });
        EXPECT_EQ(key, c.key) << c.name;
        // For rows where nothing is thrown the kind is empty, so this comparison is false, as the
        // row expects.
        EXPECT_EQ(o.kind == Kind::keychainDenied, c.denied) << c.name;
        if (c.denied) {
            EXPECT_EQ(o.message, "macOS didn't allow Quillmark to read the update key.") << c.name;
        }
    }
}

TEST_F(ScriptedKeychainStoreTest, FailureTextsOfEachOperation) {
    struct Case {
        const char* name;
        std::function<void(KeychainSparkleKeyStore&)> call;
        ToolOutput output;
        Kind kind;
        std::string message;
    };
    // No file exists at this path. The scripted runner only hands back answers, so the calls get
    // as far as the tool's failure without one.
    const fs::path file = folder.path() / "f";
    // Denial is recognised per operation. Restore and sign turn the word "denied" into
    // keychainDenied, while create and export keep Kind::tool and quote the tool. Exit code 128
    // without text is a plain tool failure for restore, unlike for publicKey. The quoted text is
    // standard output, then standard error on a new line, as in "out\nerr"; with no output the
    // message simply ends after the colon.
    const Case cases[] = {
        {"create", [](auto& s) { s.createKey("app"); }, ScriptedToolRunner::output(1, "", "Access denied"), Kind::tool,
         "generate_keys failed: Access denied"},
        {"export", [&](auto& s) { s.exportBackup("app", file); }, ScriptedToolRunner::output(1, "denied"), Kind::tool,
         "The backup couldn't be written: denied"},
        {"restore 128", [&](auto& s) { s.restoreBackup(file, "app"); }, ScriptedToolRunner::output(128), Kind::tool,
         "The backup couldn't be restored: "},
        {"restore denied", [&](auto& s) { s.restoreBackup(file, "app"); },
         ScriptedToolRunner::output(1, "", "Keychain: DENIED"), Kind::keychainDenied,
         "macOS didn't allow Quillmark to add the update key."},
        {"sign denied", [&](auto& s) { s.sign(file, "app"); }, ScriptedToolRunner::output(1, "denied"),
         Kind::keychainDenied, "macOS didn't allow Quillmark to use the update key."},
        {"sign fails", [&](auto& s) { s.sign(file, "app"); }, ScriptedToolRunner::output(1, "out", "err"), Kind::tool,
         "sign_update failed: out\nerr"},
    };
    for (const auto& c : cases) {
        runner.answer(c.output);
        const Outcome o = outcome([&] { c.call(store); });
        EXPECT_EQ(o.kind, c.kind) << c.name;
        EXPECT_EQ(o.message, c.message) << c.name;
    }
}

TEST_F(ScriptedKeychainStoreTest, TakenNamesRunNoTool) {
    keychain.save(service, "app", "label", "secret");
    // The backup file "b" doesn't exist, yet the error is about the name: the check for a taken
    // name comes before the tool is run.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { store.createKey("app"); }, [&] { store.restoreBackup(folder.path() / "b", "app"); }}) {
        const Outcome o = outcome(call);
        EXPECT_EQ(o.kind, Kind::alreadyExists);
        EXPECT_EQ(o.message, "An update key named app already exists. Quillmark never replaces a key.");
    }
    EXPECT_TRUE(runner.plans().empty());
}

TEST_F(ScriptedKeychainStoreTest, ARefusingKeychainListsNothingAndCreateStillRuns) {
    // Saved in the order b, a to show that the list comes back sorted. The account of the other
    // service must not appear in it.
    keychain.save(service, "b", "", "");
    keychain.save(service, "a", "", "");
    keychain.save("another service", "c", "", "");
    EXPECT_EQ(store.listAccounts(), (Args{"a", "b"}));
    // From here on the keychain fails. Listing then gives an empty list instead of an error.
    keychain.setFailure("The keychain is locked.");
    EXPECT_TRUE(store.listAccounts().empty());
    runner.answer(ScriptedToolRunner::output(1, "", "denied"));
    // The name "a" is in the keychain, but the store can't see that now, so it goes on to the
    // tool. Kind::tool instead of alreadyExists proves that the tool was run and its failure
    // reported.
    EXPECT_EQ(outcome([&] { store.createKey("a"); }).kind, Kind::tool);
}

TEST_F(ScriptedKeychainStoreTest, CreateNeedsTheKeyReadBack) {
    // Answers are used up in order: the first is for making the key, the second for reading it
    // back. Success of the first run alone is not enough for createKey.
    runner.answer(ScriptedToolRunner::output(0, "made"));
    runner.answer(ScriptedToolRunner::output(1, "", "not found"));
    const Outcome o = outcome([&] { store.createKey("app"); });
    EXPECT_EQ(o.kind, Kind::tool);
    EXPECT_EQ(o.message, "The new key couldn't be read back.");
}

TEST_F(ScriptedKeychainStoreTest, ExportReplacesTheEarlierFileOnlyWhenTheToolSucceeds) {
    const fs::path backup = folder.path() / "backup.txt";
    files::writeAtomically(backup, "earlier");
    runner.answer(ScriptedToolRunner::output(1, "", "no key"));
    EXPECT_EQ(outcome([&] { store.exportBackup("app", backup); }).kind, Kind::tool);
    EXPECT_EQ(files::read(backup), "earlier");

    runner.respond([](const CommandPlan& plan) {
        // The tool's file is made readable to others on purpose, so the mode check below can only
        // pass if the store narrows 0644 to 0600.
        files::writeAtomically(plan.arguments.back(), "new backup", 0644);
        return ScriptedToolRunner::output(0);
    });
    store.exportBackup("app", backup);
    EXPECT_EQ(files::read(backup), "new backup");
    struct stat st {};
    ::stat(backup.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // One entry means that neither the failed nor the successful export left a temporary file
    // beside the backup.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// The live store end to end: our generate_keys and sign_update against a real, private Secret Service.
class SecretServiceKeyStoreTest : public testing::Test {
protected:
    // The flag is set last. TearDown runs even after a skip or a failed assertion here, and must
    // then leave the keychain alone.
    void SetUp() override {
        if (auto reason = fakes::privateSecretServiceSkipReason(); !reason.empty())
            GTEST_SKIP() << reason;
        ASSERT_TRUE(fs::exists(helpers / "generate_keys")) << "build the stand-in helpers first";
        std::random_device rd;
        // The random prefix keeps this run's accounts apart from others under the same service,
        // both when listing and when removing.
        prefix = "qm-test-" + std::to_string(rd()) + "-";
        reachable = true;
    }
    void TearDown() override {
        if (!reachable)
            return;
        // Looks for the prefix instead of fixed names, so accounts are also removed when a test
        // stopped half-way.
        for (const auto& account : keychain.accounts(service))
            if (account.rfind(prefix, 0) == 0)
                keychain.remove(service, account);
    }

    // Must stay above the store, whose initialiser reads this path.
    const fs::path helpers = fs::path(QM_BINARY_DIR) / "standins" / "Helpers";
    bool reachable = false;
    std::string prefix;
    SecretServiceKeychain keychain;
    ProcessToolRunner runner{ProcessToolRunner::processEnvironment()};
    KeychainSparkleKeyStore store{runner, SparkleTools::inHelpersFolder(helpers), keychain};
    TemporaryFolder folder;
};

TEST_F(SecretServiceKeyStoreTest, CreatesListsExportsRestoresAndSigns) {
    // The space in the name checks that an account goes through the tools as one argument. "My
    // App" also sorts before "restored", which the comparison of the listed accounts relies on.
    const std::string a = prefix + "My App";
    const std::string b = prefix + "restored";
    EXPECT_EQ(store.publicKey(a), std::nullopt);
    const std::string publicKey = store.createKey(a);
    EXPECT_TRUE(EdSignature::isPublicKey(publicKey));
    EXPECT_EQ(store.publicKey(a), publicKey);
    EXPECT_EQ(outcome([&] { store.createKey(a); }).kind, Kind::alreadyExists);

    // secret-tool sees one item under the update framework's service, holding the seed of that key.
    const std::string secret = shell("secret-tool lookup service " + quoted(service) + " account " + quoted(a));
    // The stored secret is not compared itself; deriving the public key from it and getting the
    // same one shows that it belongs to this key.
    EXPECT_EQ(SparkleTools::publicKey(secret), publicKey);

    const fs::path backup = folder.path() / "backup.txt";
    store.exportBackup(a, backup);
    struct stat st {};
    ::stat(backup.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(SparkleTools::publicKey(files::read(backup)), publicKey);
    // Restoring under a second name gives two accounts with one key pair, so both must report the
    // same public key.
    store.restoreBackup(backup, b);
    EXPECT_EQ(store.publicKey(b), publicKey);
    EXPECT_EQ(outcome([&] { store.restoreBackup(backup, b); }).kind, Kind::alreadyExists);

    auto accounts = store.listAccounts();
    // Other accounts may exist under the service, so only names that start with this run's prefix
    // are kept.
    accounts.erase(
        std::remove_if(accounts.begin(), accounts.end(), [&](const std::string& s) { return s.rfind(prefix, 0) != 0; }),
        accounts.end());
    EXPECT_EQ(accounts, (Args{a, b}));

    files::writeAtomically(folder.path() / "App.zip", "archive bytes");
    // Signs with the restored account but verifies with the public key of the first one, which
    // proves that the backup carried the private key over intact.
    const std::string signature = store.sign(folder.path() / "App.zip", b);
    EXPECT_TRUE(EdSignature::verify(signature, publicKey, folder.path() / "App.zip"));
    const Outcome missing = outcome([&] { store.sign(folder.path() / "App.zip", prefix + "nobody"); });
    EXPECT_EQ(missing.kind, Kind::tool);
    // Only the start of the message is fixed; what follows is the tool's own text.
    EXPECT_EQ(missing.message.rfind("sign_update failed: ", 0), 0u) << missing.message;
}

} // namespace
} // namespace qm

namespace qm {
namespace {

TEST(KeychainSparkleKeyStoreWithoutSecretService, TheToolsReportADenial) {
    const fs::path helpers = fs::path(QM_BINARY_DIR) / "standins" / "Helpers";
    ASSERT_TRUE(fs::exists(helpers / "generate_keys")) << "build the stand-in helpers first";
    auto env = ProcessToolRunner::processEnvironment();
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/bus";
    // D-Bus clients can find a session bus through the X11 display, so that way is closed as well.
    env.erase("DISPLAY");
    ProcessToolRunner runner(env);
    // Empty and working, so createKey finds the name free and goes on to run the tool.
    InMemoryKeychain keychain;
    KeychainSparkleKeyStore store(runner, SparkleTools::inHelpersFolder(helpers), keychain);
    TemporaryFolder folder;
    files::writeAtomically(folder.path() / "App.zip", "bytes");

    EXPECT_EQ(outcome([&] { store.publicKey("app"); }).kind, Kind::keychainDenied);
    EXPECT_EQ(outcome([&] { store.sign(folder.path() / "App.zip", "app"); }).kind, Kind::keychainDenied);
    const Outcome created = outcome([&] { store.createKey("app"); });
    // Creating reports a tool failure even here, the same split as in the scripted failure table.
    EXPECT_EQ(created.kind, Kind::tool);
    EXPECT_EQ(created.message.rfind("generate_keys failed: ", 0), 0u) << created.message;
}

} // namespace
} // namespace qm
