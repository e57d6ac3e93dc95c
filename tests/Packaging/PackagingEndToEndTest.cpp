// The release path from a signed app to its zip and disk image, through the stand-in codesign, ditto and
// hdiutil run as real programs, and read back with the real unzip.
#include "BundleInspection/AppVerifier.hpp"
#include "BundleInspection/BundleReader.hpp"
#include "BundleInspection/CodesignInspector.hpp"
#include "Packaging/FileDigest.hpp"
#include "Packaging/Packager.hpp"
#include "Packaging/PackagingError.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "fakes/FixtureApp.hpp"
#include "fakes/FixtureAppExpectations.hpp"

#include <gtest/gtest.h>

#include <cctype>

namespace qm {
namespace {

namespace fs = std::filesystem;
using fakes::expectationsFor;
using fakes::FixtureApp;

const ToolPaths tools{fs::path(QM_BINARY_DIR) / "standins" / "bin"};
// The ten characters in brackets come back as the teamID in the checks below.
constexpr const char* identity = "Developer ID Application: Example Maker (ABCDE12345)";

// packager_ and inspector_ run their tools through runner_, so it stands before them: members are
// built in declaration order. folder_ comes first and so is removed last, after everything that
// worked in it.
class PackagingEndToEndTest : public ::testing::Test {
protected:
    TemporaryFolder folder_{"packaging-e2e-"};
    ProcessToolRunner runner_{ProcessToolRunner::processEnvironment()};
    Packager packager_{runner_, tools};
    CodesignInspector inspector_{runner_, tools};

    ToolOutput run(const std::string& executable, std::vector<std::string> arguments) {
        return runner_.runCollectingOutput(CommandPlan{executable, std::move(arguments), {}, {}, 120.0});
    }

    // A failed signing is only recorded and the test goes on, since gtest's ASSERT macros can't be
    // used in a function that returns a value.
    fs::path signedApp() {
        const fs::path app = FixtureApp{}.writeInto(folder_.path() / "export");
        const ToolOutput out =
            run(tools.codesign(), {"--force", "--sign", identity, "--timestamp", "--options", "runtime", app.string()});
        EXPECT_TRUE(out.succeeded()) << out.combinedText();
        return app;
    }
};

TEST_F(PackagingEndToEndTest, ASignedAppVerifiesZipsAndImages) {
    const fs::path app = signedApp();
    const auto verified = AppVerifier(inspector_).verify(app, expectationsFor());
    EXPECT_EQ(verified.issues, std::vector<VerificationIssue>{});
    EXPECT_EQ(verified.app.signingAuthority, identity);
    EXPECT_EQ(verified.app.teamID, "ABCDE12345");
    EXPECT_EQ(verified.app.architectures, (std::vector<std::string>{"x86_64", "arm64"}));

    // Zip: one top folder, links stored as links, and what comes out still verifies.
    const fs::path zip = folder_.path() / "submission" / "Example.zip";
    packager_.makeZip(app, zip);
    // -Z1 prints bare entry names, one per line, so the first must be the app folder itself and
    // the rest must lie below it. rfind with position 0 matches only at the start, which makes it
    // a prefix test.
    const ToolOutput names = run("/usr/bin/unzip", {"-Z1", zip.string()});
    ASSERT_TRUE(names.succeeded()) << names.combinedText();
    const std::string nameText = names.stdoutText();
    const auto entries = text::nonEmptyParts(nameText, '\n');
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), "Example.app/");
    for (const auto& entry : entries)
        EXPECT_EQ(entry.rfind("Example.app/", 0), 0u) << entry;
    const ToolOutput listing = run("/usr/bin/unzip", {"-l", zip.string()});
    EXPECT_NE(listing.stdoutText().find("Example.app/Contents/_CodeSignature/manifest.json"), std::string::npos);
    const ToolOutput details = run("/usr/bin/unzip", {"-Z", zip.string()});
    // The -Z listing starts an entry's line with its mode, and a leading l marks a symbolic link.
    // A link followed while zipping would show up as a plain file or folder and lower the count.
    // The 4 belongs to the bundle FixtureApp writes, so a link added there changes it.
    int links = 0;
    const std::string detailText = details.stdoutText();
    for (const auto line : text::nonEmptyParts(detailText, '\n'))
        if (line.rfind("lrwx", 0) == 0)
            ++links;
    EXPECT_EQ(links, 4) << details.stdoutText();

    const fs::path unzipped = folder_.path() / "unzipped";
    ASSERT_TRUE(run("/usr/bin/unzip", {"-q", zip.string(), "-d", unzipped.string()}).succeeded());
    EXPECT_TRUE(fs::is_symlink(unzipped / "Example.app/Contents/Frameworks/Sparkle.framework/Versions/Current"));
    EXPECT_EQ(inspector_.verify(unzipped / "Example.app"), std::nullopt);
    const fs::path extracted = folder_.path() / "extracted";
    ASSERT_TRUE(run(tools.ditto(), {"-x", "-k", zip.string(), extracted.string()}).succeeded());
    EXPECT_EQ(inspector_.verify(extracted / "Example.app"), std::nullopt);
    EXPECT_EQ(fs::status(extracted / "Example.app/Contents/MacOS/Example").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);

    // Disk image: signed ad hoc, mounted, read and checked inside, detached.
    const fs::path image = folder_.path() / "final" / "Example 1.2.0.dmg";
    const fs::path staging = folder_.path() / "work" / "dmg-staging";
    packager_.makeDiskImage(app, "Example 1.2.0", image, staging, "-", false);
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_EQ(inspector_.verify(image), std::nullopt);
    EXPECT_TRUE(inspector_.readDetails(image).isAdHoc);

    const fs::path mount = folder_.path() / "mnt";
    // The body runs while the image is attached and its return value is passed out, so the bundle
    // has to be read in here: after the call the mount folder is empty.
    const auto inside = packager_.withMountedImage(image, mount, [&](const fs::path& at) {
        EXPECT_EQ(fs::read_symlink(at / "Applications"), "/Applications");
        EXPECT_EQ(inspector_.verify(at / "Example.app"), std::nullopt);
        return BundleReader::read(at / "Example.app");
    });
    EXPECT_EQ(inside.bundleIdentifier, "com.example.app");
    EXPECT_EQ(inside.sparkleXPCServices, (std::vector<std::string>{"Downloader", "Installer"}));
    EXPECT_TRUE(fs::is_directory(mount));
    EXPECT_TRUE(fs::is_empty(mount)) << "detached";

    const auto digest = Packaging::FileDigest::sha256(image);
    EXPECT_EQ(digest.length, fs::file_size(image));
    const ToolOutput sum = run("/usr/bin/sha256sum", {image.string()});
    EXPECT_EQ(sum.stdoutText().substr(0, 64), digest.sha256);
}

TEST_F(PackagingEndToEndTest, AFileChangedAfterSigningIsCaught) {
    const fs::path app = signedApp();
    // Signing comes first, so the signature still describes the old content of this file.
    FixtureApp::write(app / "Contents/Resources/en.lproj/Main.strings", "\"Hello\" = \"Goodbye\";\n");
    const auto verified = AppVerifier(inspector_).verify(app, expectationsFor());
    // Comparing the whole list shows that the edit causes this one issue and no other; a signature
    // that doesn't verify also leaves the signature field empty.
    const std::vector<VerificationIssue> expected{
        {VerificationIssue::Kind::signature, "The app's code signature doesn't verify: file modified: " +
                                                 (app / "Contents/Resources/en.lproj/Main.strings").string()}};
    EXPECT_EQ(verified.issues, expected);
    EXPECT_EQ(verified.signature, std::nullopt);
}

TEST_F(PackagingEndToEndTest, AnImageChangedAfterSigningIsCaughtAndAnUnknownImageWontMount) {
    const fs::path app = signedApp();
    const fs::path image = folder_.path() / "Example.dmg";
    packager_.makeDiskImage(app, "Example", image, folder_.path() / "staging", "-", false);
    std::string bytes = files::read(image);
    // Flipping the lowest bit of one byte, a third of the way in, keeps the length the same, so
    // only a check of the content can notice. With 300 bytes it would be byte 100.
    bytes[bytes.size() / 3] ^= 0x01;
    files::writeAtomically(image, bytes);
    EXPECT_NE(inspector_.verify(image), std::nullopt);

    const fs::path bogus = folder_.path() / "Bogus.dmg";
    files::writeAtomically(bogus, "not an image");
    bool ran = false;
    try {
        packager_.withMountedImage(bogus, folder_.path() / "mnt", [&](const fs::path&) { ran = true; });
        FAIL() << "mounted";
    } catch (const PackagingError& e) {
        EXPECT_EQ(std::string(e.what()), "hdiutil attach failed: hdiutil: attach failed - image not recognized");
    }
    EXPECT_FALSE(ran);
}

// The release signs a disk image with its identity's SHA-1, which names a certificate of the identities folder.
TEST_F(PackagingEndToEndTest, ADiskImageSignedByCertificateDigestCarriesThatCertificate) {
    // data becomes XDG_DATA_HOME further down, and the certificate has to lie at this path below
    // it to be found by its digest. The key goes elsewhere, outside the identities folder.
    const fs::path data = folder_.path() / "data";
    const fs::path certificate = data / "Quillmark" / "identities" / "developer-id.pem";
    fs::create_directories(certificate.parent_path());
    // -nodes leaves the key without a passphrase, so openssl doesn't stop to ask for one.
    const ToolOutput made =
        run("/usr/bin/openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                 "-keyout", (folder_.path() / "key.pem").string(), "-out", certificate.string(),
                                 "-subj", std::string("/CN=") + identity, "-days", "30"});
    ASSERT_TRUE(made.succeeded()) << made.combinedText();
    const ToolOutput fingerprint =
        run("/usr/bin/openssl", {"x509", "-noout", "-fingerprint", "-sha1", "-in", certificate.string()});
    std::string sha1;
    // openssl prints the digest after an = as pairs joined by colons, so AB:CD becomes ABCD; 20
    // bytes give the 40 digits checked below. Without an =, npos + 1 wraps to 0 and the whole text
    // is scanned.
    for (char c : fingerprint.stdoutText().substr(fingerprint.stdoutText().find('=') + 1))
        if (std::isxdigit(static_cast<unsigned char>(c)))
            sha1 += c;
    ASSERT_EQ(sha1.size(), 40u) << fingerprint.combinedText();

    // Only this runner sees the changed XDG_DATA_HOME. signedApp and inspector_ keep the fixture's
    // environment, so the details below are read without being pointed at the certificate's
    // folder.
    auto environment = ProcessToolRunner::processEnvironment();
    environment["XDG_DATA_HOME"] = data.string();
    ProcessToolRunner runner(environment);
    const Packager packager(runner, tools);
    const fs::path app = signedApp();
    const fs::path image = folder_.path() / "final" / "Example 1.2.0.dmg";
    packager.makeDiskImage(app, "Example 1.2.0", image, folder_.path() / "dmg-staging", sha1, true);
    const auto details = inspector_.readDetails(image);
    // The name comes from the certificate's subject: only its digest was passed to makeDiskImage.
    EXPECT_EQ(details.developerIDAuthority(), identity);
    EXPECT_EQ(details.teamID, "ABCDE12345");
    EXPECT_TRUE(details.hasSecureTimestamp);

    try {
        // Forty letters A have the form of a SHA-1 digest but name no certificate here.
        packager.makeDiskImage(app, "Example 1.2.0", image, folder_.path() / "dmg-staging", std::string(40, 'A'), true);
        FAIL() << "signed with a certificate that isn't there";
    } catch (const PackagingError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "codesign failed: error: The specified item could not be found in the keychain.");
    }
}

TEST_F(PackagingEndToEndTest, ZippingAMissingAppFailsWithDittosComplaint) {
    try {
        packager_.makeZip(folder_.path() / "Missing.app", folder_.path() / "Missing.zip");
        FAIL() << "zipped";
    } catch (const PackagingError& e) {
        EXPECT_EQ(e.tool(), "ditto");
        EXPECT_NE(e.output().find("Missing.app"), std::string::npos) << e.output();
    }
    // A failed run must not leave a partial zip that a later step could take for a finished one.
    EXPECT_FALSE(fs::exists(folder_.path() / "Missing.zip"));
}

} // namespace
} // namespace qm
