/*
 * Checks how BundleReader turns an application folder on disk into a BundleInfo, and how its
 * static helpers for processor names, Mach-O headers and the embedded Sparkle framework behave
 * when called directly. The tests build their input below a temporary folder, either a full app
 * from FixtureApp or a bare one with just an Info.plist, then read it and compare. Several tests
 * change the same bundle between reads, so their steps build on one another and can't be
 * reordered. Unusable input to the helpers is expected to give an empty result, while a bundle
 * without a readable dictionary makes read() throw BundleReadError.
 */
#include "BundleInspection/BundleReader.hpp"

#include "Platform/Files/Files.hpp"
#include "fakes/FixtureApp.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <tuple>

namespace qm {
namespace {

namespace fs = std::filesystem;
using fakes::FixtureApp;
namespace machO = fakes::machO;

// GoogleTest constructs a new fixture object for each test, so folder_ starts out fresh and the
// tests can reuse names such as Bare.app without meeting each other's files.
class BundleReaderTest : public ::testing::Test {
protected:
    TemporaryFolder folder_{"bundle-reader-"};

    // Takes any PlistValue, not just a dictionary, so that a test can also store a plist whose
    // root is an array. Nothing but Contents/Info.plist is written: an executable named in it
    // doesn't exist unless the test adds one.
    fs::path minimalApp(const PlistValue& info, const std::string& name = "Bare.app") {
        fs::path app = folder_.path() / name;
        FixtureApp::writePlist(app / "Contents/Info.plist", info);
        return app;
    }
    fs::path file(const std::string& name, const std::string& bytes) {
        fs::path path = folder_.path() / name;
        FixtureApp::write(path, bytes);
        return path;
    }
};

TEST_F(BundleReaderTest, ReadsEverythingAFullAppCarries) {
    FixtureApp fixture;
    // One switch is a real boolean and the other the string "YES"; both have to come out as true
    // below.
    fixture.extraInfo = {{"SUEnableInstallerLauncherService", true}, {"SUEnableDownloaderService", "YES"}};
    const BundleInfo info = BundleReader::read(fixture.writeInto(folder_.path()));

    // Members not assigned here keep BundleInfo's defaults, so the comparison also expects the
    // fixture app to leave them at those values.
    BundleInfo expected;
    expected.bundleIdentifier = "com.example.app";
    expected.shortVersion = "1.2.0";
    expected.build = "42";
    expected.bundleName = "Example";
    expected.executableName = "Example";
    expected.minimumSystemVersion = "11.0";
    expected.architectures = {"x86_64", "arm64"};
    expected.sparkleVersion = "2.6.4";
    expected.feedURL = "https://updates.example.com/appcast.xml";
    expected.publicKey = "pfIShU4dEXqPd5ObYNfDBiQWcXozk7estwzTnF9BamQ=";
    expected.sandboxServices.installerLauncher = true;
    expected.sandboxServices.downloader = true;
    expected.sparkleXPCServices = {"Downloader", "Installer"};
    EXPECT_EQ(info, expected);
    EXPECT_EQ(info.displayName(), "Example");
}

TEST_F(BundleReaderTest, ReadsABinaryInfoPlist) {
    FixtureApp fixture;
    // Only the encoding of the plist differs from the full app above, so two values are enough to
    // show that it was decoded.
    fixture.binaryInfoPlist = true;
    const BundleInfo info = BundleReader::read(fixture.writeInto(folder_.path()));
    EXPECT_EQ(info.bundleIdentifier, "com.example.app");
    EXPECT_EQ(info.build, "42");
}

TEST_F(BundleReaderTest, AFolderWithOnlyAnInfoPlistReadsWithEverythingEmpty) {
    const BundleInfo info = BundleReader::read(minimalApp(PlistDict{{"CFBundleIdentifier", "com.example.bare"}}));
    BundleInfo expected;
    expected.bundleIdentifier = "com.example.bare";
    EXPECT_EQ(info, expected);
    // With neither a bundle name nor an executable name, displayName() ends at the fixed word
    // "App"; the identifier isn't used as a substitute.
    EXPECT_EQ(info.displayName(), "App");
}

TEST_F(BundleReaderTest, ValuesOfAnotherTypeCountAsAbsent) {
    // The number 42 isn't converted to the string "42", and the array isn't searched for a string.
    // Since the name is dropped, displayName() moves on to the executable's name, which counts
    // even though no such file exists.
    const BundleInfo info = BundleReader::read(minimalApp(
        PlistDict{{"CFBundleVersion", 42}, {"CFBundleName", PlistArray{"x"}}, {"CFBundleExecutable", "Tool"}}));
    EXPECT_EQ(info.build, std::nullopt);
    EXPECT_EQ(info.bundleName, std::nullopt);
    EXPECT_EQ(info.displayName(), "Tool");
    EXPECT_TRUE(info.architectures.empty()) << "the executable isn't there";
}

TEST_F(BundleReaderTest, OnlyAReadableDictionaryMakesAnApp) {
    const fs::path noPlist = folder_.path() / "Empty.app";
    fs::create_directories(noPlist / "Contents");
    // This plist is well formed, but its root is an array, so parsing succeeds and the check of
    // the root type has to reject it.
    const fs::path array = minimalApp(PlistArray{"a"}, "Array.app");
    const fs::path garbage = folder_.path() / "Garbage.app";
    FixtureApp::write(garbage / "Contents/Info.plist", "not a property list");
    const fs::path folderInstead = folder_.path() / "Folder.app";
    // Here the plist's path exists but is a folder, so a test for existence alone would let it
    // through.
    fs::create_directories(folderInstead / "Contents/Info.plist");
    // A pipe nobody writes to: reading it would wait for ever.
    const fs::path pipe = folder_.path() / "Pipe.app";
    fs::create_directories(pipe / "Contents");
    // Asserted because without the pipe this case would quietly turn into a second copy of the
    // missing plist case.
    ASSERT_EQ(::mkfifo((pipe / "Contents/Info.plist").c_str(), 0600), 0);

    // The message names only the last component of the path, while path() must return the whole
    // path as it was passed in.
    for (const auto& [bundle, sentence] : std::vector<std::pair<fs::path, std::string>>{
             {noPlist, "Empty.app isn't an app bundle."},
             {array, "Array.app isn't an app bundle."},
             {garbage, "Garbage.app isn't an app bundle."},
             {folderInstead, "Folder.app isn't an app bundle."},
             {pipe, "Pipe.app isn't an app bundle."},
             {folder_.path() / "Missing.app", "Missing.app isn't an app bundle."},
         }) {
        try {
            BundleReader::read(bundle);
            // Reached only if read() returned normally. The failure is recorded without leaving
            // the loop, so the remaining bundles are still tried.
            ADD_FAILURE() << bundle << " read as an app";
        } catch (const BundleReadError& e) {
            EXPECT_EQ(std::string(e.what()), sentence);
            EXPECT_EQ(e.path(), bundle.string());
        }
    }
}

TEST_F(BundleReaderTest, SignedFeedSwitchReadsOnlyExactTrueValues) {
    // Strings must match exactly: "YES", "1" and "true" switch it on, while "yes" and "True"
    // don't. Numbers must equal one, so 1 and 1.0 are on and 2 is off. An array counts as off.
    const std::vector<std::pair<PlistValue, bool>> cases{
        {"YES", true}, {"1", true},  {"true", true},        {"yes", false}, {"True", false},
        {"NO", false}, {true, true}, {false, false},        {1, true},      {0, false},
        {2, false},    {1.0, true},  {PlistArray{}, false},
    };
    for (const auto& [value, on] : cases) {
        const fs::path app = minimalApp(PlistDict{{"SURequireSignedFeed", value}}, "Feed.app");
        // The XML form in the message shows the type as well, which tells the string "1" from the
        // number 1.
        EXPECT_EQ(BundleReader::read(app).requiresSignedFeed, on) << PlistSerialization::xml(value);
        // Every round uses the same Feed.app, so it is removed to let the next value start from an
        // empty place.
        fs::remove_all(app);
    }
}

TEST_F(BundleReaderTest, ServiceSwitchesReadAsBooleans) {
    // These switches are read more loosely than SURequireSignedFeed: "yes" and 5 are on here,
    // whereas there "yes" and 2 are off.
    const BundleInfo info = BundleReader::read(minimalApp(PlistDict{{"SUEnableInstallerLauncherService", "yes"},
                                                                    {"SUEnableDownloaderService", 0},
                                                                    {"SUEnableInstallerConnectionService", 5},
                                                                    {"SUEnableInstallerStatusService", "no"}}));
    // The values are positional, so they depend on the order of the struct's members: the first
    // and third are on, from "yes" and 5.
    EXPECT_EQ(info.sandboxServices, (SparkleSandboxServices{true, false, true, false}));
    // Each pair holds the plist key and the service's short name, and switches that are off are
    // left out.
    const std::vector<std::pair<std::string, std::string>> enabled{
        {"SUEnableInstallerLauncherService", "Installer"},
        {"SUEnableInstallerConnectionService", "InstallerConnection"}};
    EXPECT_EQ(info.sandboxServices.enabledServices(), enabled);
}

TEST_F(BundleReaderTest, SystemExtensionsCountAnyEntryIncludingHiddenOnes) {
    const fs::path app = minimalApp(PlistDict{});
    EXPECT_FALSE(BundleReader::read(app).hasSystemExtensions);
    // The folder alone must not count. Each step adds one thing, so the last check can only turn
    // true because of the entry, here an empty file with a hidden name.
    fs::create_directories(app / "Contents/Library/SystemExtensions");
    EXPECT_FALSE(BundleReader::read(app).hasSystemExtensions);
    FixtureApp::write(app / "Contents/Library/SystemExtensions/.hidden", "");
    EXPECT_TRUE(BundleReader::read(app).hasSystemExtensions);
}

TEST(ArchitectureNameTest, NamesKnownProcessorsAndHexForTheRest) {
    // The top bit of the subtype is ignored: 0x80000003 reads like 3 and 0x80000002 like 2. An
    // unlisted arm64 subtype such as 1 falls back to "arm64". An unknown type becomes lowercase
    // hex without its subtype, so 18 gives "cpu-12". 0x2000000C shares its low byte with arm64 but
    // is still unknown, because the whole type is compared.
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> cases{
        {7, 3, "i386"},          {0x1000007, 3, "x86_64"}, {0x1000007, 0x80000003, "x86_64"},
        {0x100000C, 0, "arm64"}, {0x100000C, 2, "arm64e"}, {0x100000C, 0x80000002, "arm64e"},
        {0x100000C, 1, "arm64"}, {18, 0, "cpu-12"},        {0x2000000C, 2, "cpu-2000000c"},
    };
    for (const auto& [type, subtype, name] : cases)
        EXPECT_EQ(BundleReader::architectureName(type, subtype), name) << type << "/" << subtype;
}

TEST_F(BundleReaderTest, ArchitecturesOfHandMadeHeaders) {
    // A universal header is 8 bytes, magic and count, both big-endian. Each entry takes 20 bytes:
    // type, subtype and 12 more that are left zero because only the first two words matter here.
    std::string fat300;
    machO::putBig(fat300, 0xCAFEBABE);
    machO::putBig(fat300, 300);
    for (int i = 0; i < 300; ++i) {
        machO::putBig(fat300, 0x100000C);
        machO::putBig(fat300, 0);
        fat300.append(12, '\0');
    }
    // Entries behind this magic are 32 bytes long, 8 plus 24. The second one starts at byte 40; a
    // reader stepping by 20 would look at byte 28 and find zeros instead of x86_64.
    std::string fat64;
    machO::putBig(fat64, 0xCAFEBABF);
    machO::putBig(fat64, 2);
    for (auto arch : {machO::arm64e, machO::x86_64}) {
        machO::putBig(fat64, arch.first);
        machO::putBig(fat64, arch.second);
        fat64.append(24, '\0');
    }
    std::string noEntries;
    machO::putBig(noEntries, 0xCAFEBABE);
    machO::putBig(noEntries, 0);
    // The same magic as a thin 64-bit file but with its bytes in the opposite order, which is
    // expected to give no names at all.
    std::string bigEndianThin;
    machO::putBig(bigEndianThin, 0xFEEDFACF);
    machO::putBig(bigEndianThin, 0x1000007);
    machO::putBig(bigEndianThin, 3);
    std::string thin32;
    machO::putLittle(thin32, 0xFEEDFACE);
    machO::putLittle(thin32, 7);
    machO::putLittle(thin32, 3);
    // Two entries announced, but the file ends inside the second one's words.
    std::string cut = machO::universal({machO::x86_64, machO::arm64}).substr(0, 8 + 20 + 6);

    // Names come in file order and duplicates stay, as the repeated arm64 shows. The cut file has
    // 34 bytes: 8 of header, 20 for the first entry and 6 of the 8 that the second one's words
    // need, so only x86_64 is reported. A thin header that ends before its type word is complete
    // gives nothing.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {machO::thin(machO::x86_64), {"x86_64"}},
        {machO::universal({machO::x86_64, machO::arm64}), {"x86_64", "arm64"}},
        {machO::universal({machO::arm64e, machO::arm64, machO::arm64}), {"arm64e", "arm64", "arm64"}},
        {fat64, {"arm64e", "x86_64"}},
        {thin32, {"i386"}},
        {noEntries, {}},
        {bigEndianThin, {}},
        {cut, {"x86_64"}},
        {"\xCF\xFA\xED\xFE\x07\x00\x00", {}},
        {"#!/bin/sh\necho hello\n", {}},
        {"", {}},
    };
    int n = 0;
    for (const auto& [bytes, names] : cases) {
        const fs::path path = file("exe" + std::to_string(n++), bytes);
        // n was already raised when the file was named, so the message subtracts one to match the
        // exe number.
        EXPECT_EQ(BundleReader::architectures(path), names) << "case " << n - 1;
    }
    // Entry 204's words end exactly at byte 4096; entry 205's don't fit in what is read.
    const auto names = BundleReader::architectures(file("fat300", fat300));
    // The header and 204 entries take 8 + 204 * 20 = 4088 bytes, and two more words reach 4096.
    // Indexes 0 to 204 therefore count, which makes 205 names out of the 300 announced.
    EXPECT_EQ(names.size(), 205u);
    EXPECT_EQ(BundleReader::architectures(folder_.path() / "missing"), std::vector<std::string>{});
    EXPECT_EQ(BundleReader::architectures(folder_.path()), std::vector<std::string>{}) << "a folder";
    const fs::path fifo = folder_.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The pipe has to be turned down without waiting for data; otherwise this test would hang
    // instead of fail.
    EXPECT_EQ(BundleReader::architectures(fifo), std::vector<std::string>{}) << "a pipe nobody writes to";
}

// Objects from a real compiler, thin and universal, when the cross tools are installed.
TEST_F(BundleReaderTest, ArchitecturesOfCompilerOutput) {
    if (std::system("command -v clang >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "clang is not installed";
    const fs::path source = file("main.c", "int main(void) { return 0; }\n");
    auto compile = [&](const std::string& target) {
        const fs::path object = folder_.path() / (target + ".o");
        // With -c the compiler stops at an object file, so no linker is needed, and the source
        // includes nothing, so no system headers are either. The single quotes keep paths with
        // spaces in one piece.
        const std::string command = "clang -target " + target + "-apple-macos11 -c '" + source.string() + "' -o '" +
                                    object.string() + "' 2>/dev/null";
        return std::system(command.c_str()) == 0 ? std::optional<fs::path>(object) : std::nullopt;
    };
    const std::vector<std::pair<std::string, std::string>> thin{
        {"x86_64", "x86_64"}, {"arm64", "arm64"}, {"arm64e", "arm64e"}};
    std::vector<fs::path> objects;
    for (const auto& [target, name] : thin) {
        auto object = compile(target);
        // Fatal, because the object is dereferenced next and the universal file below picks
        // objects by index.
        ASSERT_TRUE(object) << "clang couldn't build for " << target;
        EXPECT_EQ(BundleReader::architectures(*object), std::vector<std::string>{name});
        objects.push_back(*object);
    }

    std::string lipo;
    // Takes the first name the shell can find, the plain one before those with a version suffix.
    for (const char* candidate : {"llvm-lipo", "llvm-lipo-16", "llvm-lipo-15", "llvm-lipo-14"})
        if (std::system(("command -v " + std::string(candidate) + " >/dev/null 2>&1").c_str()) == 0) {
            lipo = candidate;
            break;
        }
    if (lipo.empty())
        GTEST_SKIP() << "llvm-lipo is not installed";
    const fs::path universal = folder_.path() / "universal";
    // Joins the x86_64 object at index 0 with the arm64e one at index 2.
    const std::string command = lipo + " -create '" + objects[0].string() + "' '" + objects[2].string() +
                                "' -output '" + universal.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(BundleReader::architectures(universal), (std::vector<std::string>{"x86_64", "arm64e"}));
}

TEST_F(BundleReaderTest, SparkleVersionComesFromTheFirstReadableFrameworkPlist) {
    const fs::path app = minimalApp(PlistDict{});
    const fs::path framework = app / "Contents/Frameworks/Sparkle.framework";
    EXPECT_EQ(BundleReader::sparkleVersion(app), std::nullopt) << "no framework";

    // Three places are filled at once: damaged text, a pipe, and a valid dictionary in the
    // framework's own Resources. Only the last can supply a version.
    FixtureApp::write(framework / "Versions/B/Resources/Info.plist", "damaged");
    fs::create_directories(framework / "Versions/Current/Resources");
    ASSERT_EQ(::mkfifo((framework / "Versions/Current/Resources/Info.plist").c_str(), 0600), 0);
    FixtureApp::writePlist(framework / "Resources/Info.plist", PlistDict{{"CFBundleShortVersionString", "2.5.0"}});
    EXPECT_EQ(BundleReader::sparkleVersion(app), "2.5.0") << "unreadable candidates and pipes are skipped";

    FixtureApp::writePlist(framework / "Versions/B/Resources/Info.plist",
                           PlistDict{{"CFBundleShortVersionString", "2.6.0"}});
    // The real folder holding the pipe has to go first, since a link can't be created over an
    // existing path. The target "B" is relative to the link, so each later write to Versions/B is
    // also seen through Versions/Current.
    fs::remove_all(framework / "Versions/Current");
    fs::create_directory_symlink("B", framework / "Versions/Current");
    EXPECT_EQ(BundleReader::sparkleVersion(app), "2.6.0") << "Versions/Current comes first";

    // This dictionary has no short version string. The search still ends here and doesn't go on to
    // the 2.5.0 waiting in Resources.
    FixtureApp::writePlist(framework / "Versions/B/Resources/Info.plist", PlistDict{{"CFBundleVersion", "2060"}});
    EXPECT_EQ(BundleReader::sparkleVersion(app), std::nullopt) << "the first dictionary decides";

    FixtureApp::writePlist(framework / "Versions/B/Resources/Info.plist", PlistDict{});
    EXPECT_EQ(BundleReader::sparkleVersion(app), std::nullopt) << "an empty dictionary decides too";

    FixtureApp::writePlist(framework / "Versions/B/Resources/Info.plist", PlistArray{"2.6.0"});
    EXPECT_EQ(BundleReader::sparkleVersion(app), "2.5.0") << "an array is skipped";
}

TEST_F(BundleReaderTest, XPCServicesComeFromTheFirstListableFolder) {
    const fs::path app = minimalApp(PlistDict{});
    const fs::path framework = app / "Contents/Frameworks/Sparkle.framework";
    EXPECT_TRUE(BundleReader::sparkleXPCServices(app).empty());

    // Services are folders, reported without their .xpc ending.
    fs::create_directories(framework / "XPCServices/InstallerStatus.xpc");
    EXPECT_EQ(BundleReader::sparkleXPCServices(app), std::vector<std::string>{"InstallerStatus"});

    // Once Versions/B has services, the framework's top-level folder is no longer consulted, so
    // InstallerStatus disappears from the result. The names come back sorted, not in the order
    // created here, and notes.txt is passed over for lacking the ending.
    for (const char* entry : {"Installer.xpc", "Downloader.xpc", "InstallerConnection.xpc"})
        fs::create_directories(framework / "Versions/B/XPCServices" / entry);
    FixtureApp::write(framework / "Versions/B/XPCServices/notes.txt", "");
    EXPECT_EQ(BundleReader::sparkleXPCServices(app),
              (std::vector<std::string>{"Downloader", "Installer", "InstallerConnection"}));

    // Listable but empty, this folder hides the three services in Versions/B.
    fs::create_directories(framework / "Versions/Current/XPCServices");
    EXPECT_TRUE(BundleReader::sparkleXPCServices(app).empty()) << "an empty first folder decides";
}

} // namespace
} // namespace qm
