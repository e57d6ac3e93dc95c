#include "Quillmark/Model/KeychainSecretStore.hpp"

#include "Diagnostics/Redactor.hpp"
#include "Platform/Text/Text.hpp"
#include "Quillmark/Model/ReleaseLock.hpp"

#include <utility>

namespace qm {

KeychainSecretStore::KeychainSecretStore(Keychain& keychain, std::string service, Label label)
    : keychain_(&keychain), service_(std::move(service)), label_(std::move(label)) {}

KeychainSecretStore KeychainSecretStore::r2Secrets(Keychain& keychain) {
    return {keychain, std::string(r2Service),
            [](const std::string& account) { return "Quillmark R2 access key " + account; }};
}

KeychainSecretStore KeychainSecretStore::ftpPasswords(Keychain& keychain) {
    return {keychain, std::string(ftpService),
            [](const std::string& account) { return "Quillmark FTP password for " + account; }};
}

std::optional<std::string> KeychainSecretStore::read(const std::string& account) const {
    std::optional<std::string> secret;
    try {
        secret = keychain_->read(service_, account);
    } catch (const KeychainError&) {
        return std::nullopt; // a locked or refusing keychain reads as no secret
    }
    if (!secret || !text::isValidUtf8(*secret))
        return std::nullopt;
    Redactor::registerSecret(*secret);
    return secret;
}

bool KeychainSecretStore::exists(const std::string& account) const {
    try {
        return keychain_->exists(service_, account);
    } catch (const KeychainError&) {
        return false;
    }
}

void KeychainSecretStore::save(const std::string& secret, const std::string& account) {
    Redactor::registerSecret(secret);
    // The keychain replaces the item in place: a failed save leaves the earlier secret where it was.
    try {
        keychain_->save(service_, account, label_(account), secret);
    } catch (const KeychainError& error) {
        if (error.kind() == KeychainError::Kind::unreachable)
            throw ReleaseLock(std::string(unreachableMessage));
        throw ReleaseLock("The secret couldn't be saved in your Keychain (error " + std::to_string(error.status()) +
                          ").");
    }
}

void KeychainSecretStore::remove(const std::string& account) {
    try {
        keychain_->remove(service_, account);
    } catch (const KeychainError&) {
        // Nothing to tell: an item that can't be removed now is left for a later clean-up.
    }
}

} // namespace qm
