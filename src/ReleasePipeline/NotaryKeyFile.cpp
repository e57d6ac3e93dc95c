#include "ReleasePipeline/NotaryKeyFile.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleasePipeline/NotaryKeySetup.hpp"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <climits>
#include <cstring>

namespace qm::NotaryKeyFile {

namespace fs = std::filesystem;

bool holdsPrivateKey(std::string_view text) {
    // OpenSSL reads a line as a C string: a NUL would end "PRIVATE KEY" early and pass whatever follows.
    if (text.size() > INT_MAX || !text::isValidUtf8(text) || text.find('\0') != std::string_view::npos)
        return false;
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    if (bio == nullptr)
        return false;
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    const bool read = PEM_read_bio(bio, &name, &header, &data, &length) == 1;
    // An encrypted key has its own name ("ENCRYPTED PRIVATE KEY") or headers saying how it was encrypted.
    const bool key = read && std::strcmp(name, "PRIVATE KEY") == 0 && header[0] == '\0' && length > 0;
    OPENSSL_free(name);
    OPENSSL_free(header);
    // The body is the private key itself: wiped before it is freed.
    OPENSSL_clear_free(data, read && length > 0 ? static_cast<std::size_t>(length) : 0);
    BIO_free(bio);
    // A text that isn't a key leaves its reasons in OpenSSL's queue for this thread: they are no one's business.
    ERR_clear_error();
    return key;
}

bool isNamedAsKey(const fs::path& file) {
    std::string extension = file.extension().string();
    for (auto& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension == ".p8";
}

std::string read(const fs::path& file) {
    const auto noKey = [&] {
        return isNamedAsKey(file) ? NotaryKeySetup::Failure::notAPrivateKey() : NotaryKeySetup::Failure::notAKey();
    };
    files::BoundedRead found = files::readRegularFile(file, sizeLimit);
    switch (found.outcome) {
    case files::BoundedRead::Outcome::unreadable:
        throw NotaryKeySetup::Failure::unreadable(std::strerror(found.error));
    case files::BoundedRead::Outcome::notARegularFile:
        throw noKey();
    case files::BoundedRead::Outcome::tooLarge:
        throw NotaryKeySetup::Failure::tooLarge();
    case files::BoundedRead::Outcome::read:
        break;
    }
    if (!holdsPrivateKey(found.contents))
        throw noKey();
    return std::move(found.contents);
}

} // namespace qm::NotaryKeyFile
