// Reading an App Store Connect key file: only a regular file, never more than a key holds, and only a PEM private
// key counts; each way a file can fail has its own sentence.
#include "ReleasePipeline/NotaryKeyFile.hpp"
#include "Platform/Files/Files.hpp"
#include "ReleasePipeline/NotaryKeySetup.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using Failure = NotaryKeySetup::Failure;

/// A fresh P-256 key in the PKCS#8 PEM form App Store Connect hands out.
std::string realKeyText() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(out, &data);
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(out);
    EVP_PKEY_free(key);
    return text;
}

const std::string fakeKey = "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQg\n"
                            "-----END PRIVATE KEY-----\n";

TEST(NotaryKeyFileTest, OnlyAPemPrivateKeyIsAKey) {
    const std::string real = realKeyText();
    ASSERT_TRUE(real.starts_with("-----BEGIN PRIVATE KEY-----")) << real;
    const std::vector<std::pair<std::string, bool>> cases{
        {real, true},
        {fakeKey, true},
        {"Downloaded from App Store Connect\n" + real, true},
        {"", false},
        {"These are my notes, not a key.\n", false},
        {"-----BEGIN PRIVATE KEY-----\n", false},
        {"-----BEGIN PRIVATE KEY-----\n-----END PRIVATE KEY-----\n", false},
        {"-----BEGIN PRIVATE KEY-----\nnot base64 at all!\n-----END PRIVATE KEY-----\n", false},
        {"-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n", false},
        {"-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n-----END ENCRYPTED PRIVATE KEY-----\n", false},
        {"-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", false},
        {std::string("caf\xe9\n") + fakeKey, false}, // not UTF-8
        {std::string("-----BEGIN PRIVATE KEY\0\0-----\nMIGTdwIBAQQg\n-----END PRIVATE KEY-----\n", 69), false},
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(NotaryKeyFile::holdsPrivateKey(text), key) << ::testing::PrintToString(text);
}

TEST(NotaryKeyFileTest, ReadsOnlyARegularFileOfAKeysSize) {
    TemporaryFolder folder;
    const auto write = [&](const std::string& name, const std::string& text) {
        files::writeAtomically(folder.path() / name, text);
        return folder.path() / name;
    };
    const std::string real = realKeyText();
    EXPECT_EQ(NotaryKeyFile::read(write("AuthKey_AB12CD34EF.p8", real)), real);
    EXPECT_EQ(NotaryKeyFile::read(write("key as text.txt", real)), real) << "the name doesn't make a key";
    fs::create_symlink(folder.path() / "AuthKey_AB12CD34EF.p8", folder.path() / "linked.p8");
    EXPECT_EQ(NotaryKeyFile::read(folder.path() / "linked.p8"), real);

    // A pipe and a device named like a key are never read: nothing would ever end them.
    ASSERT_EQ(::mkfifo((folder.path() / "AuthKey_PIPE123456.p8").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder.path() / "zero.p8");
    fs::create_directory(folder.path() / "folder.p8");
    struct Case {
        fs::path file;
        Failure::Kind kind;
    };
    const std::vector<Case> cases{
        {write("AuthKey_BADBADBAD1.p8", "These are my notes, not a key.\n"), Failure::Kind::notAPrivateKey},
        {write("AuthKey_UPPERCASE1.P8", "notes"), Failure::Kind::notAPrivateKey},
        {write("notes.txt", "These are my notes, not a key.\n"), Failure::Kind::notAKey},
        {folder.path() / "AuthKey_PIPE123456.p8", Failure::Kind::notAPrivateKey},
        {folder.path() / "zero.p8", Failure::Kind::notAPrivateKey},
        {folder.path() / "folder.p8", Failure::Kind::notAPrivateKey},
        {write("big.p8", real + std::string(NotaryKeyFile::sizeLimit, '\n')), Failure::Kind::tooLarge},
        {write("big.txt", std::string(NotaryKeyFile::sizeLimit + 1, 'x')), Failure::Kind::tooLarge},
        {folder.path() / "missing.p8", Failure::Kind::unreadable},
    };
    for (const auto& c : cases) {
        try {
            NotaryKeyFile::read(c.file);
            ADD_FAILURE() << c.file.filename() << " was read as a key";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), c.kind) << c.file.filename();
        }
    }
    // At the limit a key is still read.
    const std::string padded = real + std::string(NotaryKeyFile::sizeLimit - real.size(), '\n');
    EXPECT_EQ(NotaryKeyFile::read(write("padded.p8", padded)), padded);
}

TEST(NotaryKeyFileTest, EachFailureSaysWhatIsWrong) {
    const std::vector<std::pair<Failure, std::string>> cases{
        {Failure::notAKey(), "That file isn't an App Store Connect API key. It should end in .p8."},
        {Failure::notAPrivateKey(),
         "That .p8 file doesn't hold a private key. The key you downloaded from App Store Connect is a short text "
         "that begins with \u201c-----BEGIN PRIVATE KEY-----\u201d."},
        {Failure::tooLarge(),
         "That file is too large to be an App Store Connect API key. The key you downloaded from App Store Connect "
         "is a short text that begins with \u201c-----BEGIN PRIVATE KEY-----\u201d."},
        {Failure::unreadable("Permission denied"),
         "Quillmark couldn't read that key file (Permission denied). Choose it again."},
    };
    for (const auto& [failure, sentence] : cases)
        EXPECT_EQ(failure.what(), sentence);
}

} // namespace
} // namespace qm
