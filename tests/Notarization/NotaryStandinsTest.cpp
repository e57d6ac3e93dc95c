// The live notary service and stapler against the stand-in tools, through the real tool runner.

#include "Notarization/LiveStapler.hpp"
#include "Notarization/NotaryError.hpp"
#include "Notarization/NotarytoolService.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Json/Json.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "fakes/FixtureApp.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

namespace fs = std::filesystem;
using Kind = NotaryError::Kind;

const fs::path bin = fs::path(QM_BINARY_DIR) / "standins" / "bin";
const std::string developerID = "Developer ID Application: Example Maker (ABCDE12345)";

class NotaryStandinsTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"xcrun", "notarytool", "stapler", "spctl", "codesign", "ditto"})
            if (!fs::exists(bin / tool))
                GTEST_SKIP() << "The stand-in " << tool << " isn't built";
        files::writeAtomically(keyFile, "-----BEGIN PRIVATE KEY-----\nMIGTAgEA\n-----END PRIVATE KEY-----\n");
    }

    std::unique_ptr<ProcessToolRunner> runner(std::map<std::string, std::string> extra = {}) {
        auto env = ProcessToolRunner::processEnvironment();
        env["QM_STANDIN_STATE"] = (folder.path() / "state").string();
        env["QM_STANDIN_NOTARY_PENDING"] = "1";
        for (auto& [k, v] : extra)
            env[k] = v;
        return std::make_unique<ProcessToolRunner>(env);
    }

    void tool(const std::string& name, std::vector<std::string> args) {
        CommandPlan plan;
        plan.executable = (bin / name).string();
        plan.arguments = std::move(args);
        plan.timeout = 120;
        const ToolOutput out = run->runCollectingOutput(plan);
        ASSERT_TRUE(out.succeeded()) << name << ": " << out.combinedText();
    }

    fs::path signedApp(const std::string& identity, const fs::path& where) {
        fs::create_directories(where);
        const fs::path app = fakes::FixtureApp{}.writeInto(where);
        std::vector<std::string> args{"--force", "--sign", identity};
        if (identity != "-")
            args.insert(args.end(), {"--timestamp", "--options", "runtime"});
        args.push_back(app.string());
        tool("codesign", args);
        return app;
    }

    fs::path zipOf(const fs::path& app) {
        const fs::path zip = app.parent_path() / "Example.zip";
        tool("ditto", {"-c", "-k", "--sequesterRsrc", "--keepParent", app.string(), zip.string()});
        return zip;
    }

    /// Signs a disk image, has it notarized and stapled, and checks Gatekeeper takes it as an installer.
    void notarizeAndStaple(const fs::path& image) {
        tool("codesign", {"--force", "--sign", developerID, "--timestamp", image.string()});
        const std::string id = notary.submit(image, profile);
        notary.fetchStatus(id, profile); // the first poll is still in progress
        ASSERT_EQ(notary.fetchStatus(id, profile), NotaryPoll::accepted);
        stapler.staple(image);
        stapler.validateStaple(image);
        stapler.assess(image, true);
    }

    NotaryError failure(const std::function<void()>& f) {
        try {
            f();
        } catch (const NotaryError& e) {
            return e;
        }
        ADD_FAILURE() << "no NotaryError";
        return NotaryError(Kind::other, "");
    }

    TemporaryFolder folder;
    fs::path keyFile = folder.path() / "AuthKey_ABCDE12345.p8";
    std::unique_ptr<ProcessToolRunner> run = runner();
    NotarytoolService notary{*run, ToolPaths(bin)};
    LiveStapler stapler{*run, ToolPaths(bin)};
    const std::string profile = "Quillmark-ABCDE12345";
    const std::string issuer = "69a6de7e-1234-4abc-9def-0123456789ab";
};

TEST_F(NotaryStandinsTest, ADeveloperIDAppIsAcceptedStapledAndPassesGatekeeper) {
    notary.storeCredentials(profile, keyFile, "ABCDE12345", issuer);
    notary.checkCredentials(profile);
    const std::string profiles = files::read(folder.path() / "state" / "notary" / "profiles.json");
    EXPECT_EQ(profiles.find("MIGTAgEA"), std::string::npos) << "the key itself is never kept";

    const fs::path app = signedApp(developerID, folder.path() / "export");
    const std::string id = notary.submit(zipOf(app), profile);
    EXPECT_EQ(notary.fetchStatus(id, profile), NotaryPoll::inProgress);
    EXPECT_EQ(notary.fetchStatus(id, profile), NotaryPoll::accepted);
    const NotaryLogReport log = notary.fetchLog(id, profile, "Example");
    EXPECT_EQ(log.status, "Accepted");
    EXPECT_EQ(log.summary, "Apple notarized Example.");
    EXPECT_EQ(json::parse(std::string(log.json.begin(), log.json.end())).at("jobId"), id);

    const NotaryError unstapled = failure([&] { stapler.assess(app, false); });
    EXPECT_EQ(unstapled.message(), "Gatekeeper's check failed: " + app.string() +
                                       ": rejected\nsource=Unnotarized Developer ID\norigin=" + developerID + "\n");
    EXPECT_EQ(failure([&] { stapler.validateStaple(app); }).message().rfind("Checking the staple failed: ", 0), 0u);

    stapler.staple(app);
    stapler.validateStaple(app);
    stapler.assess(app, false);

    fakes::FixtureApp::write(app / "Contents" / "Resources" / "en.lproj" / "Main.strings", "changed");
    EXPECT_NE(failure([&] { stapler.assess(app, false); }).message().find("a sealed resource is missing or invalid"),
              std::string::npos);
}

TEST_F(NotaryStandinsTest, ASignedDiskImageIsAcceptedStapledAndPassesGatekeeper) {
    notary.storeCredentials(profile, keyFile, "ABCDE12345", issuer);
    const fs::path image = folder.path() / "Example.dmg";
    files::writeAtomically(image, std::string(4096, 'd'));
    notarizeAndStaple(image);
}

TEST_F(NotaryStandinsTest, AStapledDiskImageStillAttaches) {
    if (!fs::exists(bin / "hdiutil"))
        GTEST_SKIP() << "The stand-in hdiutil isn't built";
    notary.storeCredentials(profile, keyFile, "ABCDE12345", issuer);
    const fs::path app = signedApp(developerID, folder.path() / "stage");
    const fs::path image = folder.path() / "Example.dmg";
    tool("hdiutil", {"create", "-volname", "Example", "-srcfolder", (folder.path() / "stage").string(), "-format",
                     "UDZO", image.string()});
    ASSERT_NO_FATAL_FAILURE(notarizeAndStaple(image));
    const fs::path mount = folder.path() / "mount";
    tool("hdiutil", {"attach", "-readonly", "-nobrowse", "-noautoopen", "-mountpoint", mount.string(), image.string()});
    EXPECT_TRUE(fs::exists(mount / "Example.app" / "Contents" / "Info.plist"));
    tool("codesign", {"--verify", "--deep", "--strict", "--verbose=2", (mount / "Example.app").string()});
    tool("hdiutil", {"detach", mount.string(), "-force"});
}

TEST_F(NotaryStandinsTest, ARetargetedSealedLinkIsRejected) {
    notary.storeCredentials(profile, keyFile, "ABCDE12345", issuer);
    const fs::path app = signedApp(developerID, folder.path() / "export");
    // Still leads to the same file, but not the way the signature sealed it.
    const fs::path link = app / "Contents/Frameworks/Sparkle.framework/Sparkle";
    fs::remove(link);
    fs::create_symlink("Versions/B/Sparkle", link);
    const std::string id = notary.submit(zipOf(app), profile);
    notary.fetchStatus(id, profile);
    EXPECT_EQ(notary.fetchStatus(id, profile), NotaryPoll::invalid);
    EXPECT_EQ(failure([&] { stapler.staple(app); }).message().rfind("Stapling failed: ", 0), 0u);
}

TEST_F(NotaryStandinsTest, ASignedDiskImageHoldingAnUnsignedOrTamperedAppIsRejected) {
    if (!fs::exists(bin / "hdiutil"))
        GTEST_SKIP() << "The stand-in hdiutil isn't built";
    notary.storeCredentials(profile, keyFile, "ABCDE12345", issuer);
    struct Case {
        const char* name;
        std::function<void(const fs::path& stage)> prepare;
    };
    const Case cases[] = {
        {"unsigned", [](const fs::path& stage) { fakes::FixtureApp{}.writeInto(stage); }},
        {"ad hoc", [&](const fs::path& stage) { signedApp("-", stage); }},
        {"changed after signing",
         [&](const fs::path& stage) {
             const fs::path app = signedApp(developerID, stage);
             fakes::FixtureApp::write(app / "Contents/Resources/en.lproj/Main.strings", "changed");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path stage = folder.path() / c.name / "stage";
        fs::create_directories(stage);
        c.prepare(stage);
        const fs::path image = folder.path() / c.name / "Example.dmg";
        tool("hdiutil",
             {"create", "-volname", "Example", "-srcfolder", stage.string(), "-format", "UDZO", image.string()});
        tool("codesign", {"--force", "--sign", developerID, "--timestamp", image.string()});
        const std::string id = notary.submit(image, profile);
        notary.fetchStatus(id, profile);
        EXPECT_EQ(notary.fetchStatus(id, profile), NotaryPoll::invalid);
        const NotaryLogReport log = notary.fetchLog(id, profile, "Example");
        EXPECT_NE(std::string(log.json.begin(), log.json.end()).find("Example.dmg/Example.app"), std::string::npos);
        EXPECT_EQ(failure([&] { stapler.staple(image); }).message().rfind("Stapling failed: ", 0), 0u);
        EXPECT_EQ(failure([&] { stapler.assess(image, true); }).message().rfind("Gatekeeper's check failed: ", 0), 0u);
    }
}

// A name outside ASCII goes through every stand-in of the road: signing, zipping, notarizing, stapling,
// unzipping, and a disk image made, notarized, stapled and attached.
TEST_F(NotaryStandinsTest, AnAppWithANonAsciiFileNameGoesThroughTheWholeRoad) {
    if (!fs::exists(bin / "hdiutil"))
        GTEST_SKIP() << "The stand-in hdiutil isn't built";
    notary.storeCredentials(profile, keyFile, "ABCDE12345", issuer);
    const fs::path stage = folder.path() / "stage";
    fs::create_directories(stage);
    const fs::path unsignedApp = fakes::FixtureApp{}.writeInto(stage);
    const std::string name = "Read Me \u2013 \u00e9.txt";
    fakes::FixtureApp::write(unsignedApp / "Contents/Resources" / name, "bonjour\n");
    tool("codesign", {"--force", "--sign", developerID, "--timestamp", "--options", "runtime", unsignedApp.string()});
    const fs::path app = unsignedApp;

    const fs::path zip = zipOf(app);
    const std::string id = notary.submit(zip, profile);
    notary.fetchStatus(id, profile);
    ASSERT_EQ(notary.fetchStatus(id, profile), NotaryPoll::accepted);
    stapler.staple(app);
    stapler.assess(app, false);

    const fs::path extracted = folder.path() / "extracted";
    tool("ditto", {"-x", "-k", zip.string(), extracted.string()});
    EXPECT_EQ(files::read(extracted / "Example.app/Contents/Resources" / name), "bonjour\n");
    tool("codesign", {"--verify", "--deep", "--strict", (extracted / "Example.app").string()});

    const fs::path image = folder.path() / "Example.dmg";
    tool("hdiutil", {"create", "-volname", "Example", "-srcfolder", stage.string(), "-format", "UDZO", image.string()});
    ASSERT_NO_FATAL_FAILURE(notarizeAndStaple(image));
    const fs::path mount = folder.path() / "mount";
    tool("hdiutil", {"attach", "-readonly", "-nobrowse", "-noautoopen", "-mountpoint", mount.string(), image.string()});
    EXPECT_EQ(files::read(mount / "Example.app/Contents/Resources" / name), "bonjour\n");
    tool("codesign", {"--verify", "--deep", "--strict", (mount / "Example.app").string()});
    tool("hdiutil", {"detach", mount.string(), "-force"});
}

TEST_F(NotaryStandinsTest, AnAdHocAppIsRejectedAndCannotBeStapled) {
    notary.storeCredentials(profile, keyFile, "ABCDE12345", issuer);
    const fs::path app = signedApp("-", folder.path() / "export");
    const std::string id = notary.submit(zipOf(app), profile);
    notary.fetchStatus(id, profile);
    EXPECT_EQ(notary.fetchStatus(id, profile), NotaryPoll::invalid);
    const NotaryLogReport log = notary.fetchLog(id, profile, "Example");
    EXPECT_EQ(log.status, "Invalid");
    EXPECT_EQ(log.summary, "Apple says one file inside Example isn't signed with your Developer ID. Apple found 2 "
                           "more like it.");
    EXPECT_EQ(failure([&] { stapler.staple(app); }).message().rfind("Stapling failed: Processing: ", 0), 0u);
    EXPECT_NE(failure([&] { stapler.assess(app, false); }).message().find("source=no usable signature"),
              std::string::npos);
}

TEST_F(NotaryStandinsTest, CredentialAndNetworkFailuresAreClassified) {
    EXPECT_EQ(failure([&] { notary.checkCredentials("Quillmark-NOPE"); }).message(),
              "Error: No Keychain password item found for profile: Quillmark-NOPE\n");
    EXPECT_EQ(failure([&] { notary.checkCredentials("Quillmark-NOPE"); }).kind(), Kind::credentials);
    const fs::path notAKey = folder.path() / "cert.pem";
    files::writeAtomically(notAKey, "-----BEGIN CERTIFICATE-----\n");
    EXPECT_EQ(failure([&] { notary.storeCredentials(profile, notAKey, "ABCDE12345", issuer); }).kind(),
              Kind::credentials);

    notary.storeCredentials(profile, keyFile, "ABCDE12345", issuer);
    auto offline = runner({{"QM_STANDIN_NOTARY_OUTAGE", "1"}});
    NotarytoolService cut(*offline, ToolPaths(bin));
    EXPECT_EQ(failure([&] { cut.checkCredentials(profile); }).kind(), Kind::transient);
    EXPECT_EQ(failure([&] { notary.fetchStatus("no-such-id", profile); }).kind(), Kind::other);
}

} // namespace
} // namespace qm
