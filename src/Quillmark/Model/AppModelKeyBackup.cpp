#include "Quillmark/Model/AppModel.hpp"

#include "Diagnostics/Redactor.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "Quillmark/Model/KeyBackupFile.hpp"
#include "SparkleSigning/SparkleKeyBinder.hpp"
#include "SparkleSigning/SparkleTools.hpp"

#include <algorithm>
#include <exception>

namespace qm {
namespace {

ReleaseLock notABackup(const std::string& name) {
    return ReleaseLock(text::sentence("That file isn't an update key backup. Choose the file Quillmark saved when you "
                                      "set up {}, usually named \u201c{}\u201d.",
                                      name, keyBackupFileTitle(name)));
}

ReleaseLock differentKey(const std::string& name) {
    return ReleaseLock(text::sentence(
        "That backup is a different key, not the one {}'s copies trust. Nothing was changed. Choose {}'s own backup.",
        name, name));
}

ReleaseLock unreadableRestoredKey() {
    return ReleaseLock("The key was added, but Quillmark couldn't read it back from your Keychain. Try again.");
}

/// The account itself when it is free, else the account followed by "-2", "-3" and so on.
std::string freeAccount(const std::string& account, const std::vector<std::string>& taken) {
    const auto isTaken = [&](const std::string& name) {
        return std::find(taken.begin(), taken.end(), name) != taken.end();
    };
    if (!isTaken(account))
        return account;
    for (std::size_t number = 2;; ++number) {
        auto candidate = account + "-" + std::to_string(number);
        if (!isTaken(candidate))
            return candidate;
    }
}

} // namespace

Task<void> AppModel::saveKeyBackup(Uuid projectID, std::filesystem::path file) {
    auto copy = project(projectID);
    if (!copy || !copy->sparkle)
        co_return;
    auto exportKey = [keyStore = env.keyStore, account = copy->sparkle->account, file] {
        keyStore->exportBackup(account, file);
    };
    co_await background(std::move(exportKey));
    // Saved onto the current copy: the app may have been removed or changed while the key was written.
    auto current = project(projectID);
    if (!current)
        co_return;
    current->keyBackup = KeyBackupState::saved(time::toTimestamp(env.clock->now()));
    std::erase(current->pendingSetup, PendingSetupItem::keyBackup);
    co_await saveProjectShowingErrors(*current);
}

Task<void> AppModel::restoreKeyBackup(Uuid projectID, std::filesystem::path file) {
    auto copy = project(projectID);
    if (!copy || !copy->sparkle)
        co_return;
    if (auto lock = settingsLock(projectID))
        throw ReleaseLock(*lock);
    const auto binding = *copy->sparkle;
    auto keyStore = env.keyStore;
    // A chosen file may be anything (a pipe, a device, gigabytes): only a regular file of a backup's size is read,
    // off the main thread, with the key store's search for the key.
    auto findKey = [keyStore, binding, bundle = copy->bundleIdentifier, name = copy->name, file] {
        auto found = files::readRegularFile(file, keyBackupMaximumSize);
        const auto& contents = found.contents;
        if (found.outcome != files::BoundedRead::Outcome::read || !text::isValidUtf8(contents))
            throw notABackup(name);
        const auto publicKey = SparkleTools::publicKey(contents);
        if (!publicKey)
            throw notABackup(name);
        Redactor::registerSecret(text::trimmed(contents));
        if (*publicKey != binding.publicKey)
            throw differentKey(name);
        return std::make_pair(SparkleKeyBinder::findAccount(binding.publicKey, *keyStore, {binding.account, bundle}),
                              std::move(found.contents));
    };
    std::string account;
    auto [existing, checked] = co_await background(std::move(findKey));
    if (existing) {
        account = *existing;
    } else {
        auto restore = [keyStore, binding, checked = std::move(checked)] {
            const auto account = freeAccount(binding.account, keyStore->listAccounts());
            // The key store gets the bytes that were checked, from a private copy: the chosen file may have been
            // changed since, or replaced by something that is no backup at all.
            const TemporaryFolder folder("Quillmark-key-");
            const auto copy = folder.path() / "backup.txt";
            files::writeSecretAtomically(copy, checked);
            keyStore->restoreBackup(copy, account);
            return std::make_pair(account, keyStore->publicKey(account));
        };
        const auto restored = co_await background(std::move(restore));
        if (restored.second != binding.publicKey)
            throw unreadableRestoredKey();
        account = restored.first;
    }
    // Saved onto the current copy: the app may have been removed or changed while the key store worked.
    auto current = project(projectID);
    if (!current || !current->sparkle || current->sparkle->publicKey != binding.publicKey)
        co_return;
    current->sparkle->account = account;
    if (current->keyBackup.kind == KeyBackupState::Case::pending)
        current->keyBackup = KeyBackupState::saved(time::toTimestamp(env.clock->now()));
    std::erase(current->pendingSetup, PendingSetupItem::keyBackup);
    co_await saveProjectShowingErrors(*current);
    attention.mutate([&](auto& all) {
        auto it = all.find(projectID);
        if (it != all.end() && it->second.kind == Problem::Kind::keyMissing)
            all.erase(it);
    });
}

Task<void> AppModel::skipKeyBackup(Uuid projectID) {
    auto copy = project(projectID);
    if (!copy)
        co_return;
    copy->keyBackup = KeyBackupState::dismissed();
    std::erase(copy->pendingSetup, PendingSetupItem::keyBackup);
    co_await saveProjectShowingErrors(*copy);
}

} // namespace qm
