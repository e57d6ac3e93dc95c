// The stand-in xcodebuild's archive, build and -exportArchive on a copy of a sample project, read back with the
// app's own bundle, signature and result-bundle readers.
#include "BuildEngine/ResultBundleIssues.hpp"
#include "BundleInspection/BundleReader.hpp"
#include "BundleInspection/CodesignInspector.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Plist/PlistSerialization.hpp"
#include "StandinWorld.hpp"

#include <algorithm>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

class StandinBuildActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the copy; on a skip project_ stays empty and the test body doesn't run.
        if (!StandinWorld::standinsBuilt())
            GTEST_SKIP() << "the stand-in tools aren't built";
        project_ = world_.copySampleProject("Pebble");
    }

    // xcrun takes the tool's name as its first argument, so it goes in front of the caller's.
    // Running in project_ lets the tests name Pebble.xcodeproj by a relative path.
    ToolOutput xcodebuild(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xcodebuild");
        return world_.run(StandinWorld::tools().xcrun(), std::move(arguments), project_.string());
    }

    // Settings are NAME=value pairs appended after the options. The result bundle always goes to
    // archive.xcresult in the world's root, where the compile error test reads it back.
    ToolOutput archive(const fs::path& archive, std::vector<std::string> settings = {}) {
        std::vector<std::string> arguments{"archive",
                                           "-project",
                                           "Pebble.xcodeproj",
                                           "-scheme",
                                           "Pebble",
                                           "-archivePath",
                                           archive.string(),
                                           "-resultBundlePath",
                                           (world_.root() / "archive.xcresult").string()};
        arguments.insert(arguments.end(), settings.begin(), settings.end());
        return xcodebuild(std::move(arguments));
    }

    // The method is part of the file name, so developer-id gives developer-id-options.plist and
    // different methods don't overwrite each other.
    fs::path exportOptions(const std::string& method) {
        const fs::path file = world_.root() / (method + "-options.plist");
        files::writeAtomically(
            file, PlistSerialization::xml(PlistDict{{"method", method}, {"teamID", StandinWorld::teamID}}));
        return file;
    }

    StandinWorld world_;
    fs::path project_;
    // Built from world_'s runner, so it has to stay declared after world_.
    CodesignInspector signatures_{*world_.runner(), StandinWorld::tools()};
};

TEST_F(StandinBuildActionsTest, ArchiveAndBuildMakeSignedAppsFromTheProjectsSettings) {
    const fs::path archivePath = world_.root() / "Pebble.xcarchive";
    // The versions here differ from the project's own 1.2 and 12, so reading 4.5 and 77 back
    // proves that the overrides were used.
    const ToolOutput archived =
        archive(archivePath, {"CODE_SIGN_IDENTITY=-", "MARKETING_VERSION=4.5", "CURRENT_PROJECT_VERSION=77",
                              "ENABLE_APP_SANDBOX=YES", "ENABLE_OUTGOING_NETWORK_CONNECTIONS=YES"});
    ASSERT_TRUE(archived.succeeded()) << archived.combinedText();
    EXPECT_NE(archived.stdoutText().find("** ARCHIVE SUCCEEDED **"), std::string::npos);

    // The command line's settings win over the project's; the rest comes from its Info.plist and package pin.
    const fs::path app = archivePath / "Products" / "Applications" / "Pebble.app";
    const BundleInfo info = BundleReader::read(app);
    EXPECT_EQ(info.bundleIdentifier, "com.example.Pebble");
    EXPECT_EQ(info.shortVersion, "4.5");
    EXPECT_EQ(info.build, "77");
    EXPECT_EQ(info.feedURL, "https://updates.example.com/pebble/appcast.xml");
    EXPECT_EQ(info.architectures, (std::vector<std::string>{"arm64", "x86_64"}));
    EXPECT_EQ(info.sparkleVersion, "2.10.1");
    EXPECT_EQ(info.sparkleXPCServices, (std::vector<std::string>{"Downloader", "Installer"}));
    // is_symlink looks at the link itself, so this fails if the framework was embedded with its
    // links replaced by copies of their targets.
    EXPECT_TRUE(fs::is_symlink(app / "Contents/Frameworks/Sparkle.framework/Versions/Current"));
    EXPECT_TRUE(fs::is_symlink(app / "Contents/Frameworks/Sparkle.framework/Sparkle"));

    const PlistValue archiveInfo = PlistSerialization::readFile(archivePath / "Info.plist");
    // Stops the test when the dictionary is missing, because the version lookup below dereferences
    // this result.
    ASSERT_NE(archiveInfo.find("ApplicationProperties"), nullptr);
    EXPECT_EQ(*archiveInfo.find("SchemeName")->string(), "Pebble");
    EXPECT_EQ(*archiveInfo.find("ApplicationProperties")->find("CFBundleVersion")->string(), "77");

    // verify gives an optional problem, so an empty one means that the signature held.
    EXPECT_EQ(signatures_.verify(app), std::nullopt);
    const SignatureDetails signature = signatures_.readDetails(app);
    // The identity "-" asks for an ad hoc signature. The sandbox and network entitlements come
    // from the two ENABLE_ settings passed to archive above.
    EXPECT_TRUE(signature.isAdHoc);
    EXPECT_TRUE(signature.hardenedRuntime);
    EXPECT_TRUE(signature.sandboxed);
    EXPECT_TRUE(signature.networkClient);

    // build puts a Debug app for this Mac's one architecture in the derived data, with the project's version.
    const fs::path derivedData = world_.root() / "DerivedData";
    // No version settings are passed this time, so 1.2 and 12 must come from the project. Without
    // -configuration the product is expected under Debug.
    const ToolOutput built = xcodebuild({"build", "-project", "Pebble.xcodeproj", "-scheme", "Pebble",
                                         "-derivedDataPath", derivedData.string(), "CODE_SIGN_IDENTITY=-"});
    ASSERT_TRUE(built.succeeded()) << built.combinedText();
    const BundleInfo debug = BundleReader::read(derivedData / "Build/Products/Debug/Pebble.app");
    EXPECT_EQ(debug.shortVersion, "1.2");
    EXPECT_EQ(debug.build, "12");
    EXPECT_EQ(debug.architectures, (std::vector<std::string>{"arm64"}));
}

TEST_F(StandinBuildActionsTest, AnEmbeddedFrameworkGoesIntoTheAppAsItIs) {
    // Studio embeds Sparkle 2.3.2 through an Embed Frameworks phase, not through the package.
    const fs::path studio = world_.copySampleProject("Studio");
    const fs::path derivedData = world_.root() / "StudioData";
    // Calls the runner directly because the xcodebuild helper would run in the Pebble folder,
    // while the relative workspace path belongs to Studio.
    const ToolOutput built =
        world_.run(StandinWorld::tools().xcrun(),
                   {"xcodebuild", "build", "-workspace", "Studio.xcworkspace", "-scheme", "Studio", "-configuration",
                    "Release", "-derivedDataPath", derivedData.string(), "CODE_SIGN_IDENTITY=-"},
                   studio.string());
    ASSERT_TRUE(built.succeeded()) << built.combinedText();
    const fs::path app = derivedData / "Build/Products/Release/Studio.app";
    // Pebble's package gives 2.10.1, so 2.3.2 shows that the version came from Studio's own
    // embedded framework.
    EXPECT_EQ(BundleReader::read(app).sparkleVersion, "2.3.2");
    EXPECT_EQ(signatures_.verify(app), std::nullopt);
}

// One archive is exported three times to the same folder: without a certificate, with a method
// that is refused, and then with a certificate in place. The first two must fail, so the app
// checked at the end comes from the third.
TEST_F(StandinBuildActionsTest, ExportSignsACopyForDistribution) {
    const fs::path archivePath = world_.root() / "Pebble.xcarchive";
    ASSERT_TRUE(archive(archivePath, {"CODE_SIGN_IDENTITY=-"}).succeeded());
    const fs::path exportPath = world_.root() / "export";
    const auto exportWith = [&](const fs::path& options) {
        return xcodebuild({"-exportArchive", "-archivePath", archivePath.string(), "-exportPath", exportPath.string(),
                           "-exportOptionsPlist", options.string()});
    };

    // No Developer ID certificate on this machine yet.
    const ToolOutput without = exportWith(exportOptions("developer-id"));
    EXPECT_EQ(without.exitCode, 70);
    EXPECT_NE(without.stderrText().find("No signing certificate \"Developer ID Application\" found"), std::string::npos)
        << without.combinedText();
    // Both failures exit with 70, so only the error text shows that this one is about the method
    // and not the missing certificate.
    const ToolOutput appStore = exportWith(exportOptions("app-store-connect"));
    EXPECT_EQ(appStore.exitCode, 70);
    EXPECT_NE(appStore.stderrText().find("\"method\""), std::string::npos) << appStore.combinedText();

    // Writing the certificate is the only change between the failed developer-id export and this
    // one; the options are the same.
    world_.developerCertificate();
    const ToolOutput exported = exportWith(exportOptions("developer-id"));
    ASSERT_TRUE(exported.succeeded()) << exported.combinedText();
    const fs::path app = exportPath / "Pebble.app";
    EXPECT_EQ(signatures_.verify(app), std::nullopt);
    const SignatureDetails signature = signatures_.readDetails(app);
    // The archived app was signed ad hoc, so a Developer ID authority here shows that the export
    // signed it again.
    EXPECT_FALSE(signature.isAdHoc);
    EXPECT_EQ(signature.developerIDAuthority(), StandinWorld::developerID);
    EXPECT_EQ(signature.teamID, StandinWorld::teamID);
    EXPECT_TRUE(signature.hardenedRuntime);
    EXPECT_TRUE(signature.hasSecureTimestamp);
    // The archive's own app keeps its ad hoc signature.
    EXPECT_TRUE(signatures_.readDetails(archivePath / "Products/Applications/Pebble.app").isAdHoc);
}

// Follows one marker from the source file through the failed archive to the issue parsed from the
// result bundle, then checks that an unknown scheme fails for a different reason.
TEST_F(StandinBuildActionsTest, ACompileErrorMarkerFailsTheBuildAtItsFileAndLine) {
    const fs::path source = project_ / "Pebble" / "HabitStore.swift";
    const std::string text = files::read(source);
    files::writeAtomically(source, text + "  #error(\"Streaks overflow\")\n");
    const auto line = std::count(text.begin(), text.end(), '\n') + 1;

    const fs::path archivePath = world_.root() / "Pebble.xcarchive";
    const ToolOutput failed = archive(archivePath, {"CODE_SIGN_IDENTITY=-"});
    EXPECT_EQ(failed.exitCode, 65);
    EXPECT_NE(failed.stdoutText().find("** ARCHIVE FAILED **"), std::string::npos);
    EXPECT_FALSE(fs::exists(archivePath / "Products"));

    // The result bundle has to exist even though the archive failed, since it's where the issue is
    // read from.
    const ToolOutput results =
        world_.run(StandinWorld::tools().xcrun(), {"xcresulttool", "get", "build-results", "--path",
                                                   (world_.root() / "archive.xcresult").string(), "--format", "json"});
    ASSERT_TRUE(results.succeeded()) << results.combinedText();
    const auto issues = ResultBundleIssues::parse(results.stdoutText());
    // Fatal, because the checks below index the first issue.
    ASSERT_EQ(issues.size(), 1u) << results.stdoutText();
    EXPECT_EQ(issues[0].message, "Streaks overflow");
    EXPECT_EQ(issues[0].file, source.string());
    EXPECT_EQ(issues[0].line, line);
    EXPECT_TRUE(issues[0].isError);

    // Not a compile error: a scheme the project doesn't have.
    const ToolOutput unknown = xcodebuild(
        {"archive", "-project", "Pebble.xcodeproj", "-scheme", "Pebble Nightly", "-archivePath", archivePath.string()});
    EXPECT_EQ(unknown.exitCode, 65);
    EXPECT_NE(unknown.stderrText().find("does not contain a scheme named \"Pebble Nightly\""), std::string::npos);
}

} // namespace
} // namespace qm::testing
