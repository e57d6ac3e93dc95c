// The whole release road: a sample project, the engine with the live stage services, the file store and the
// stand-in tools, to three staged files, checked the way a user would check them with real tools.
#include "BundleInspection/BundleReader.hpp"
#include "Platform/Crypto/Base64.hpp"
#include "RoadWorld.hpp"

namespace qm::testing {
namespace {

struct Flavour {
    bool simulate;
    ArchiveFormat format;
};

void PrintTo(const Flavour& flavour, std::ostream* out) {
    *out << (flavour.simulate ? "simulated, " : "live, ")
         << (flavour.format == ArchiveFormat::zip ? "zip" : "disk image");
}

std::string name(const ::testing::TestParamInfo<Flavour>& info) {
    return std::string(info.param.simulate ? "Simulated" : "Live") +
           (info.param.format == ArchiveFormat::zip ? "Zip" : "DiskImage");
}

class WholeRoadTest : public ::testing::TestWithParam<Flavour> {
protected:
    void SetUp() override {
        if (!StandinWorld::standinsBuilt())
            GTEST_SKIP() << "the stand-in tools aren't built";
    }

    /// A user's check with a real program; its output on failure.
    static void expectTool(const StandinWorld& world, const std::string& program, std::vector<std::string> args) {
        const ToolOutput out = world.run(program, std::move(args));
        EXPECT_TRUE(out.succeeded()) << program << ": " << out.combinedText();
    }
};

TEST_P(WholeRoadTest, ASampleProjectEndsAsThreeStagedFiles) {
    RoadWorld road(GetParam().simulate);
    road.addNotaryKey();
    const Project project = road.connect(GetParam().format);
    LiveStageServices services(road.configuration());
    ReleaseEngine engine(services, *road.store, EngineTiming::standard(), road.clock);

    const ReleaseJob started = engine.startJob(project.id, "1.3", "13", "Faster counting.", NotesFormat::plainText,
                                               std::nullopt, GetParam().format, GetParam().simulate);
    const ReleaseJob job = road.settle(engine, started.id);
    ASSERT_EQ(job.stage, JobStage::completed)
        << (job.currentProblem() ? job.currentProblem()->title + ": " + job.currentProblem()->details : "");
    ASSERT_TRUE(job.staged);
    const StagedUpload& staged = *job.staged;
    const std::string extension = GetParam().format == ArchiveFormat::zip ? ".zip" : ".dmg";
    EXPECT_EQ(std::filesystem::path(staged.versionedArchive).filename(), "Pebble-1.3" + extension);
    EXPECT_EQ(std::filesystem::path(staged.latestArchive).filename(), "Pebble-latest" + extension);

    // The archive is what was signed, and the signature verifies with openssl against the app's public key.
    const auto signature = base64::decode(job.signedArchive->edSignature);
    const auto key = base64::decode(road.publicKey);
    ASSERT_TRUE(signature && key);
    // SubjectPublicKeyInfo of an Ed25519 key: the fixed DER prefix, then the 32 key bytes.
    std::string der("\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12);
    der.append(key->begin(), key->end());
    const auto pem = road.world.root() / "update-key.pem";
    files::writeAtomically(pem, "-----BEGIN PUBLIC KEY-----\n" + base64::encode(der) + "\n-----END PUBLIC KEY-----\n");
    const auto signatureFile = road.world.root() / "update.sig";
    files::writeAtomically(signatureFile, std::string(signature->begin(), signature->end()));
    expectTool(road.world, "/usr/bin/openssl",
               {"pkeyutl", "-verify", "-pubin", "-inkey", pem.string(), "-rawin", "-in", staged.versionedArchive,
                "-sigfile", signatureFile.string()});
    expectTool(road.world, "/usr/bin/cmp", {staged.versionedArchive, staged.latestArchive});
    expectTool(road.world, "/usr/bin/xmllint", {"--noout", staged.appcast});
    EXPECT_NE(files::read(staged.appcast).find("https://updates.example.com/pebble/Pebble-1.3" + extension),
              std::string::npos);

    // The app inside carries the version asked for.
    std::filesystem::path app;
    if (GetParam().format == ArchiveFormat::zip) {
        expectTool(road.world, "/usr/bin/unzip", {"-t", staged.versionedArchive});
        expectTool(road.world, "/usr/bin/unzip",
                   {"-q", staged.versionedArchive, "-d", (road.world.root() / "unzipped").string()});
        app = road.world.root() / "unzipped" / "Pebble.app";
    } else {
        const auto mount = road.world.root() / "mounted";
        expectTool(road.world, StandinWorld::tools().hdiutil(),
                   {"attach", "-readonly", "-nobrowse", "-noautoopen", "-mountpoint", mount.string(),
                    staged.versionedArchive});
        app = mount / "Pebble.app";
    }
    const BundleInfo info = BundleReader::read(app);
    EXPECT_EQ(info.shortVersion, "1.3");
    EXPECT_EQ(info.build, "13");
    EXPECT_EQ(info.sparkleVersion, "2.10.1"); // the version the sample's Package.resolved pins
    EXPECT_EQ(info.publicKey, road.publicKey);
    if (!GetParam().simulate) {
        // What a downloader's Mac checks: the ticket is stapled, and Gatekeeper lets the unpacked app run or
        // the disk image open.
        if (GetParam().format == ArchiveFormat::zip) {
            expectTool(road.world, StandinWorld::tools().xcrun(), {"stapler", "validate", app.string()});
            expectTool(road.world, StandinWorld::tools().spctl(), {"-a", "-t", "exec", "-vv", app.string()});
        } else {
            expectTool(road.world, StandinWorld::tools().xcrun(), {"stapler", "validate", staged.versionedArchive});
            expectTool(road.world, StandinWorld::tools().spctl(),
                       {"-a", "-t", "open", "--context", "context:primary-signature", "-vv", staged.versionedArchive});
        }
    }

    // The project now says 1.3 (13), and a backup keeps what it said before.
    const std::string pbxproj = files::read(road.projectFolder / "Pebble.xcodeproj" / "project.pbxproj");
    EXPECT_NE(pbxproj.find("MARKETING_VERSION = 1.3;"), std::string::npos);
    EXPECT_NE(pbxproj.find("CURRENT_PROJECT_VERSION = 13;"), std::string::npos);
    EXPECT_TRUE(job.versionWrittenToProject);
    bool backedUp = false;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(road.store->backupsFolder(project.id), ec), end;
         !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && files::read(it->path()).find("MARKETING_VERSION = 1.2;") != std::string::npos)
            backedUp = true;
    EXPECT_TRUE(backedUp);
    EXPECT_EQ(job.gitBranch, "main");
    EXPECT_EQ(job.gitDirty, false);
    EXPECT_EQ(job.simulated, GetParam().simulate);
}

INSTANTIATE_TEST_SUITE_P(Flavours, WholeRoadTest,
                         ::testing::Values(Flavour{true, ArchiveFormat::zip}, Flavour{true, ArchiveFormat::dmg},
                                           Flavour{false, ArchiveFormat::zip}, Flavour{false, ArchiveFormat::dmg}),
                         name);

} // namespace
} // namespace qm::testing
