/*
 * Keeps Ed25519 seeds as Base64 text, one file per account under a root folder, and derives the
 * public key from the seed whenever it is asked for. Stored keys are read through readKeyText,
 * which also registers them with the redactor. Creating and restoring both end in createKeyFile,
 * which writes a partial file and then links it into place, so a reader never finds a half-written
 * key. Signing hands the key file's path to an external tool.
 */
#include "SparkleSigning/FileSparkleKeyStore.hpp"

#include "Diagnostics/Redactor.hpp"
#include "Platform/Crypto/Base64.hpp"
#include "Platform/Crypto/CryptoError.hpp"
#include "Platform/Crypto/Ed25519.hpp"
#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Random.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/Counted.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"
#include "SparkleSigning/SparkleKeyError.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace qm {
namespace {

namespace fs = std::filesystem;
using Kind = SparkleKeyError::Kind;

// The error number is an argument because building the message could itself change errno.
[[noreturn]] void fileFailure(const std::string& what, const fs::path& path, int error) {
    throw FileError(text::sentence("Couldn't {} {}: ", what, path.string()) + std::strerror(error));
}

/// A new file with mode 0600 from its first byte, written and flushed; throws FileError.
void writeNewSecretFile(const fs::path& file, const std::string& text) {
    // O_EXCL makes the open fail when the name is taken, even by a symbolic link, so no existing
    // file is written to.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        fileFailure("create", file, errno);
    std::size_t written = 0;
    while (written < text.size()) {
        // One write may take only part of the text; the loop goes on from the bytes already
        // written.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Kept before the clean-up, as close and unlink may overwrite errno.
            const int error = errno;
            ::close(fd);
            ::unlink(file.c_str());
            fileFailure("write", file, error);
        }
        written += static_cast<std::size_t>(n);
    }
    // Flushed before the caller gives the file its final name, so that name never stands for
    // contents that failed to reach the disk.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int error = errno;
        ::unlink(file.c_str());
        fileFailure("write", file, error);
    }
}

// A lossy decode alters malformed bytes, so the text comes back equal only when it was valid.
bool isUtf8(const std::string& s) {
    return decodeUtf8Lossy(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()) == s;
}

std::string publicKeyText(const ed25519::Seed& seed) {
    const auto key = ed25519::publicKeyFromSeed(seed);
    return base64::encode(Bytes(key.begin(), key.end()));
}

} // namespace

FileSparkleKeyStore::FileSparkleKeyStore(fs::path root, ToolRunning& runner, SparkleTools tools)
    : root_(std::move(root)), runner_(&runner), tools_(std::move(tools)) {
    try {
        files::createPrivateFolder(root_);
    } catch (const std::exception&) {
        // A missing folder shows later as an empty listing and failing writes.
    }
}

// Accounts whose names sanitize to the same text share one file.
fs::path FileSparkleKeyStore::keyFile(const std::string& account) const {
    return root_ / (ReleaseNaming::sanitize(account) + ".key");
}

std::optional<std::string> FileSparkleKeyStore::readKeyText(const std::string& account) const {
    std::string text;
    try {
        text = files::read(keyFile(account)); // a folder in the key's place is no key, not an empty one
    } catch (const FileError&) {
        // A missing file and an unreadable one look the same to callers: no key. An empty file
        // does give a text, an empty one.
        return std::nullopt;
    }
    if (!isUtf8(text))
        return std::nullopt;
    std::string trimmed = text::trimmed(text);
    Redactor::registerSecret(trimmed);
    return trimmed;
}

void FileSparkleKeyStore::createKeyFile(const std::string& account, const std::string& text) const {
    if (ReleaseNaming::sanitize(account).empty())
        throw SparkleKeyError(Kind::tool, "An update key needs a name with letters or digits in it.");
    const fs::path target = keyFile(account);
    // In the same folder, since link and rename can't cross file systems. The name ends in 12
    // random hex digits instead of ".key", so listAccounts passes over a partial file.
    const fs::path partial = root_ / ("." + target.filename().string() + "." + hex::encode(randomBytes(6)));
    writeNewSecretFile(partial, text);
    // link() puts the whole file in place only when the name is free, so a key is never replaced.
    if (::link(partial.c_str(), target.c_str()) == 0) {
        ::unlink(partial.c_str());
        return;
    }
    // Kept now, because readKeyText and the calls after it may change errno.
    const int error = errno;
    if (error == EEXIST && !readKeyText(account)) {
        // An unreadable key file is no key: it may be replaced.
        std::error_code ec;
        fs::rename(partial, target, ec);
        if (!ec)
            return;
    }
    ::unlink(partial.c_str());
    if (error == EEXIST)
        throw SparkleKeyError::alreadyExists(account);
    fileFailure("write", target, error);
}

std::vector<std::string> FileSparkleKeyStore::listAccounts() {
    std::vector<std::string> accounts;
    std::error_code ec;
    // An error ends the loop without throwing: a missing root gives an empty list, a failure
    // midway the names found so far.
    for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.extension() == ".key")
            accounts.push_back(path.stem().string());
    }
    // Directory order is unspecified, so sorting keeps the listing stable.
    std::sort(accounts.begin(), accounts.end());
    return accounts;
}

std::optional<std::string> FileSparkleKeyStore::publicKey(const std::string& account) {
    const auto text = readKeyText(account);
    if (!text)
        return std::nullopt;
    const auto bytes = base64::decode(*text);
    if (!bytes)
        return std::nullopt;
    // Base64 of the wrong length is reported, while a missing file or undecodable text counts as
    // no key: 64 decoded bytes throw, for instance.
    if (bytes->size() != 32)
        throw CryptoError("The update key " + account + " isn't an Ed25519 key: it has " +
                          text::counted(static_cast<std::int64_t>(bytes->size()), "byte", "bytes") + " instead of 32.");
    ed25519::Seed seed{};
    std::copy(bytes->begin(), bytes->end(), seed.begin());
    return publicKeyText(seed);
}

std::string FileSparkleKeyStore::createKey(const std::string& account) {
    // An early answer only; if another caller creates the key after this test, the link in
    // createKeyFile still refuses to replace it.
    if (readKeyText(account))
        throw SparkleKeyError::alreadyExists(account);
    const auto pair = ed25519::generate();
    const std::string text = base64::encode(Bytes(pair.seed.begin(), pair.seed.end()));
    Redactor::registerSecret(text);
    createKeyFile(account, text);
    return publicKeyText(pair.seed);
}

void FileSparkleKeyStore::exportBackup(const std::string& account, const fs::path& backup) {
    const auto text = readKeyText(account);
    if (!text)
        throw SparkleKeyError::notFound(account);
    files::writeSecretAtomically(backup, *text);
}

void FileSparkleKeyStore::restoreBackup(const fs::path& backup, const std::string& account) {
    if (readKeyText(account))
        throw SparkleKeyError::alreadyExists(account);
    // Trimmed because the strict decoder would refuse a backup that ends with a line break.
    const std::string text = text::trimmed(files::read(backup));
    const auto bytes = base64::decode(text);
    if (!bytes || bytes->size() != 32)
        throw SparkleKeyError(Kind::tool, "The backup couldn't be restored.");
    Redactor::registerSecret(text);
    createKeyFile(account, text);
}

std::string FileSparkleKeyStore::sign(const fs::path& archive, const std::string& account, std::stop_token stop) {
    // Reading the key also registers it with the redactor before the tool runs and its output is
    // quoted in an error.
    if (!readKeyText(account))
        throw SparkleKeyError::notFound(account);
    CommandPlan plan;
    plan.executable = tools_.signUpdate.string();
    // The arguments carry the key file's path, not the key, which would otherwise show in the
    // process list.
    plan.arguments = {"-f", keyFile(account).string(), "-p", archive.string()};
    plan.timeout = signUpdateTimeout;
    const ToolOutput output = runner_->runCollectingOutput(plan, std::move(stop));
    if (!output.succeeded())
        throw SparkleKeyError(Kind::tool, "sign_update failed: " + output.combinedText());
    return text::trimmed(output.stdoutText());
}

} // namespace qm
