/*
 * Pins down the wording of FTPError's messages and what its equality compares. Each check builds
 * an error through one of the static factories and reads it back through what(), or compares two
 * errors directly, so no server or file is involved. The sentences are matched in full almost
 * throughout, which means a change of wording in FTPError has to be made here as well.
 */
#include "Hosting/FTPError.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Payloads are the server name, path, curl code or curl message handed to the factory. failed(63,
// ...) and failed(-1, ...) show that the code is printed as given, negative values included.
TEST(FTPErrorTest, SentencesCarryTheirPayloads) {
    const std::vector<std::pair<FTPError, std::string>> cases{
        {FTPError::passwordMissing("me@ftp.example.com"),
         "The password for me@ftp.example.com isn't in your Keychain. Enter it again in App Settings."},
        {FTPError::loginRefused("ftp.example.com"),
         "ftp.example.com refused the user name and password. Check them in App Settings; your host's control panel "
         "lists its FTP accounts."},
        {FTPError::tlsFailed("ftp.example.com", "SSL certificate problem: self-signed certificate"),
         "Quillmark couldn't make a secure connection to ftp.example.com: SSL certificate problem: self-signed "
         "certificate. Your host lists the server name its certificate is for; use that one."},
        {FTPError::certificateUntrusted("ftp.example.com", "SSL certificate problem: unable to get local issuer "
                                                           "certificate"),
         "Quillmark couldn't make a secure connection to ftp.example.com: SSL certificate problem: unable to get "
         "local issuer certificate. Its certificate isn't signed by an authority this Mac trusts. If your host uses "
         "an authority of its own, add that authority to the system's trusted certificates; Quillmark never skips "
         "this check."},
        {FTPError::network(FTPError::uploadStopped), "Quillmark couldn't reach the server: The upload was stopped."},
        {FTPError::failed(63, "Maximum file size exceeded"),
         "The upload stopped (curl error 63): Maximum file size exceeded"},
        {FTPError::failed(-1, "x"), "The upload stopped (curl error -1): x"},
        {FTPError::curlMissing(), "Quillmark uploads by FTP with macOS's curl, and /usr/bin/curl isn't there."},
        {FTPError::unreadable("App.zip in the release folder"), "App.zip in the release folder couldn't be read."},
        {FTPError::replaceInterrupted("up/appcast.xml", "up/.appcast.xml.quillmark-old"),
         "The server stopped partway through replacing up/appcast.xml, and Quillmark couldn't put the old copy back. "
         "It's at up/.appcast.xml.quillmark-old on the server: rename it back, then try again."},
    };
    // The expected side is a std::string, so the texts are compared by content. The kind's name is
    // printed on a mismatch to show which row failed.
    for (const auto& [error, sentence] : cases)
        EXPECT_EQ(error.what(), sentence) << name(error.kind());
}

// An empty path stands for the folder the login starts in, so the message must name that folder
// instead of leaving a gap in the sentence.
TEST(FTPErrorTest, AnEmptyFolderOrPathIsTheLoginsOwnFolder) {
    // The std::string wrapper matters here: a C string compared with a literal by EXPECT_EQ would
    // be compared by address, not by text.
    EXPECT_EQ(std::string(FTPError::folderUnavailable("").what()),
              "The server wouldn't open the login's own folder. Check the folder in App Settings: it's a folder on the "
              "server, such as public_html/updates, not a web address.");
    EXPECT_EQ(std::string(FTPError::writeRefused("").what()),
              "The server wouldn't let this login write the login's own folder. Check that it can upload to that "
              "folder and that the account has space left.");
    EXPECT_EQ(std::string(FTPError::renameRefused("").what()),
              "The server took the upload but wouldn't put it in place as the login's own folder. Nothing was "
              "replaced.");
    EXPECT_EQ(std::string(FTPError::fileDiffers("").what()),
              "the login's own folder is already on the server with different contents. Quillmark never replaces a "
              "release's archive.");
    // Only the fragment that names the empty path is looked for; the full sentence is covered by
    // the table above.
    EXPECT_NE(std::string(FTPError::replaceInterrupted("", "x").what()).find("replacing the login's own folder,"),
              std::string::npos);
}

TEST(FTPErrorTest, EqualityCoversCaseAndPayload) {
    EXPECT_EQ(FTPError::writeRefused("a"), FTPError::writeRefused("a"));
    // Same path, different case: the payload alone doesn't make two errors equal.
    EXPECT_NE(FTPError::writeRefused("a"), FTPError::renameRefused("a"));
    // The curl code counts as well as the message, and below, the detail counts as well as the
    // server.
    EXPECT_NE(FTPError::failed(25, "m"), FTPError::failed(26, "m"));
    EXPECT_NE(FTPError::tlsFailed("s", "a"), FTPError::tlsFailed("s", "b"));
}

} // namespace
} // namespace qm
