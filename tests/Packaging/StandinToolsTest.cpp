// The stand-in ditto, hdiutil and codesign on their own: what they refuse matters as much as what they do.
#include "Platform/Files/Files.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "ReleaseCore/Tools/ToolPaths.hpp"
#include "fakes/FixtureApp.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using fakes::FixtureApp;

// These are the same programs that the end-to-end tests package with, so the behaviour those tests
// build on is held fixed here.
const ToolPaths standins{fs::path(QM_BINARY_DIR) / "standins" / "bin"};

class StandinToolsTest : public ::testing::Test {
protected:
    TemporaryFolder folder_{"standin-tools-"};
    ProcessToolRunner runner_{ProcessToolRunner::processEnvironment()};

    ToolOutput run(const std::string& executable, std::vector<std::string> arguments) {
        return runner_.runCollectingOutput(CommandPlan{executable, std::move(arguments), {}, {}, 120.0});
    }
    fs::path path(const std::string& relative) const { return folder_.path() / relative; }
};

TEST_F(StandinToolsTest, DittoCopyKeepsLinksAndModes) {
    const fs::path app = FixtureApp{}.writeInto(path("src"));
    // The target's parent dst doesn't exist yet, so the copy also has to make it.
    const ToolOutput out = run(standins.ditto(), {app.string(), path("dst/Example.app").string()});
    ASSERT_TRUE(out.succeeded()) << out.combinedText();
    const fs::path framework = path("dst/Example.app/Contents/Frameworks/Sparkle.framework");
    // read_symlink throws on anything but a link, so a link copied as the folder it leads to fails
    // here. The targets stay relative; made absolute, they'd lead back into the source.
    EXPECT_EQ(fs::read_symlink(framework / "Versions/Current"), "B");
    EXPECT_EQ(fs::read_symlink(framework / "Sparkle"), "Versions/Current/Sparkle");
    EXPECT_EQ(fs::status(path("dst/Example.app/Contents/MacOS/Example")).permissions(), fs::perms(0755));
    EXPECT_EQ(files::read(path("dst/Example.app/Contents/Info.plist")), files::read(app / "Contents/Info.plist"));
}

TEST_F(StandinToolsTest, DittoRefusesArchivesThatReachOutOfTheDestination) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    // Entries a hostile zip may hold: a climbing path, an absolute path, links that lead out.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"climb", "z.writestr('top/../../evil.txt', 'x')"},
        {"absolute", "z.writestr('/tmp/evil.txt', 'x')"},
        {"absolute link", "i = zipfile.ZipInfo('top/etc'); i.external_attr = 0o120777 << 16; z.writestr(i, '/etc')"},
        {"climbing link", "i = zipfile.ZipInfo('top/up'); i.external_attr = 0o120777 << 16; z.writestr(i, '../..')"},
        // Each link looks inside on its own, but out leads through up to the destination's parent.
        {"chained links", "i = zipfile.ZipInfo('top/up'); i.external_attr = 0o120777 << 16; z.writestr(i, '..')\n"
                          "j = zipfile.ZipInfo('top/out'); j.external_attr = 0o120777 << 16; z.writestr(j, 'up/..')"},
    };
    // In the scripts, 0o120777 << 16 sets the Unix mode in the upper half of external_attr to a
    // symbolic link, whose stored text is its target. In the chained case top/up leads to the
    // destination and top/out goes through it to the parent, though top/up/.. read as plain text
    // would come back to top.
    for (const auto& [name, entry] : cases) {
        SCOPED_TRACE(name);
        const fs::path zip = path(name + ".zip");
        // top/fine.txt goes in ahead of the refused entry. An extraction that checked entries one
        // by one while writing would already have put it on disk, so its absence shows that the
        // refusal comes before the first write.
        const std::string script = "import zipfile\nz = zipfile.ZipFile('" + zip.string() +
                                   "', 'w')\nz.writestr('top/fine.txt', 'fine')\n" + entry + "\nz.close()\n";
        ASSERT_TRUE(run("/usr/bin/python3", {"-c", script}).succeeded());
        const fs::path target = path("out-" + name);
        const ToolOutput out = run(standins.ditto(), {"-x", "-k", zip.string(), target.string()});
        EXPECT_FALSE(out.succeeded());
        EXPECT_FALSE(fs::exists(target / "top/fine.txt")) << "nothing is written from a refused archive";
    }
    EXPECT_FALSE(fs::exists(folder_.path().parent_path() / "evil.txt"));
}

// keep was never attached, so even -force mustn't make detach clear it. The file is read again
// after each refusal.
TEST_F(StandinToolsTest, HdiutilNeverEmptiesAFolderItDidntAttach) {
    files::createPrivateFolder(path("keep"));
    files::writeAtomically(path("keep/precious.txt"), "mine");
    const ToolOutput detach = run(standins.hdiutil(), {"detach", path("keep").string(), "-force"});
    EXPECT_FALSE(detach.succeeded());
    EXPECT_EQ(files::read(path("keep/precious.txt")), "mine");

    // The image is a real one, so what stands in the way of the attach is the occupied folder.
    // Packager clears leftovers from the mount folder beforehand and so doesn't meet this refusal.
    const fs::path app = FixtureApp{}.writeInto(path("staging"));
    ASSERT_TRUE(run(standins.hdiutil(), {"create", "-volname", "Example", "-srcfolder", path("staging").string(), "-ov",
                                      "-format", "UDZO", path("Example.dmg").string()})
                    .succeeded());
    const ToolOutput attach = run(standins.hdiutil(), {"attach", "-readonly", "-nobrowse", "-noautoopen", "-mountpoint",
                                                    path("keep").string(), path("Example.dmg").string()});
    EXPECT_FALSE(attach.succeeded()) << "the mount point is in use";
    EXPECT_NE(attach.combinedText().find("Resource busy"), std::string::npos) << attach.combinedText();
    EXPECT_EQ(files::read(path("keep/precious.txt")), "mine");
    EXPECT_FALSE(fs::exists(path("keep/Example.app")));
}

TEST_F(StandinToolsTest, HdiutilCreateDoesntOverwriteWithoutOv) {
    files::createPrivateFolder(path("staging"));
    // These bytes aren't an image; finding them unchanged shows that create refused without
    // touching the file. Packager passes -ov, so its own runs do replace an older image.
    files::writeAtomically(path("Example.dmg"), "earlier");
    const ToolOutput out =
        run(standins.hdiutil(), {"create", "-volname", "Example", "-srcfolder", path("staging").string(), "-format",
                              "UDZO", path("Example.dmg").string()});
    EXPECT_FALSE(out.succeeded());
    EXPECT_EQ(files::read(path("Example.dmg")), "earlier");
}

TEST_F(StandinToolsTest, CodesignNeedsForceToReplaceASignature) {
    const fs::path app = FixtureApp{}.writeInto(folder_.path());
    // The first signing turns the second into a replacement, which is refused without --force and
    // leaves the app as it was for the third. Packager passes --force when it signs an image.
    ASSERT_TRUE(run(standins.codesign(), {"--sign", "-", app.string()}).succeeded());
    const ToolOutput again = run(standins.codesign(), {"--sign", "-", app.string()});
    EXPECT_FALSE(again.succeeded());
    EXPECT_EQ(again.stderrText(), app.string() + ": is already signed\n");
    EXPECT_TRUE(run(standins.codesign(), {"--force", "--sign", "-", app.string()}).succeeded());

    // nothing.dmg is never written, so there's no file to show a signature of.
    const ToolOutput unsignedDisplay = run(standins.codesign(), {"-d", "--verbose=4", path("nothing.dmg").string()});
    EXPECT_FALSE(unsignedDisplay.succeeded());
}

} // namespace
} // namespace qm
