/*
 * Reads certificate files from a folder and turns them into signing identities. The listing
 * filters entries by type and size, sorts the paths and hands each file's bytes to
 * readCertificate, which tries PEM, PKCS#12 and DER in turn and takes name, fingerprint, team and
 * expiry from the first format that fits. A format that doesn't fit shows up as a null pointer,
 * which moves the reader on to the next one. OpenSSL objects sit in owning pointers, so the early
 * returns release them.
 */
#include "BuildEngine/KeychainSigningIdentities.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Text/Regex.hpp"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>

namespace qm {

namespace {

// The free function is a template argument, so the deleter is an empty type and the pointers carry
// no extra function pointer.
template <class T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;

void freeCertificates(STACK_OF(X509) * stack) {
    // Frees the certificates along with the stack; sk_X509_free would release only the stack
    // itself.
    sk_X509_pop_free(stack, X509_free);
}
using CertificateStackPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), freeCertificates>>;

BioPtr memoryBio(std::string_view bytes) {
    // The BIO reads the caller's bytes in place without copying them, so they must outlive it.
    return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

X509Ptr pemCertificate(std::string_view bytes) {
    BioPtr bio = memoryBio(bytes);
    if (!bio)
        return nullptr;
    return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

X509Ptr derCertificate(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // d2i_X509 moves the cursor past what it parsed, while data keeps the start, so the two
    // together tell how many bytes were used.
    const unsigned char* cursor = data;
    X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(bytes.size())));
    // Trailing bytes mean the file is something else that happens to start like a certificate.
    if (certificate && cursor != data + bytes.size())
        return nullptr;
    return certificate;
}

/// PKCS#12 files from Keychain Access protect their certificates with RC2-40, which OpenSSL 3 keeps in its
/// legacy provider. Loading a provider by hand stops OpenSSL from loading the default one by itself, so both
/// are loaded, once for the process.
void loadLegacyProvider() {
    static std::once_flag once;
    std::call_once(once, [] {
        OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER_load(nullptr, "legacy");
    });
}

X509Ptr pkcs12Certificate(std::string_view bytes) {
    loadLegacyProvider();
    BioPtr bio = memoryBio(bytes);
    if (!bio)
        return nullptr;
    Pkcs12Ptr p12(d2i_PKCS12_bio(bio.get(), nullptr));
    if (!p12)
        return nullptr;
    // "Without a password" is written either as the empty password or as none at all.
    for (const char* password : {"", static_cast<const char*>(nullptr)}) {
        EVP_PKEY* key = nullptr;
        X509* certificate = nullptr;
        // PKCS12_parse appends to a chain that is already set, so this has to be null at each
        // attempt.
        STACK_OF(X509)* chain = nullptr;
        if (PKCS12_parse(p12.get(), password, &key, &certificate, &chain) == 1) {
            // The key and the chain are taken over only to be freed. What is returned is the
            // certificate that belongs to the private key.
            KeyPtr keyOwner(key);
            CertificateStackPtr chainOwner(chain);
            return X509Ptr(certificate);
        }
    }
    return nullptr;
}

std::string commonName(X509* certificate) {
    X509_NAME* subject = X509_get_subject_name(certificate);
    if (subject == nullptr)
        return {};
    // Starting at -1 makes the search include entry 0, so the first common name is taken.
    int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0)
        return {};
    ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* utf8 = nullptr;
    // Converts whichever ASN.1 string type the name uses into a newly allocated UTF-8 buffer. This
    // function owns that buffer and frees it once the text is copied.
    int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0 || utf8 == nullptr)
        return {};
    std::string name(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return name;
}

// Hashes the certificate's DER form into 20 bytes, written as 40 uppercase hex digits, high half
// first: the byte 0xA7 becomes "A7".
std::optional<std::string> sha1Hex(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha1(), digest, &length) != 1)
        return std::nullopt;
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0F];
    }
    return hex;
}

std::optional<Timestamp> notAfter(X509* certificate) {
    const ASN1_TIME* time = X509_get0_notAfter(certificate);
    if (time == nullptr)
        return std::nullopt;
    std::tm tm{};
    if (ASN1_TIME_to_tm(time, &tm) != 1)
        return std::nullopt;
    // The broken-down time is in UTC, so timegm is needed; mktime would shift the expiry by the
    // machine's time zone.
    const std::time_t seconds = ::timegm(&tm);
    return Timestamp(std::chrono::seconds(seconds));
}

} // namespace

// The pattern is tied to the end of the name, so "Example (Beta) (AB12CD34EF)" gives "AB12CD34EF",
// and a name that closes with any other kind of parenthesis gives empty text.
std::string KeychainSigningIdentities::teamID(const std::string& name) {
    static const Regex pattern(R"(\(([A-Z0-9]{10})\)$)");
    auto match = pattern.search(name);
    if (!match || !match->groups.at(1))
        return {};
    return *match->groups[1];
}

std::optional<SigningIdentity> KeychainSigningIdentities::readCertificate(std::string_view bytes) {
    // Every format that doesn't fit leaves errors on this thread's OpenSSL queue, where the next OpenSSL user
    // on the thread would take them for its own.
    struct ClearErrors {
        ~ClearErrors() { ERR_clear_error(); }
    } clearErrors;
    X509Ptr certificate = pemCertificate(bytes);
    if (!certificate)
        certificate = pkcs12Certificate(bytes);
    if (!certificate)
        certificate = derCertificate(bytes);
    if (!certificate)
        return std::nullopt;
    // The fingerprint is the one field an identity can't do without. A missing common name gives
    // an empty name and team, and an unreadable date leaves expires unset.
    auto sha1 = sha1Hex(certificate.get());
    if (!sha1)
        return std::nullopt;
    SigningIdentity identity;
    identity.name = commonName(certificate.get());
    identity.sha1 = *sha1;
    identity.teamID = teamID(identity.name);
    identity.expires = notAfter(certificate.get());
    return identity;
}

std::vector<SigningIdentity> KeychainSigningIdentities::listIdentities() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // The error code is tested after each step as well as after opening, so a walk that breaks off
    // halfway gives an empty list below, not a partial one.
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code keeps one entry that can't be examined from ending the whole walk.
        std::error_code statError;
        if (it->is_regular_file(statError) && it->file_size(statError) <= maximumFileSize && !statError)
            files.push_back(it->path());
    }
    if (ec)
        return {};
    // The folder's own order differs between file systems; names give a stable one.
    std::sort(files.begin(), files.end());

    std::vector<SigningIdentity> identities;
    for (const auto& file : files) {
        auto bytes = files::readIfPresent(file);
        auto identity = bytes ? readCertificate(*bytes) : std::nullopt;
        if (!identity) {
            log_.notice("Skipped " + file.filename().string() +
                        " in the identities folder: it holds no certificate that can be read.");
            continue;
        }
        // A readable certificate of another kind is normal here, so it is dropped without a log
        // entry.
        if (!identity->name.starts_with("Developer ID Application:"))
            continue;
        identities.push_back(std::move(*identity));
    }
    // Equal dates, and several missing ones, keep the file order from the sort above. Expiries of
    // 2027, none and 2030 come out as 2030, 2027, none.
    std::stable_sort(identities.begin(), identities.end(), [](const SigningIdentity& a, const SigningIdentity& b) {
        // A missing date counts as the earliest possible one.
        if (!a.expires || !b.expires)
            return a.expires.has_value() && !b.expires.has_value();
        return *a.expires > *b.expires;
    });
    return identities;
}

} // namespace qm
