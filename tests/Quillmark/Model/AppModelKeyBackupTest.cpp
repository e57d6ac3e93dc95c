/*
 * Covers saving, restoring and skipping the backup of an app's update key. The fixture stores a
 * project whose backup is pending, and its helpers bind it either to a key the key store holds or
 * to one that exists only as a backup file. A restore checks the file against the binding's public
 * key, looks for an account and adds the key, then updates the project. The tests follow that
 * path, including a file that changes halfway, and check that a refusal leaves the key store and
 * the project alone.
 */
#include "OperationFixtures.hpp"

#include "Platform/Crypto/Base64.hpp"
#include "Platform/Crypto/Random.hpp"
#include "SparkleSigning/SparkleKeyStore.hpp"
#include "SparkleSigning/SparkleTools.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

/// A private key's backup text that no key store holds yet.
std::string freshKeyText() {
    // The text is 32 random bytes in base64, 44 characters long, from which
    // SparkleTools::publicKey() can derive the public key.
    return base64::encode(randomBytes(32));
}

// Builds the sentence expected for a file that isn't a backup. The title is given only where the
// file's name differs from the app's, as with "AC/DC Player" and "AC-DC Player"; left empty, the
// app's name is used for both.
std::string notABackup(const std::string& name, const std::string& fileTitle = {}) {
    return "That file isn't an update key backup. Choose the file Quillmark saved when you set up " + name +
           ", usually named \u201c" + (fileTitle.empty() ? name : fileTitle) + " Update Key Backup\u201d.";
}

struct KeyBackupFixture {
    KeyBackupFixture() {
        project = h.makeProject("Pebble", h.root() / "Pebble.xcodeproj");
        project.uploadFolder = "https://example.com/pebble/";
        project.keyBackup = KeyBackupState::pending();
        // The second step has nothing to do with the backup. It has to survive, which shows that
        // only the backup's own step is taken off the list.
        project.pendingSetup = {PendingSetupItem::keyBackup, PendingSetupItem::setupCheck};
        h.run(h->saveProject(project));
    }
    /// Binds the project to a key made in the key store under `account`.
    std::string bind(const std::string& account) {
        const auto publicKey = h->env.keyStore->createKey(account);
        project.sparkle = SparkleBinding{account, publicKey, SparkleBinding::fingerprintOf(publicKey)};
        h.run(h->saveProject(project));
        return publicKey;
    }
    /// Binds the project to a key the store doesn't hold; gives the backup file of it.
    fs::path bindToAbsentKey(const std::string& account, const std::string& around = "") {
        // The public key is derived from the text without telling the key store, so the binding is
        // valid while its key is missing. The text in around goes on both sides of the key, for
        // trying stray whitespace.
        const auto text = freshKeyText();
        const auto publicKey = *SparkleTools::publicKey(text);
        project.sparkle = SparkleBinding{account, publicKey, SparkleBinding::fingerprintOf(publicKey)};
        h.run(h->saveProject(project));
        return write("backup.txt", around + text + around);
    }
    // Replaces a file of the same name, so the cases in a loop can share one.
    fs::path write(const std::string& name, const std::string& contents) {
        const auto file = h.root() / name;
        files::writeAtomically(file, contents);
        return file;
    }
    // Gives the model's record. The project member is the fixture's own copy and keeps the binding
    // as the test made it, which makes it the value to compare with.
    Project stored() { return *h->project(project.id); }

    ModelHarness h;
    Project project;
};

TEST(AppModelKeyBackupTest, SavingABackupWritesTheKeyAndClearsTheStep) {
    KeyBackupFixture f;
    const auto file = f.h.root() / "Pebble Update Key Backup.txt";
    f.h.run(f.h->saveKeyBackup(f.project.id, file)); // no key binding yet: nothing happens
    EXPECT_FALSE(fs::exists(file));

    const auto publicKey = f.bind("com.example.Pebble");
    f.h.run(f.h->saveKeyBackup(f.project.id, file));
    // Deriving the public key from the file proves that it holds the matching private key, and not
    // merely that something was written.
    EXPECT_EQ(SparkleTools::publicKey(files::read(file)), publicKey);
    EXPECT_EQ(f.stored().keyBackup.kind, KeyBackupState::Case::saved);
    EXPECT_EQ(f.stored().pendingSetup, (std::vector<PendingSetupItem>{PendingSetupItem::setupCheck}));
}

TEST(AppModelKeyBackupTest, RestoringRefusesWhatIsntThisAppsKey) {
    KeyBackupFixture f;
    // The key store stays empty here, so any account found at the end would come from a restore
    // that should have been refused.
    f.bindToAbsentKey("com.example.Pebble");
    const auto other = freshKeyText();
    struct Case {
        std::string name;
        std::string contents;
        std::string sentence;
    };
    // Only the first case is a well-formed key, so it alone gets the sentence about a different
    // key. The 64 bytes are valid base64 of the wrong length. The explicit length of 4 keeps the
    // zero byte, where a plain literal would end the string.
    const std::vector<Case> cases{
        {"another key", other,
         "That backup is a different key, not the one Pebble's copies trust. Nothing was changed. "
         "Choose Pebble's own backup."},
        {"64 bytes", base64::encode(randomBytes(64)), notABackup("Pebble")},
        {"not text", std::string("\xff\xfe\x00\x01", 4), notABackup("Pebble")},
        {"prose", "Dear Quillmark,", notABackup("Pebble")},
    };
    for (const auto& c : cases) {
        try {
            f.h.run(f.h->restoreKeyBackup(f.project.id, f.write("candidate.txt", c.contents)));
            ADD_FAILURE() << c.name << " was restored";
        } catch (const ReleaseLock& lock) {
            EXPECT_EQ(std::string(lock.what()), c.sentence) << c.name;
        }
    }
    try {
        // A file that can't be read gets the same sentence as one with the wrong contents.
        f.h.run(f.h->restoreKeyBackup(f.project.id, f.h.root() / "missing.txt"));
        ADD_FAILURE() << "a missing file was restored";
    } catch (const ReleaseLock& lock) {
        EXPECT_EQ(std::string(lock.what()), notABackup("Pebble"));
    }
    // The sentence names the file as it was saved: an app's "/" can't be in a file's name.
    auto renamed = f.stored();
    renamed.name = "AC/DC Player";
    f.h.run(f.h->saveProject(renamed));
    try {
        f.h.run(f.h->restoreKeyBackup(f.project.id, f.write("prose.txt", "Dear Quillmark,")));
        ADD_FAILURE() << "prose was restored";
    } catch (const ReleaseLock& lock) {
        EXPECT_EQ(std::string(lock.what()), notABackup("AC/DC Player", "AC-DC Player"));
    }
    EXPECT_TRUE(f.h->env.keyStore->listAccounts().empty());
    EXPECT_EQ(f.stored().keyBackup, KeyBackupState::pending());
}

TEST(AppModelKeyBackupTest, RestoringPutsTheKeyWhereTheAppFindsIt) {
    // Restored under the binding's own name; trimmed text is accepted; pending becomes saved; the problem goes.
    {
        KeyBackupFixture f;
        const auto backup = f.bindToAbsentKey("pebble-key", "\n\n  ");
        Problem missing;
        missing.kind = Problem::Kind::keyMissing;
        // Put there by hand, since no check has run that would have reported the key.
        f.h->attention.mutate([&](auto& all) { all[f.project.id] = missing; });
        f.h.run(f.h->restoreKeyBackup(f.project.id, backup));
        EXPECT_EQ(f.h->env.keyStore->publicKey("pebble-key"), f.project.sparkle->publicKey);
        EXPECT_EQ(f.stored().sparkle->account, "pebble-key");
        EXPECT_EQ(f.stored().keyBackup.kind, KeyBackupState::Case::saved);
        EXPECT_EQ(f.stored().pendingSetup, (std::vector<PendingSetupItem>{PendingSetupItem::setupCheck}));
        EXPECT_FALSE(f.h->attention.get().contains(f.project.id));
    }
    // The binding's name holds another key: the next free name, and a skipped backup stays skipped.
    {
        KeyBackupFixture f;
        // Both names are taken by other keys, so the search goes from pebble-key past pebble-key-2
        // to pebble-key-3. The key already under the binding's name must not be overwritten.
        f.h->env.keyStore->createKey("pebble-key");
        f.h->env.keyStore->createKey("pebble-key-2");
        // Has to come before bindToAbsentKey(), which saves the project along with this state.
        f.project.keyBackup = KeyBackupState::dismissed();
        const auto backup = f.bindToAbsentKey("pebble-key");
        f.h.run(f.h->restoreKeyBackup(f.project.id, backup));
        EXPECT_EQ(f.stored().sparkle->account, "pebble-key-3");
        EXPECT_EQ(f.h->env.keyStore->publicKey("pebble-key-3"), f.project.sparkle->publicKey);
        EXPECT_EQ(f.stored().keyBackup, KeyBackupState::dismissed());
    }
    // The key is already there under the bundle identifier: nothing is restored, the binding follows it.
    {
        KeyBackupFixture f;
        const auto publicKey = f.bind("com.example.Pebble");
        const auto backup = f.h.root() / "backup.txt";
        f.h->env.keyStore->exportBackup("com.example.Pebble", backup);
        // Only the account is wrong now; the public key still matches the one in the store. That
        // match is how the restore finds the account to switch to.
        f.project.sparkle->account = "gone-account";
        f.h.run(f.h->saveProject(f.project));
        f.h.run(f.h->restoreKeyBackup(f.project.id, backup));
        EXPECT_EQ(f.stored().sparkle->account, "com.example.Pebble");
        // Exactly one account means that the key wasn't added a second time under another name.
        EXPECT_EQ(f.h->env.keyStore->listAccounts(), (std::vector<std::string>{"com.example.Pebble"}));
    }
}

/// The model's key store, running a step of the test's own as the restore lists the accounts: after the backup
/// was checked, before the key is added.
class ListingStep final : public SparkleKeyStore {
public:
    ListingStep(std::shared_ptr<SparkleKeyStore> inner, std::function<void()> step)
        : inner_(std::move(inner)), step_(std::move(step)) {}
    std::vector<std::string> listAccounts() override {
        // The step runs before the inner store answers, and again on each further listing, so it
        // has to bear being repeated. Removing a file that is already gone does, as fs::remove()
        // then just returns false.
        step_();
        return inner_->listAccounts();
    }
    std::optional<std::string> publicKey(const std::string& account) override { return inner_->publicKey(account); }
    std::string createKey(const std::string& account) override { return inner_->createKey(account); }
    void exportBackup(const std::string& account, const fs::path& backup) override {
        inner_->exportBackup(account, backup);
    }
    std::string sign(const fs::path& archive, const std::string& account, std::stop_token stop) override {
        return inner_->sign(archive, account, std::move(stop));
    }
    void restoreBackup(const fs::path& backup, const std::string& account) override {
        inner_->restoreBackup(backup, account);
    }

private:
    std::shared_ptr<SparkleKeyStore> inner_;
    std::function<void()> step_;
};

// The restore must add the key it read and checked, not read the file again. In each case the file
// changes between those two moments, and the checked key must still arrive.
TEST(AppModelKeyBackupTest, WhatIsRestoredIsTheBackupThatWasChecked) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& backup)> meddle;
    };
    const std::vector<Case> cases{
        {"replaced by another key", [](const fs::path& backup) { files::writeAtomically(backup, freshKeyText()); }},
        {"replaced by prose", [](const fs::path& backup) { files::writeAtomically(backup, "Dear Quillmark,"); }},
        {"removed", [](const fs::path& backup) { fs::remove(backup); }},
    };
    for (const auto& c : cases) {
        KeyBackupFixture f;
        const auto backup = f.bindToAbsentKey("pebble-key");
        // Kept so that the results can be read without going through ListingStep, whose listing
        // would run the step again.
        const auto inner = f.h->env.keyStore;
        // The step refers to this round's locals, so it may run only while the round lasts.
        f.h->env.keyStore = std::make_shared<ListingStep>(inner, [&] { c.meddle(backup); });
        try {
            f.h.run(f.h->restoreKeyBackup(f.project.id, backup));
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
        EXPECT_EQ(inner->listAccounts(), std::vector<std::string>{"pebble-key"}) << c.name;
        EXPECT_EQ(inner->publicKey("pebble-key"), f.project.sparkle->publicKey) << c.name;
        EXPECT_EQ(f.stored().sparkle->account, "pebble-key") << c.name;
    }
}

TEST(AppModelKeyBackupTest, RestoringWaitsForTheAppToBeIdle) {
    KeyBackupFixture f;
    const auto backup = f.bindToAbsentKey("pebble-key");
    HostUploadState upload;
    upload.files = {"appcast.xml"};
    // An entry under the project's id is enough for the app to count as uploading; no real upload
    // is started.
    f.h->hostUploads.mutate([&](auto& all) { all[f.project.id] = upload; });
    try {
        f.h.run(f.h->restoreKeyBackup(f.project.id, backup));
        ADD_FAILURE() << "restored while uploading";
    } catch (const ReleaseLock& lock) {
        EXPECT_EQ(std::string(lock.what()),
                  "Pebble is uploading. Its settings can't change until the upload finishes.");
    }
    // The refusal comes before any key is added, even though the backup itself is the right one.
    EXPECT_TRUE(f.h->env.keyStore->listAccounts().empty());
}

TEST(AppModelKeyBackupTest, SkippingTheBackup) {
    KeyBackupFixture f;
    f.h.run(f.h->skipKeyBackup(f.project.id));
    EXPECT_EQ(f.stored().keyBackup, KeyBackupState::dismissed());
    EXPECT_EQ(f.stored().pendingSetup, (std::vector<PendingSetupItem>{PendingSetupItem::setupCheck}));
    // An id the model doesn't know is passed over: run() would throw if the task failed, and that
    // would fail the test.
    f.h.run(f.h->skipKeyBackup(Uuid::random()));
}

} // namespace
} // namespace qm::testing
