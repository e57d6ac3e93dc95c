#include "ReleasePipeline/NotaryKeySetup.hpp"

#include "Diagnostics/Redactor.hpp"
#include "Notarization/NotaryError.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/Regex.hpp"
#include "Platform/Text/Text.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "ReleasePipeline/NotaryKeyFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm {

namespace fs = std::filesystem;

NotaryKeySetup::Failure NotaryKeySetup::Failure::rejected(const std::string& text) {
    return {Kind::rejected, "Apple didn't accept the key: " + text};
}
NotaryKeySetup::Failure NotaryKeySetup::Failure::notAKey() {
    return {Kind::notAKey, "That file isn't an App Store Connect API key. It should end in .p8."};
}
NotaryKeySetup::Failure NotaryKeySetup::Failure::notAPrivateKey() {
    return {Kind::notAPrivateKey, "That .p8 file doesn't hold a private key. The key you downloaded from App Store "
                                  "Connect is a short text that begins with \u201c-----BEGIN PRIVATE KEY-----\u201d."};
}
NotaryKeySetup::Failure NotaryKeySetup::Failure::tooLarge() {
    return {Kind::tooLarge, "That file is too large to be an App Store Connect API key. The key you downloaded "
                            "from App Store Connect is a short text that begins with \u201c-----BEGIN PRIVATE "
                            "KEY-----\u201d."};
}
NotaryKeySetup::Failure NotaryKeySetup::Failure::unreadable(const std::string& reason) {
    return {Kind::unreadable, "Quillmark couldn't read that key file (" + reason + "). Choose it again."};
}
NotaryKeySetup::Failure NotaryKeySetup::Failure::badKeyID() {
    return {Kind::badKeyID, "The Key ID is the 10 letters and numbers next to the key in App Store Connect."};
}
NotaryKeySetup::Failure NotaryKeySetup::Failure::badIssuer() {
    return {Kind::badIssuer,
            "The Issuer ID looks like 69a6de7e-\u2026, at the top of the Keys page in App Store Connect."};
}

namespace {

std::string asciiUpper(std::string text) {
    for (auto& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string asciiLower(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

/// Removes the private folder and the copy in it; used on every path once the folder exists.
struct PrivateFolder {
    fs::path path;
    ~PrivateFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

std::string NotaryKeySetup::addKey(const fs::path& keyFile, const std::string& keyID, const std::string& issuerID,
                                   std::stop_token stop) const {
    const std::string key = asciiUpper(text::trimmed(keyID));
    const std::string issuer = asciiLower(text::trimmed(issuerID));

    const std::string contents = NotaryKeyFile::read(keyFile);
    if (!Regex("^[A-Z0-9]{8,12}$").search(key))
        throw Failure::badKeyID();
    if (issuer.size() != 36 || !Uuid::parse(issuer))
        throw Failure::badIssuer();
    Redactor::registerSecret(contents);

    // The copy lives in a folder made for this attempt alone: created exclusively with 0700 (mkdir never follows
    // a link that is already there), and the copy itself is 0600 from its first byte.
    const fs::path folder = cachesFolder_ / ("qm-notary-" + Uuid::random().text());
    std::error_code ec;
    fs::create_directories(cachesFolder_, ec);
    if (::mkdir(folder.c_str(), 0700) != 0)
        throw Failure::rejected("Quillmark couldn't prepare the key: " + systemError("mkdir"));
    PrivateFolder cleanup{folder};
    const fs::path copy = folder / ("AuthKey_" + key + ".p8");
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && files::writeAll(fd, contents);
    if (fd >= 0)
        ::close(fd);
    if (!written)
        throw Failure::rejected("Quillmark couldn't prepare the key: " + systemError("write"));

    const std::string profile = "Quillmark-" + key;
    try {
        notary_->storeCredentials(profile, copy, key, issuer, stop);
        notary_->checkCredentials(profile, stop);
    } catch (const NotaryError& error) {
        throw Failure::rejected(error.what());
    } catch (const std::exception& error) {
        throw Failure::rejected(error.what());
    }
    return profile;
}

} // namespace qm
