/*
 * Holds the in-memory keychain and the Secret Service one to the same contract by running one set
 * of tests on both. Tests that need the real service are skipped when
 * privateSecretServiceSkipReason gives a reason. The fixtures work under randomly named services
 * and remove the accounts left there after each test. Further tests compare the Secret Service
 * keychain with the secret-tool command, try it in a separate process whose bus address leads
 * nowhere, and check the failures that the in-memory one can be told to give.
 */
#include "Platform/Keychain/InMemoryKeychain.hpp"
#include "Platform/Keychain/SecretServiceKeychain.hpp"
#include "fakes/CommandOutput.hpp"
#include "fakes/PrivateSecretService.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace qm {
namespace {

using fakes::privateSecretServiceSkipReason;

// Joins two random numbers so that tests sharing one store are unlikely to meet each other's
// items. The name goes unquoted into shell commands below, so it must stay free of spaces and
// characters special to the shell.
std::string uniqueService() {
    std::random_device rd;
    return "dev.quillmark.tests." + std::to_string(rd()) + std::to_string(rd());
}

using fakes::runCommand;

// Holds a factory instead of a keychain, so that nothing is constructed until SetUp has decided
// whether the test can run.
struct Flavour {
    const char* name;
    std::function<std::unique_ptr<Keychain>()> make;
    bool real;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Flavour. Without it the parameter would be shown as raw bytes.
void PrintTo(const Flavour& flavour, std::ostream* os) {
    *os << flavour.name;
}

class KeychainContract : public testing::TestWithParam<Flavour> {
protected:
    void SetUp() override {
        if (GetParam().real) {
            // GTEST_SKIP returns from SetUp, which leaves keychain null for TearDown to notice.
            if (auto reason = privateSecretServiceSkipReason(); !reason.empty())
                GTEST_SKIP() << reason;
        }
        keychain = GetParam().make();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp skipped the test, and then there is no keychain
        // to clean.
        if (keychain == nullptr)
            return;
        for (const auto& account : keychain->accounts(service))
            keychain->remove(service, account);
        for (const auto& account : keychain->accounts(otherService))
            keychain->remove(otherService, account);
    }

    std::unique_ptr<Keychain> keychain;
    // Drawn anew for each test, because GoogleTest builds a fresh fixture object every time.
    const std::string service = uniqueService();
    const std::string otherService = uniqueService();
};

TEST_P(KeychainContract, SavesReadsAndDeletesOneItem) {
    EXPECT_FALSE(keychain->exists(service, "alice"));
    EXPECT_EQ(keychain->read(service, "alice"), std::nullopt);

    keychain->save(service, "alice", "Alice's key", "s3cret value ✓");
    EXPECT_TRUE(keychain->exists(service, "alice"));
    EXPECT_EQ(keychain->read(service, "alice"), "s3cret value ✓");
    EXPECT_FALSE(keychain->exists(service, "bob"));
    EXPECT_FALSE(keychain->exists(otherService, "alice"));

    EXPECT_TRUE(keychain->remove(service, "alice"));
    EXPECT_FALSE(keychain->exists(service, "alice"));
    // The result tells whether there was an item to remove, so a second removal gives false and is
    // not an error.
    EXPECT_FALSE(keychain->remove(service, "alice"));
}

TEST_P(KeychainContract, SavingAgainReplacesTheSecret) {
    keychain->save(service, "alice", "first", "one");
    keychain->save(service, "alice", "second", "two");
    EXPECT_EQ(keychain->read(service, "alice"), "two");
    // An item is identified by service and account. The label is not part of that, so saving under
    // a new label must not add a second entry.
    EXPECT_EQ(keychain->accounts(service), std::vector<std::string>{"alice"});
}

TEST_P(KeychainContract, ListsTheAccountsOfOneServiceSorted) {
    EXPECT_TRUE(keychain->accounts(service).empty());
    // Saved out of order, so that a list in order of insertion would fail the comparison below.
    keychain->save(service, "b", "b", "2");
    keychain->save(service, "a", "a", "1");
    keychain->save(service, "with space", "c", "3");
    keychain->save(otherService, "x", "x", "9");
    EXPECT_EQ(keychain->accounts(service), (std::vector<std::string>{"a", "b", "with space"}));
    EXPECT_EQ(keychain->accounts(otherService), std::vector<std::string>{"x"});
}

TEST_P(KeychainContract, AReaderNeverSeesAReplacedItemMissing) {
    keychain->save(service, "busy", "busy", "v0");
    std::atomic<bool> done{false};
    std::atomic<int> missing{0};
    // A save that deleted the old item before adding the new one would leave a moment in which
    // read finds nothing. This thread looks for such a gap while the main one replaces the item 25
    // times. Both use the same keychain object, so its read and save have to cope with concurrent
    // calls.
    std::thread reader([&] {
        while (!done) {
            if (!keychain->read(service, "busy"))
                ++missing;
        }
    });
    for (int i = 1; i <= 25; ++i)
        keychain->save(service, "busy", "busy", "v" + std::to_string(i));
    // Has to come before the join, as the reader loops until it sees this flag.
    done = true;
    reader.join();
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(keychain->read(service, "busy"), "v25");
}

// The name of each flavour becomes part of the test name, so it may hold only letters, digits and
// underscores and must differ from the others.
INSTANTIATE_TEST_SUITE_P(
    Flavours, KeychainContract,
    testing::Values(Flavour{"InMemory", [] { return std::make_unique<InMemoryKeychain>(); }, false},
                    Flavour{"SecretService", [] { return std::make_unique<SecretServiceKeychain>(); }, true}),
    [](const testing::TestParamInfo<Flavour>& info) { return std::string(info.param.name); });

/// Uses the keychain on a session bus where nothing listens; ends the process with 0 when every operation said no
/// Secret Service answers.
[[noreturn]] void useTheKeychainWithoutASessionBus() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qm-no-session-bus", 1);
    // Constructed after the bus address is replaced, so nothing this object does can come before
    // the change.
    SecretServiceKeychain keychain;
    const std::vector<std::function<void()>> operations{
        [&] { keychain.save("svc", "a", "Label", "secret"); }, [&] { keychain.read("svc", "a"); },
        [&] { keychain.exists("svc", "a"); }, [&] { keychain.remove("svc", "a"); }, [&] { keychain.accounts("svc"); }};
    int unreachable = 0;
    // Each operation has its own try block, so one that throws does not keep the rest from
    // running. One that returns normally, or fails with another kind, is not counted, and the
    // total then stays below five.
    for (const auto& operation : operations) {
        try {
            operation();
        } catch (const KeychainError& error) {
            unreachable += error.kind() == KeychainError::Kind::unreachable ? 1 : 0;
        }
    }
    // The death test matches this line on stderr, so its wording has to agree with the pattern
    // given there.
    std::fprintf(stderr, "unreachable %d of 5\n", unreachable);
    // Leaves at once without running static destructors or exit handlers, so the status depends on
    // this condition alone.
    std::_Exit(unreachable == 5 && !SecretServiceKeychain::isReachable() ? 0 : 1);
}

// A session whose bus has no Secret Service, in a process of its own, so this process's connection stays as it is.
TEST(SecretServiceKeychainUnreachable, EveryOperationSaysNoServiceAnswers) {
    // This style runs the test program again for the child instead of only forking, so the child
    // does not inherit a bus connection that earlier tests may have opened.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(useTheKeychainWithoutASessionBus(), ::testing::ExitedWithCode(0), "unreachable 5 of 5");
}

class SecretServiceKeychainTest : public testing::Test {
protected:
    void SetUp() override {
        if (auto reason = privateSecretServiceSkipReason(); !reason.empty())
            GTEST_SKIP() << reason;
        // Not reached when the test is skipped. The keychain here is a plain member that exists
        // either way, so TearDown needs this flag to know whether it may call the service.
        reachable = true;
    }
    void TearDown() override {
        if (!reachable)
            return;
        for (const auto& account : keychain.accounts(service))
            keychain.remove(service, account);
    }

    bool reachable = false;

    SecretServiceKeychain keychain;
    const std::string service = uniqueService();
};

TEST_F(SecretServiceKeychainTest, SecretToolSeesWhatWasStored) {
    keychain.save(service, "alice", "Alice's key", "first");
    keychain.save(service, "alice", "Alice's key again", "second");
    EXPECT_EQ(runCommand("secret-tool lookup service " + service + " account alice").text, "second");
    // The redirect brings stderr into the captured text, so details that the tool prints there are
    // searched as well.
    const std::string listing = runCommand("secret-tool search --all service " + service + " 2>&1").text;
    EXPECT_NE(listing.find("label = Alice's key again"), std::string::npos) << listing;
    // The next check compares the first and last positions of the attribute, which would also be
    // equal if it were not there at all; this one rules that out.
    EXPECT_NE(listing.find("attribute.account = alice"), std::string::npos) << listing;
    // One item, replaced in place.
    EXPECT_EQ(listing.find("attribute.account"), listing.rfind("attribute.account")) << listing;
}

TEST_F(SecretServiceKeychainTest, FindsItemsThatSecretToolStored) {
    // An assertion that ends the test, since the reads below mean nothing if the tool stored no
    // item. printf adds no newline, so the secret is exactly "from-tool".
    ASSERT_EQ(
        runCommand("printf 'from-tool' | secret-tool store --label=tool service " + service + " account carol").status,
        0);
    EXPECT_EQ(keychain.read(service, "carol"), "from-tool");
    EXPECT_EQ(keychain.accounts(service), std::vector<std::string>{"carol"});
    EXPECT_TRUE(keychain.remove(service, "carol"));
    // Asks the tool instead of the keychain, so the removal is confirmed from outside the class
    // under test.
    EXPECT_NE(runCommand("secret-tool lookup service " + service + " account carol").status, 0);
}

TEST_F(SecretServiceKeychainTest, RefusesSecretsItCouldNotGiveBackUnchanged) {
    // The length of 3 is given because a string made from the bare literal would end at the NUL
    // and hold only "a".
    EXPECT_THROW(keychain.save(service, "alice", "x", std::string("a\0b", 3)), KeychainError);
    // These two bytes are not valid UTF-8.
    EXPECT_THROW(keychain.save(service, "alice", "x", "\xff\xfe"), KeychainError);
    EXPECT_FALSE(keychain.exists(service, "alice"));
    // A NUL would cut the name short and reach another item.
    keychain.save(service, "al", "x", "other item");
    EXPECT_THROW(keychain.read(service, std::string("al\0ice", 6)), KeychainError);
    EXPECT_THROW(keychain.remove(service, std::string("al\0ice", 6)), KeychainError);
    // Shows that the refused removal did not delete the item named by the part before the NUL.
    EXPECT_EQ(keychain.read(service, "al"), "other item");
}

TEST(InMemoryKeychain, KeepsTheLabelAndCanActLikeARefusingKeychain) {
    InMemoryKeychain keychain;
    keychain.save("svc", "a", "Label", "secret");
    EXPECT_EQ(keychain.item("svc", "a"), (InMemoryKeychain::Item{"Label", "secret"}));
    // A failure set here stays in force for later calls, whichever operation they are, until
    // another replaces it or nullopt clears it.
    keychain.setFailure("The keychain is locked.");
    EXPECT_THROW(keychain.read("svc", "a"), KeychainError);
    keychain.setFailure("Gone.", 0, KeychainError::Kind::unreachable);
    try {
        keychain.save("svc", "a", "Label", "other");
        ADD_FAILURE() << "the save went through";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.kind(), KeychainError::Kind::unreachable);
    }
    EXPECT_THROW(keychain.accounts("svc"), KeychainError);
    keychain.setFailure(std::nullopt);
    // The old secret is still there, so the refused save changed nothing and clearing the failure
    // brings the stored items back into reach.
    EXPECT_EQ(keychain.read("svc", "a"), "secret");
}

} // namespace
} // namespace qm
