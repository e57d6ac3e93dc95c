/*
 * Saves, reads, looks for and removes secrets through KeychainSecretStore over two kinds of
 * keychain. The fixture tests go to a private Secret Service and use secret-tool as an independent
 * view of the same items, both to inspect what the store wrote and to plant items it didn't write.
 * The other tests use an in-memory keychain, which can be made to refuse calls. Items in the
 * service outlive a test, so each fixture test removes its accounts at its end.
 */
#include "Quillmark/Model/KeychainSecretStore.hpp"

#include "Diagnostics/Redactor.hpp"
#include "Platform/Keychain/InMemoryKeychain.hpp"
#include "Platform/Keychain/SecretServiceKeychain.hpp"
#include "Quillmark/Model/ReleaseLock.hpp"
#include "ReleaseCore/Records/FTPUploadSettings.hpp"
#include "fakes/CommandOutput.hpp"
#include "fakes/PrivateSecretService.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace qm {
namespace {

using fakes::runCommand;

// Accounts are unique per test: the tests of one run share the private Secret Service and may run at once.
std::string uniqueAccount(std::string_view prefix) {
    // The draws are appended as decimal digits: KEY with draws 12 and 345 becomes KEY12345, which
    // can go into a shell command unquoted.
    std::random_device rd;
    return std::string(prefix) + std::to_string(rd()) + std::to_string(rd());
}

// The test's own texts are plain letters and digits, so they need no shell quoting.
std::string secretTool(const std::string& arguments) {
    return runCommand("secret-tool " + arguments + " 2>/dev/null").text;
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search resumes after the whole match, so overlaps aren't counted: "aa" is found twice in
    // "aaaa", not three times. The part must not be empty, as its length is what moves the search
    // on.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class KeychainSecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto reason = fakes::privateSecretServiceSkipReason(); !reason.empty())
            GTEST_SKIP() << reason;
    }

    // Declared before the two stores, which are built on it and must be gone before it is.
    SecretServiceKeychain keychain;
    KeychainSecretStore r2 = KeychainSecretStore::r2Secrets(keychain);
    KeychainSecretStore ftp = KeychainSecretStore::ftpPasswords(keychain);
};

TEST_F(KeychainSecretStoreTest, SavedSecretsAreItemsThatSecretToolFinds) {
    const auto keyID = uniqueAccount("KEY");
    r2.save("r2-secret-first-0001", keyID);
    r2.save("r2-secret-second-0002", keyID);

    EXPECT_EQ(r2.read(keyID), "r2-secret-second-0002");
    EXPECT_TRUE(r2.exists(keyID));
    // Looking the item up by service and account fixes those attributes: changing one would leave
    // secrets that were saved earlier out of reach.
    EXPECT_EQ(secretTool("lookup service dev.quillmark.r2-access-key account " + keyID), "r2-secret-second-0002");
    // Saving again replaced the item: one item, the new secret, the label made again.
    const auto items = secretTool("search --all service dev.quillmark.r2-access-key account " + keyID);
    EXPECT_EQ(countOf(items, "label = "), 1u) << items;
    EXPECT_NE(items.find("label = Quillmark R2 access key " + keyID), std::string::npos) << items;

    r2.remove(keyID);
    EXPECT_FALSE(r2.exists(keyID));
    EXPECT_EQ(r2.read(keyID), std::nullopt);
    r2.remove(keyID); // nothing left to remove: silent
}

TEST_F(KeychainSecretStoreTest, PlainAndSecureLoginsOfOneServerAreTwoItems) {
    FTPUploadSettings settings;
    settings.server = "ftp.example.com";
    settings.user = uniqueAccount("user");
    // The account depends on the security set at the time of the call, so it is taken before and
    // after the switch to plain FTP. The suffix on the second keeps one login's password from
    // overwriting the other's.
    const auto secure = settings.passwordAccount();
    settings.security = FTPUploadSettings::Security::none;
    const auto plain = settings.passwordAccount();
    ASSERT_EQ(plain, secure + " (plain FTP)");

    ftp.save("password-over-tls", secure);
    ftp.save("password-in-the-clear", plain);
    EXPECT_EQ(ftp.read(secure), "password-over-tls");
    EXPECT_EQ(ftp.read(plain), "password-in-the-clear");
    const auto items =
        secretTool("search --all service dev.quillmark.ftp-password account " + settings.user + "@ftp.example.com");
    EXPECT_NE(items.find("label = Quillmark FTP password for " + secure), std::string::npos) << items;
    ftp.remove(secure);
    ftp.remove(plain);
}

TEST_F(KeychainSecretStoreTest, ItemsStoredBySecretToolAreReadAndNonUtf8ReadsAsNone) {
    const auto keyID = uniqueAccount("KEY");
    runCommand("printf 'stored-by-hand-9876' | secret-tool store --label=hand service dev.quillmark.r2-access-key "
               "account " +
               keyID);
    EXPECT_EQ(r2.read(keyID), "stored-by-hand-9876");

    const auto broken = uniqueAccount("KEY");
    // The doubled backslashes leave the octal escapes to printf, which writes bytes 0xE9 and 0xFF.
    // UTF-8 has no 0xFF at all, and 0xE9 must be followed by two continuation bytes, not a hyphen.
    runCommand("printf 'caf\\351-\\377-secret' | secret-tool store --label=broken service "
               "dev.quillmark.r2-access-key account " +
               broken);
    EXPECT_TRUE(r2.exists(broken));
    EXPECT_EQ(r2.read(broken), std::nullopt);
    r2.remove(keyID);
    r2.remove(broken);
}

TEST_F(KeychainSecretStoreTest, SecretsReadOrSavedAreRedacted) {
    const auto saved = uniqueAccount("KEY");
    const auto readBack = uniqueAccount("KEY");
    // Random texts, because the Redactor is called without an instance and its list is shared by
    // the process: a fixed text registered earlier would spoil the check made before the read.
    const std::string savedSecret = "saved-" + uniqueAccount("s");
    const std::string readSecret = "read-" + uniqueAccount("s");
    r2.save(savedSecret, saved);
    runCommand("printf '" + readSecret +
               "' | secret-tool store --label=x service dev.quillmark.r2-access-key account " + readBack);
    ASSERT_NE(Redactor::redact(readSecret), Redactor::placeholder) << "not registered before the read";
    ASSERT_EQ(r2.read(readBack), readSecret);

    EXPECT_EQ(Redactor::redact("key " + savedSecret), "key " + std::string(Redactor::placeholder));
    EXPECT_EQ(Redactor::redact("key " + readSecret), "key " + std::string(Redactor::placeholder));
    r2.remove(saved);
    r2.remove(readBack);
}

// A refusing keychain (locked, or the service gone): reads answer none, saves tell the user and keep the old secret.
TEST(KeychainSecretStoreFailures, ARefusingKeychainKeepsTheEarlierSecret) {
    InMemoryKeychain keychain;
    auto store = KeychainSecretStore::ftpPasswords(keychain);
    store.save("the-earlier-password", "me@ftp.example.com");

    // The failure lasts until it is cleared below, so the read, the check and the removal in
    // between meet it too.
    keychain.setFailure("The keychain is locked.", -25308);
    try {
        store.save("the-new-password", "me@ftp.example.com");
        FAIL() << "saving should fail";
    } catch (const ReleaseLock& lock) {
        EXPECT_STREQ(lock.what(), "The secret couldn't be saved in your Keychain (error -25308).");
    }
    EXPECT_EQ(store.read("me@ftp.example.com"), std::nullopt);
    EXPECT_FALSE(store.exists("me@ftp.example.com"));
    // The refusal must not escape from here, and the read below shows that the item is still
    // there.
    store.remove("me@ftp.example.com");

    keychain.setFailure(std::nullopt);
    EXPECT_EQ(store.read("me@ftp.example.com"), "the-earlier-password");
    EXPECT_EQ(keychain.item("dev.quillmark.ftp-password", "me@ftp.example.com")->label,
              "Quillmark FTP password for me@ftp.example.com");
}

TEST(KeychainSecretStoreFailures, WithoutASecretServiceASaveSaysTheSecretWasntKeptAndNothingIsThere) {
    // A session without a keyring: the Secret Service keychain answers so (see the keychain's own tests).
    InMemoryKeychain keychain;
    // A keychain that can't be reached gets a message of its own, without an error number, unlike
    // the refusal in the test above.
    keychain.setFailure("No Secret Service answers", 0, KeychainError::Kind::unreachable);
    KeychainSecretStore store = KeychainSecretStore::r2Secrets(keychain);
    try {
        store.save("never-kept-secret", "KEY");
        FAIL() << "saving should fail";
    } catch (const ReleaseLock& lock) {
        EXPECT_EQ(lock.what(), std::string(KeychainSecretStore::unreachableMessage));
        EXPECT_EQ(std::string(lock.what()),
                  "The secret wasn't saved: no keyring is running on this computer to keep it (no Secret Service "
                  "answers). Start your desktop's keyring, then save again.");
    }
    EXPECT_FALSE(store.exists("KEY"));
    EXPECT_EQ(store.read("KEY"), std::nullopt);
}

TEST(KeychainSecretStoreFailures, NonUtf8SecretsReadAsNone) {
    InMemoryKeychain keychain;
    // Written past the store, to plant a final 0xE9 that lacks its two continuation bytes.
    keychain.save("dev.quillmark.r2-access-key", "KEY", "label", "caf\xe9");
    auto store = KeychainSecretStore::r2Secrets(keychain);
    EXPECT_TRUE(store.exists("KEY"));
    EXPECT_EQ(store.read("KEY"), std::nullopt);
}

} // namespace
} // namespace qm
