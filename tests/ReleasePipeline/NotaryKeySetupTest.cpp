// Adding an App Store Connect key: the input checks, the private copy and what Apple's tool is given.
#include "ReleasePipeline/NotaryKeySetup.hpp"
#include "Diagnostics/Redactor.hpp"
#include "Notarization/NotaryError.hpp"
#include "Platform/Files/Files.hpp"
#include "ReleasePipeline/PipelineFakes.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using Failure = NotaryKeySetup::Failure;

constexpr const char* keyText =
    "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQgNotARealKey=\n"
    "-----END PRIVATE KEY-----\n";
constexpr const char* issuer = "69a6de7e-1111-47e3-e053-5b8c7c11a4d1";

class NotaryKeySetupTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    fs::path caches = folder.path() / "caches";
    std::shared_ptr<fakes::FakeNotary> notary = std::make_shared<fakes::FakeNotary>();
    NotaryKeySetup setup{notary, caches};

    fs::path keyFile(const std::string& name, const std::string& text) {
        const fs::path file = folder.path() / name;
        files::writeAtomically(file, text);
        return file;
    }

    Failure::Kind failureOf(const fs::path& file, const std::string& keyID, const std::string& issuerID) {
        try {
            setup.addKey(file, keyID, issuerID);
        } catch (const Failure& failure) {
            return failure.kind();
        }
        ADD_FAILURE() << "no failure";
        return Failure::Kind::rejected;
    }

    std::vector<fs::path> leftovers() const {
        std::vector<fs::path> found;
        std::error_code ec;
        for (fs::directory_iterator it(caches, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().starts_with("qm-notary-"))
                found.push_back(it->path());
        return found;
    }
};

TEST_F(NotaryKeySetupTest, StoresAndChecksTheKeyFromAPrivateCopy) {
    mode_t folderMode = 0;
    mode_t copyMode = 0;
    std::string copied;
    notary->onStore = [&](const fs::path& copy) {
        struct stat info {};
        ::stat(copy.parent_path().c_str(), &info);
        folderMode = info.st_mode & 0777;
        ::stat(copy.c_str(), &info);
        copyMode = info.st_mode & 0777;
        copied = files::read(copy);
        EXPECT_EQ(copy.filename(), "AuthKey_AB12CD34EF.p8");
        EXPECT_EQ(copy.parent_path().parent_path(), caches);
    };
    const fs::path file = keyFile("Downloaded key.txt", std::string("Some notes first\n") + keyText);
    const std::string profile = setup.addKey(file, " ab12cd34ef\n", "69A6DE7E-1111-47E3-E053-5B8C7C11A4D1 ");
    EXPECT_EQ(profile, "Quillmark-AB12CD34EF");
    EXPECT_EQ(notary->calls(), (std::vector<std::string>{
                                   "store Quillmark-AB12CD34EF AB12CD34EF " + std::string(issuer),
                                   "check Quillmark-AB12CD34EF",
                               }));
    EXPECT_EQ(folderMode, 0700u);
    EXPECT_EQ(copyMode, 0600u);
    EXPECT_EQ(copied, files::read(file));
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(Redactor::redact(copied).find("NotARealKey"), std::string::npos);
}

TEST_F(NotaryKeySetupTest, RefusesWhatIsNoKeyBeforeTouchingTheKeychain) {
    const fs::path good = keyFile("AuthKey.p8", keyText);
    struct Case {
        fs::path file;
        std::string keyID;
        std::string issuerID;
        Failure::Kind expected;
    };
    const std::vector<Case> cases{
        {folder.path() / "missing.p8", "AB12CD34EF", issuer, Failure::Kind::unreadable},
        {keyFile("rsa.p8", "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n"), "AB12CD34EF",
         issuer, Failure::Kind::notAPrivateKey},
        {keyFile("encrypted.p8", "-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n"), "AB12CD34EF", issuer,
         Failure::Kind::notAPrivateKey},
        {keyFile("binary.p8", std::string("-----BEGIN PRIVATE KEY-----\n\xff\xfe", 30)), "AB12CD34EF", issuer,
         Failure::Kind::notAPrivateKey},
        {keyFile("AuthKey_BADBADBAD1.p8", "These are my notes, not a key.\n"), "BADBADBAD1", issuer,
         Failure::Kind::notAPrivateKey},
        {keyFile("notes.txt", "These are my notes, not a key.\n"), "AB12CD34EF", issuer, Failure::Kind::notAKey},
        {keyFile("bad.p8", "nothing"), "bad", issuer, Failure::Kind::notAPrivateKey}, // the file is checked first
        {good, "AB12CD3", issuer, Failure::Kind::badKeyID},
        {good, "AB12CD34EF123", issuer, Failure::Kind::badKeyID},
        {good, "AB12-CD34EF", issuer, Failure::Kind::badKeyID},
        {good, "AB12CD34EF", "69a6de7e-1111-47e3-e053", Failure::Kind::badIssuer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string() + " " + c.keyID + " " + c.issuerID);
        EXPECT_EQ(failureOf(c.file, c.keyID, c.issuerID), c.expected);
    }
    EXPECT_TRUE(notary->calls().empty());
    EXPECT_EQ(setup.addKey(good, "AB12CD34", issuer), "Quillmark-AB12CD34");
    EXPECT_EQ(setup.addKey(good, "AB12CD34EF12", issuer), "Quillmark-AB12CD34EF12");
    try {
        setup.addKey(good, "AB12CD3", issuer);
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "The Key ID is the 10 letters and numbers next to the key in App Store Connect.");
    }
}

TEST_F(NotaryKeySetupTest, ARefusalByAppleLeavesNoCopyBehind) {
    const fs::path good = keyFile("AuthKey.p8", keyText);
    notary->failure = std::make_exception_ptr(NotaryError(NotaryError::Kind::credentials, "Error: HTTP 401"));
    try {
        setup.addKey(good, "AB12CD34EF", issuer);
        FAIL();
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.kind(), Failure::Kind::rejected);
        EXPECT_STREQ(failure.what(), "Apple didn't accept the key: Error: HTTP 401");
    }
    EXPECT_EQ(notary->calls().size(), 1u) << "no check after a failed store";
    EXPECT_TRUE(leftovers().empty());

    // A caches folder that can't hold a folder.
    files::writeAtomically(folder.path() / "file", "x");
    NotaryKeySetup blocked(notary, folder.path() / "file");
    try {
        blocked.addKey(good, "AB12CD34EF", issuer);
        FAIL();
    } catch (const Failure& failure) {
        EXPECT_TRUE(std::string(failure.what())
                        .starts_with("Apple didn't accept the key: Quillmark couldn't prepare "
                                     "the key: "));
    }
}

} // namespace
} // namespace qm
