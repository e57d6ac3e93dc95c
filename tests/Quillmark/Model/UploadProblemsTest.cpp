/*
 * Checks how a failed R2 or FTP upload, or a feed shared by two apps, is turned into a problem
 * card. Each upload test makes an error through a factory of R2Error or FTPError, hands it over
 * with the settings, and compares the card: the common parts in expectCard, then the message and
 * the details. Where a card repeats the error's own text, the expectation is built from what(), so
 * that text can change without touching these tests.
 */
#include "Quillmark/Model/UploadProblems.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

// The caller gives the three parts that differ between failures. The rest is a fixed rule: trying
// again is the main action, and a second action, a file, a line or how-to steps would be a
// mismatch.
void expectCard(const Problem& p, Problem::Kind kind, Problem::Severity severity, const std::string& title) {
    EXPECT_EQ(p.kind, kind);
    EXPECT_EQ(p.severity, severity);
    EXPECT_EQ(p.title, title);
    EXPECT_EQ(p.mainAction, Problem::Action::tryAgain);
    EXPECT_FALSE(p.secondaryAction);
    EXPECT_FALSE(p.filePath);
    EXPECT_FALSE(p.line);
    EXPECT_TRUE(p.howTo.empty());
}

TEST(UploadProblemsTest, R2FailuresByCase) {
    const R2UploadSettings settings{"0123456789abcdef0123456789abcdef", "releases", "AKID1234", false};
    // The newline ends the settings line, so the error text starts on a line of its own. Details
    // are compared whole, so nothing else may stand there.
    const std::string head = "Bucket releases on Cloudflare R2, access key AKID1234\n";

    const auto network = R2Error::network("Could not resolve host");
    const Problem down = r2UploadProblem(network, settings);
    expectCard(down, Problem::Kind::network, Problem::Severity::warning, "Quillmark couldn't reach Cloudflare");
    EXPECT_EQ(down.message, "Check your internet connection, then try again. Files already uploaded stay; the rest "
                            "go up next time.");
    EXPECT_EQ(down.details, head + network.what());

    // Just the last part of the path reaches the title: app/Sample-1.2.zip becomes Sample-1.2.zip.
    const Problem differs = r2UploadProblem(R2Error::objectDiffers("app/Sample-1.2.zip"), settings);
    expectCard(differs, Problem::Kind::uploadFailed, Problem::Severity::error,
               "Sample-1.2.zip is already in your bucket, and it's a different file");
    EXPECT_EQ(differs.message, "Quillmark never replaces a release's archive, since people may be downloading it. "
                               "Nothing else was uploaded. Cancel this release and make a new one, or remove the old "
                               "file in R2 yourself, then try again.");

    const auto denied = R2Error::accessDenied("Access Denied");
    // Refused access gets the general title, and the error's own text serves as the message.
    const Problem other = r2UploadProblem(denied, settings);
    expectCard(other, Problem::Kind::uploadFailed, Problem::Severity::error, "The upload to Cloudflare didn't finish");
    EXPECT_EQ(other.message, denied.what());
    EXPECT_EQ(other.details, head + denied.what());
}

TEST(UploadProblemsTest, FtpFailuresByCaseNameServerSecurityAndUser) {
    FTPUploadSettings settings;
    settings.server = "ftp.example.com";
    settings.port = 2121;
    settings.user = "deploy";
    settings.security = FTPUploadSettings::Security::none;

    const auto network = FTPError::network("Connection refused");
    const Problem down = ftpUploadProblem(network, settings);
    expectCard(down, Problem::Kind::network, Problem::Severity::warning,
               "Quillmark couldn't reach ftp.example.com:2121");
    EXPECT_EQ(down.details, std::string("Server ftp.example.com:2121 (plain FTP), user deploy\n") + network.what());

    // With no port the server text drops ":2121", and with tls the details say FTPS where they
    // said plain FTP.
    settings.port.reset();
    settings.security = FTPUploadSettings::Security::tls;
    const Problem differs = ftpUploadProblem(FTPError::fileDiffers("/public/app/Sample-1.2.zip"), settings);
    expectCard(differs, Problem::Kind::uploadFailed, Problem::Severity::error,
               "Sample-1.2.zip is already on your server, and it's a different file");
    EXPECT_TRUE(differs.details.starts_with("Server ftp.example.com (FTPS), user deploy\n"));
    EXPECT_TRUE(differs.message.ends_with("remove the old file from the server yourself, then try again."));

    const auto refused = FTPError::loginRefused("ftp.example.com");
    const Problem other = ftpUploadProblem(refused, settings);
    expectCard(other, Problem::Kind::uploadFailed, Problem::Severity::error,
               "The upload to ftp.example.com didn't finish");
    EXPECT_EQ(other.message, refused.what());
}

TEST(UploadProblemsTest, SharedFeedTextsNameTheOtherApp) {
    const Problem p = sharedFeedProblem("Other App");
    expectCard(p, Problem::Kind::uploadFailed, Problem::Severity::error, "Other App's feed goes to the same place");
    EXPECT_EQ(p.message, "Two apps can't share a feed, or each release would replace the other's, so nothing was "
                         "uploaded. Choose another folder for one of them in App Settings, then try again.");
    EXPECT_TRUE(p.details.empty());
    // This form joins the title and the reason in one string, and says neither that nothing was
    // uploaded nor to try again.
    EXPECT_EQ(sharedFeedMessage("Other App"), "Other App's feed goes to the same place. Two apps can't share a feed, "
                                              "or each release would replace the other's: choose another folder.");
}

} // namespace
} // namespace qm
