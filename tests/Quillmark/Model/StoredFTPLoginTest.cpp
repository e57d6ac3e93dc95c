#include "Quillmark/Model/StoredFTPLogin.hpp"

#include "Diagnostics/Redactor.hpp"
#include "Hosting/FTPError.hpp"
#include "Platform/Keychain/InMemoryKeychain.hpp"
#include "Quillmark/Model/KeychainSecretStore.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

class StoredFTPLoginTest : public ::testing::Test {
protected:
    StoredFTPLoginTest() {
        settings.server = "ftp.example.com";
        settings.port = 2121;
        settings.user = "deploy";
    }

    InMemoryKeychain keychain;
    KeychainSecretStore passwords = KeychainSecretStore::ftpPasswords(keychain);
    FTPUploadSettings settings;
};

TEST_F(StoredFTPLoginTest, UsesThePasswordSavedForTheLoginKey) {
    keychain.save("dev.quillmark.ftp-password", "deploy@ftp.example.com:2121", "label", "stored-ftp-password-7");
    StoredFTPLogin login(settings, passwords);
    EXPECT_EQ(login.loadLogin(), (FTPLogin{"deploy", "stored-ftp-password-7"}));
    EXPECT_EQ(Redactor::redact("stored-ftp-password-7"), Redactor::placeholder);

    // The plain-FTP login of the same user and server is another login with no password saved.
    settings.security = FTPUploadSettings::Security::none;
    StoredFTPLogin plain(settings, passwords);
    try {
        plain.loadLogin();
        FAIL() << "no password is saved for the plain login";
    } catch (const FTPError& error) {
        EXPECT_EQ(error.kind(), FTPError::Kind::passwordMissing);
        EXPECT_STREQ(error.what(), "The password for deploy@ftp.example.com:2121 (plain FTP) isn't in your Keychain. "
                                   "Enter it again in App Settings.");
    }
}

TEST_F(StoredFTPLoginTest, AKeychainThatCantBeReadMeansNoPassword) {
    keychain.save("dev.quillmark.ftp-password", "deploy@ftp.example.com:2121", "label", "stored-ftp-password-7");
    keychain.setFailure("The keychain is locked.");
    StoredFTPLogin login(settings, passwords);
    EXPECT_THROW(login.loadLogin(), FTPError);
}

} // namespace
} // namespace qm
