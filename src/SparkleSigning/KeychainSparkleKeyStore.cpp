/*
 * Turns each key operation into a run of generate_keys or sign_update and reads the outcome from
 * the exit state and printed text. The two plan builders describe a command, the runner carries it
 * out, and the calling method decides whether a failure means no key, a keychain refusal or a tool
 * error. Listing is the exception: it asks the keychain directly, and createKey and restoreBackup
 * consult that list before they start a tool.
 */
#include "SparkleSigning/KeychainSparkleKeyStore.hpp"

#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Random.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "SparkleSigning/SparkleKeyError.hpp"

#include <algorithm>
#include <system_error>

namespace qm {
namespace {

using Kind = SparkleKeyError::Kind;

// Lowercases first, so "Access Denied" and "access denied" both count as a refusal.
bool denied(const ToolOutput& output) {
    return text::lowercased(output.combinedText()).find("denied") != std::string::npos;
}

} // namespace

KeychainSparkleKeyStore::KeychainSparkleKeyStore(ToolRunning& runner, SparkleTools tools, Keychain& keychain)
    : runner_(&runner), tools_(std::move(tools)), keychain_(&keychain) {}

CommandPlan KeychainSparkleKeyStore::generateKeysPlan(std::vector<std::string> arguments) const {
    CommandPlan plan;
    plan.executable = tools_.generateKeys.string();
    plan.arguments = std::move(arguments);
    plan.timeout = generateKeysTimeout;
    return plan;
}

CommandPlan KeychainSparkleKeyStore::signUpdatePlan(const std::filesystem::path& archive,
                                                    const std::string& account) const {
    CommandPlan plan;
    plan.executable = tools_.signUpdate.string();
    // sign returns the trimmed standard output as the signature, so "-p" has to keep the tool from
    // printing anything around it.
    plan.arguments = {"--account", account, "-p", archive.string()};
    plan.timeout = signUpdateTimeout;
    return plan;
}

std::vector<std::string> KeychainSparkleKeyStore::listAccounts() {
    try {
        auto accounts = keychain_->accounts(std::string(Constants::sparkleKeychainService));
        // The interface promises ascending order. This is byte order, so "Zed" comes before
        // "alpha".
        std::sort(accounts.begin(), accounts.end());
        return accounts;
    } catch (const std::exception&) {
        return {}; // a refusing keychain lists nothing
    }
}

std::optional<std::string> KeychainSparkleKeyStore::publicKey(const std::string& account) {
    const ToolOutput output = runner_->runCollectingOutput(generateKeysPlan({"--account", account, "-p"}));
    if (!output.succeeded()) {
        // A refusal must not read as a missing key, or a caller would take an existing key for
        // absent. Exit code 128 counts as a refusal even when the text doesn't say so.
        if (denied(output) || output.exitCode == 128)
            throw SparkleKeyError(Kind::keychainDenied, "macOS didn't allow Quillmark to read the update key.");
        return std::nullopt; // an unknown account reads as no key
    }
    // Trimming drops the final newline, so callers can compare the key as plain text.
    std::string key = text::trimmed(output.stdoutText());
    if (key.empty())
        return std::nullopt;
    return key;
}

std::string KeychainSparkleKeyStore::createKey(const std::string& account) {
    const auto accounts = listAccounts();
    if (std::find(accounts.begin(), accounts.end(), account) != accounts.end())
        throw SparkleKeyError::alreadyExists(account);
    const ToolOutput output = runner_->runCollectingOutput(generateKeysPlan({"--account", account}));
    if (!output.succeeded())
        throw SparkleKeyError(Kind::tool, "generate_keys failed: " + output.combinedText());
    // Reads the key back with a second run instead of picking it out of the tool's messages. A
    // refusal during that read leaves as keychainDenied.
    auto key = publicKey(account);
    if (!key)
        throw SparkleKeyError(Kind::tool, "The new key couldn't be read back.");
    return *key;
}

void KeychainSparkleKeyStore::exportBackup(const std::string& account, const std::filesystem::path& backup) {
    namespace fs = std::filesystem;
    // The partial file lies in the backup's own folder, so the rename stays within one file
    // system. Six random bytes give 12 hex digits, which keeps two exports to the same place
    // apart.
    const fs::path partial =
        backup.parent_path() / ("." + backup.filename().string() + "." + hex::encode(randomBytes(6)) + ".partial");
    std::error_code ignored;
    const ToolOutput output =
        runner_->runCollectingOutput(generateKeysPlan({"--account", account, "-x", partial.string()}));
    if (!output.succeeded()) {
        // The tool may have written part of the key before it failed. The error code overload
        // keeps a failed removal from hiding the tool's error.
        fs::remove(partial, ignored);
        throw SparkleKeyError(Kind::tool, "The backup couldn't be written: " + output.combinedText());
    }
    try {
        // The mode is narrowed before the rename, so the backup appears at its final place already
        // readable by its owner alone.
        fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        fs::rename(partial, backup);
    } catch (...) {
        fs::remove(partial, ignored);
        throw;
    }
}

std::string KeychainSparkleKeyStore::sign(const std::filesystem::path& archive, const std::string& account,
                                          std::stop_token stop) {
    const ToolOutput output = runner_->runCollectingOutput(signUpdatePlan(archive, account), std::move(stop));
    if (!output.succeeded()) {
        if (denied(output))
            throw SparkleKeyError(Kind::keychainDenied, "macOS didn't allow Quillmark to use the update key.");
        throw SparkleKeyError(Kind::tool, "sign_update failed: " + output.combinedText());
    }
    return text::trimmed(output.stdoutText());
}

void KeychainSparkleKeyStore::restoreBackup(const std::filesystem::path& backup, const std::string& account) {
    const auto accounts = listAccounts();
    if (std::find(accounts.begin(), accounts.end(), account) != accounts.end())
        throw SparkleKeyError::alreadyExists(account);
    const ToolOutput output =
        runner_->runCollectingOutput(generateKeysPlan({"--account", account, "-f", backup.string()}));
    if (!output.succeeded()) {
        if (denied(output))
            throw SparkleKeyError(Kind::keychainDenied, "macOS didn't allow Quillmark to add the update key.");
        throw SparkleKeyError(Kind::tool, "The backup couldn't be restored: " + output.combinedText());
    }
}

} // namespace qm
