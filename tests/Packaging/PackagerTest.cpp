/*
 * Pins down the tool runs that Packager plans and the folder changes it makes around them, without
 * starting a real tool. ScriptedToolRunner records each CommandPlan and hands out queued answers
 * in the order they were queued; with none queued, a run succeeds and does nothing. So a change on
 * disk comes from Packager or from the test itself. Where the state between two runs matters, a
 * respond callback looks at the disk at the moment a tool would start.
 */
#include "Packaging/Packager.hpp"

#include "Packaging/PackagingError.hpp"
#include "Platform/Files/Files.hpp"
#include "ReleaseCore/Tools/ToolLaunchError.hpp"
#include "fakes/ScriptedToolRunner.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using fakes::ScriptedToolRunner;

// packager_ works through the same runner_ that the tests question, so runner_ has to be declared,
// and thus built, before it. gtest makes a new fixture for each test, so plans and answers don't
// carry over.
class PackagerTest : public ::testing::Test {
protected:
    TemporaryFolder folder_{"packager-"};
    ScriptedToolRunner runner_;
    Packager packager_{runner_, ToolPaths("/tools")};

    fs::path path(const std::string& relative) const { return folder_.path() / relative; }
};

TEST_F(PackagerTest, ZipReplacesAnOlderFileAndMakesItsFolder) {
    files::createPrivateFolder(path("out"));
    files::writeAtomically(path("out/Old.zip"), "old");
    packager_.makeZip(path("App.app"), path("out/Old.zip"));
    // The scripted ditto writes nothing, so the old file is gone only because Packager deleted it.
    EXPECT_FALSE(fs::exists(path("out/Old.zip")));

    packager_.makeZip(path("App.app"), path("new/deeper/App.zip"));
    EXPECT_TRUE(fs::is_directory(path("new/deeper")));
    const std::vector<CommandPlan> expected{
        {"/tools/ditto",
         {"-c", "-k", "--sequesterRsrc", "--keepParent", path("App.app").string(), path("out/Old.zip").string()},
         {},
         {},
         900.0},
        {"/tools/ditto",
         {"-c", "-k", "--sequesterRsrc", "--keepParent", path("App.app").string(), path("new/deeper/App.zip").string()},
         {},
         {},
         900.0},
    };
    EXPECT_EQ(runner_.plans(), expected);
}

TEST_F(PackagerTest, AFailedZipRunIsAPackagingError) {
    runner_.answer(ScriptedToolRunner::output(1, "", "ditto: App.app: No such file or directory\n"));
    try {
        packager_.makeZip(path("App.app"), path("App.zip"));
        FAIL() << "no error";
    } catch (const PackagingError& e) {
        EXPECT_EQ(std::string(e.what()), "ditto failed: ditto: App.app: No such file or directory");
    }
    // The exit code is 0 here and only the last flag tells of the time-out, so a check of the exit
    // code alone would miss it.
    runner_.answer(ScriptedToolRunner::output(0, "", "", true));
    EXPECT_THROW(packager_.makeZip(path("App.app"), path("App.zip")), PackagingError) << "a time-out";
}

TEST_F(PackagerTest, DiskImageRunsCopyImageAndSignatureInOrder) {
    const fs::path staging = path("work/dmg-staging");
    const fs::path image = path("final/Example 1.0.dmg");
    files::createPrivateFolder(staging);
    files::writeAtomically(staging / "leftover", "x");
    bool linkThereDuringImage = false;
    bool stagingGoneBeforeSigning = false;
    // The checks run inside the callback because the staging folder is gone again by the time
    // makeDiskImage returns. A run is known by its first argument: create for hdiutil, --force for
    // codesign; ditto's is the app's path and matches neither.
    runner_.respond([&](const CommandPlan& plan) {
        if (plan.arguments.front() == "create")
            linkThereDuringImage =
                fs::read_symlink(staging / "Applications") == "/Applications" && !fs::exists(staging / "leftover");
        if (plan.arguments.front() == "--force")
            stagingGoneBeforeSigning = !fs::exists(staging);
        return ToolOutput{};
    });

    for (bool timestamp : {false, true}) {
        packager_.makeDiskImage(path("App.app"), "Example 1.0", image, staging, timestamp ? "Developer ID" : "-",
                                timestamp);
    }
    EXPECT_TRUE(linkThereDuringImage);
    EXPECT_TRUE(stagingGoneBeforeSigning);
    EXPECT_TRUE(fs::is_directory(path("final")));
    const auto plans = runner_.plans();
    // Two passes of three runs each give 6 plans: 0 to 2 are the ad hoc pass, 3 to 5 the one with
    // a timestamp, so plans[5] is the second signature.
    ASSERT_EQ(plans.size(), 6u);
    const std::vector<CommandPlan> first{
        {"/tools/ditto", {path("App.app").string(), (staging / "App.app").string()}, {}, {}, 900.0},
        {"/tools/hdiutil",
         {"create", "-volname", "Example 1.0", "-srcfolder", staging.string(), "-ov", "-format", "UDZO",
          image.string()},
         {},
         {},
         1800.0},
        {"/tools/codesign", {"--force", "--sign", "-", image.string()}, {}, {}, 300.0},
    };
    EXPECT_EQ(std::vector<CommandPlan>(plans.begin(), plans.begin() + 3), first);
    EXPECT_EQ(
        plans[5],
        (CommandPlan{
            "/tools/codesign", {"--force", "--sign", "Developer ID", "--timestamp", image.string()}, {}, {}, 300.0}));
}

TEST_F(PackagerTest, AFailedImageRunLeavesTheStagingFolderAndSignsNothing) {
    const fs::path staging = path("dmg-staging");
    // The first answer lets the copy pass and the second fails the image. The Applications link
    // still being there shows that staging isn't removed on this path, and a count of 2 shows that
    // codesign wasn't started.
    runner_.answer(ToolOutput{});
    runner_.answer(ScriptedToolRunner::output(1, "", "hdiutil: create failed - No space left on device\n"));
    try {
        packager_.makeDiskImage(path("App.app"), "Example 1.0", path("Example.dmg"), staging, "-", false);
        FAIL() << "no error";
    } catch (const PackagingError& e) {
        EXPECT_EQ(e.tool(), "hdiutil");
        EXPECT_EQ(std::string(e.what()), "hdiutil failed: hdiutil: create failed - No space left on device");
    }
    EXPECT_TRUE(fs::is_symlink(staging / "Applications"));
    EXPECT_EQ(runner_.plans().size(), 2u);
}

TEST_F(PackagerTest, FailedCopyAndSignatureNameTheirTools) {
    runner_.answer(ScriptedToolRunner::output(1, "copy failed"));
    try {
        packager_.makeDiskImage(path("App.app"), "V", path("a.dmg"), path("s1"), "-", false);
        FAIL();
    } catch (const PackagingError& e) {
        EXPECT_EQ(e.tool(), "ditto");
    }
    // The first call stopped at its copy and used one answer, so these three line up with the
    // copy, the image and the signature of the second call.
    runner_.answer(ToolOutput{});
    runner_.answer(ToolOutput{});
    runner_.answer(ScriptedToolRunner::output(1, "", "error: The specified item could not be found in the keychain."));
    try {
        packager_.makeDiskImage(path("App.app"), "V", path("a.dmg"), path("s2"), "Developer ID", true);
        FAIL();
    } catch (const PackagingError& e) {
        EXPECT_EQ(e.tool(), "codesign");
    }
}

TEST_F(PackagerTest, MountedImageAlwaysDetachesAfterASuccessfulAttach) {
    const fs::path mount = path("mnt/point");
    const int value = packager_.withMountedImage(path("a.dmg"), mount, [&](const fs::path& at) {
        EXPECT_EQ(at, mount);
        EXPECT_TRUE(fs::is_directory(mount));
        return 7;
    });
    EXPECT_EQ(value, 7);
    const std::vector<CommandPlan> expected{
        {"/tools/hdiutil",
         {"attach", "-readonly", "-nobrowse", "-noautoopen", "-mountpoint", mount.string(), path("a.dmg").string()},
         {},
         {},
         300.0},
        {"/tools/hdiutil", {"detach", mount.string(), "-force"}, {}, {}, 120.0},
    };
    EXPECT_EQ(runner_.plans(), expected);

    struct BodyError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // The body throws and the detach fails too: the caller must still get the body's own error,
    // not a PackagingError about the detach.
    runner_.answer(ToolOutput{});
    runner_.answer(ScriptedToolRunner::output(16, "", "hdiutil: couldn't eject \"disk4\" - Resource busy"));
    EXPECT_THROW(packager_.withMountedImage(path("a.dmg"), mount, [](const fs::path&) -> int { throw BodyError("x"); }),
                 BodyError);
    // Two plans per call make 4: the mount folder left by the first call exists but is empty, so
    // no extra detach runs before the attach.
    EXPECT_EQ(runner_.plans().size(), 4u);
    EXPECT_EQ(runner_.plans()[3].arguments.front(), "detach");
    EXPECT_TRUE(fs::is_directory(mount)) << "the mount point stays";
}

TEST_F(PackagerTest, WhatAnEarlierRunLeftAtTheMountPointIsDetachedAndClearedFirst) {
    // The detach run finds nothing attached (the scripted tool does nothing): the leftover is cleared all the same.
    const fs::path mount = path("mnt");
    fs::create_directories(mount / "Example.app" / "Contents");
    files::writeAtomically(mount / "Example.app" / "Contents" / "Info.plist", "left behind");
    bool empty = false;
    packager_.withMountedImage(path("a.dmg"), mount, [&](const fs::path& at) { empty = fs::is_empty(at); });
    EXPECT_TRUE(empty);
    std::vector<std::string> verbs;
    for (const auto& plan : runner_.plans())
        verbs.push_back(plan.arguments.front());
    // The first detach is there because the folder wasn't empty; the last is the usual one after
    // the body.
    EXPECT_EQ(verbs, (std::vector<std::string>{"detach", "attach", "detach"}));
}

TEST_F(PackagerTest, AFailedAttachRunsNoBodyAndNoDetach) {
    // With the image never attached there's nothing to detach, so the attach has to be the one
    // recorded run.
    runner_.answer(ScriptedToolRunner::output(1, "", "hdiutil: attach failed - image not recognized"));
    bool ran = false;
    try {
        packager_.withMountedImage(path("a.dmg"), path("mnt"), [&](const fs::path&) { ran = true; });
        FAIL();
    } catch (const PackagingError& e) {
        EXPECT_EQ(std::string(e.what()), "hdiutil attach failed: hdiutil: attach failed - image not recognized");
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(runner_.plans().size(), 1u);
}

TEST_F(PackagerTest, ADetachThatCantStartDoesntHideTheBodysValue) {
    // Here the detach throws instead of returning a failed output, the other way a run can go
    // wrong; the body's result has to come through all the same.
    runner_.respond([](const CommandPlan& plan) -> ToolOutput {
        if (plan.arguments.front() == "detach")
            throw ToolLaunchError(plan, "No such file or directory");
        return ToolOutput{};
    });
    EXPECT_EQ(packager_.withMountedImage(path("a.dmg"), path("mnt"), [](const fs::path&) { return std::string("ok"); }),
              "ok");
}

TEST_F(PackagerTest, AFolderThatCantBeMadeFailsBeforeAnyRun) {
    // A regular file stands where a parent folder is needed, so making the folder fails. The
    // FileError with no recorded plan shows that folders are made before a tool starts.
    files::writeAtomically(path("file"), "x");
    EXPECT_THROW(packager_.makeZip(path("App.app"), path("file/sub/App.zip")), FileError);
    EXPECT_THROW(packager_.withMountedImage(path("a.dmg"), path("file/mnt"), [](const fs::path&) {}), FileError);
    EXPECT_TRUE(runner_.plans().empty());
}

} // namespace
} // namespace qm
