#include "ProjectIntegration/AppIconCompiler.hpp"
#include "Platform/Plist/PlistSerialization.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"

#include "StandinSupport.hpp"
#include "fakes/CommandOutput.hpp"
#include "fakes/ScriptedToolRunner.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace qm {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path, const std::string& text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(AppIconCompiler, FindsTheIconSource) {
    TemporaryFolder folder;
    const fs::path root = folder.path();
    EXPECT_FALSE(AppIconCompiler::findIconSource(root / "missing", "AppIcon"));
    for (const char* ignored : {"build/A.xcassets", "Pods/A.xcassets", "DerivedData/A.xcassets",
                                "node_modules/A.xcassets", "App.xcodeproj/A.xcassets", ".hidden/A.xcassets"})
        touch(root / ignored / "AppIcon.appiconset/Contents.json");
    touch(root / "Loose/AppIcon.appiconset/Contents.json");
    touch(root / "Other.xcassets/appicon.appiconset/Contents.json");
    EXPECT_FALSE(AppIconCompiler::findIconSource(root, "AppIcon"));

    touch(root / "App/Assets.xcassets/AppIcon.appiconset/Contents.json");
    EXPECT_EQ(AppIconCompiler::findIconSource(root, "AppIcon"), root / "App/Assets.xcassets");
    // An icon document anywhere wins over an asset catalog met earlier.
    touch(root / "Zed/Icons/AppIcon.icon/icon.json");
    EXPECT_EQ(AppIconCompiler::findIconSource(root, "AppIcon"), root / "Zed/Icons/AppIcon.icon");
}

TEST(AppIconCompiler, CompilesThroughTheStandInIntoThePrivateCache) {
    testing::SampleCopy copy("Pebble");
    ProcessToolRunner runner(testing::testEnvironment(copy.folder.path()));
    const fs::path cache = copy.folder.path() / "Caches";
    AppIconCompiler compiler(runner, testing::standinPaths(), cache);
    const auto icon = compiler.compile(copy.root / "Pebble/Assets.xcassets", "AppIcon", std::nullopt, {});
    EXPECT_EQ(icon.parent_path(), cache / "Icons");
    EXPECT_TRUE(icon.filename().string().starts_with("Quillmark-icon-"));
    struct stat info {};
    ASSERT_EQ(::stat((cache / "Icons").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The working folder is gone; only the icon stays.
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(cache / "Icons"))
        left.push_back(e.path());
    EXPECT_EQ(left, std::vector<fs::path>{icon});

    const auto listing = fakes::runCommand("icns2png -l '" + icon.string() + "' 2>/dev/null");
    for (const char* element : {"'icp4'", "'ic11'", "'icp5'", "'ic12'", "'ic07'"})
        EXPECT_NE(listing.text.find(element), std::string::npos) << element << "\n" << listing.text;
    EXPECT_NE(listing.text.find("5 elements total"), std::string::npos) << listing.text;

    try {
        compiler.compile(copy.root / "Pebble/Assets.xcassets", "Missing", "13.0", {});
        ADD_FAILURE();
    } catch (const AppIconError& e) {
        EXPECT_NE(e.detail().find("None of the input catalogs contained a matching stand-alone icon set or app icon "
                                  "set named  \"Missing\"."),
                  std::string::npos)
            << e.what();
    }
    // A broken PNG is refused the way actool does.
    std::ofstream(copy.root / "Pebble/Assets.xcassets/AppIcon.appiconset/icon_16x16.png") << "not a png";
    EXPECT_THROW(compiler.compile(copy.root / "Pebble/Assets.xcassets", "AppIcon", std::nullopt, {}), AppIconError);
}

TEST(AppIconCompiler, PlansAndFailureTexts) {
    TemporaryFolder folder;
    fakes::ScriptedToolRunner runner;
    std::string longOutput;
    for (int i = 0; i < 500; ++i)
        longOutput += "line " + std::to_string(i) + "\n";
    runner.answer(fakes::ScriptedToolRunner::output(0, "ok"));
    runner.answer(fakes::ScriptedToolRunner::output(1, longOutput, "E"));
    AppIconCompiler compiler(runner, ToolPaths("/usr/bin"), folder.path());
    try {
        compiler.compile("/p/Assets.xcassets", "AppIcon", std::nullopt, {{"DEVELOPER_DIR", "/X"}});
        ADD_FAILURE();
    } catch (const AppIconError& e) {
        EXPECT_STREQ(e.what(), "actool didn't produce the icon. ok");
    }
    try {
        compiler.compile("/p/Assets.xcassets", "AppIcon", "13.0", {});
        ADD_FAILURE();
    } catch (const AppIconError& e) {
        EXPECT_EQ(e.detail().size(), 600u);
        EXPECT_TRUE(e.detail().ends_with("line 499\nE"));
    }
    const auto plan = runner.plans().front();
    EXPECT_EQ(plan.executable, "/usr/bin/xcrun");
    EXPECT_EQ(plan.timeout, 90);
    EXPECT_EQ(plan.environment.at("DEVELOPER_DIR"), "/X");
    ASSERT_EQ(plan.arguments.size(), 15u);
    EXPECT_EQ(plan.arguments[0], "actool");
    EXPECT_EQ(plan.arguments[1], "/p/Assets.xcassets");
    EXPECT_EQ(plan.arguments[7], "14.0");
    EXPECT_EQ(fs::path(plan.arguments[11]).filename(), "partial.plist");
    EXPECT_EQ(plan.arguments[14], "--errors");
    // Each compile's own folder is gone again.
    EXPECT_TRUE(fs::is_empty(folder.path() / "Icons"));
}

TEST(AppIconCompiler, FindsTheIconOfABuiltApp) {
    TemporaryFolder folder;
    const fs::path app = folder.path() / "My.app";
    EXPECT_FALSE(AppIconCompiler::builtAppIconURL(app));
    for (const bool binary : {false, true})
        for (const char* name : {"AppIcon", "AppIcon.icns"}) {
            const PlistValue info = PlistDict{{"CFBundleIconFile", name}};
            fs::create_directories(app / "Contents");
            if (binary) {
                const Bytes b = PlistSerialization::binary(info);
                std::ofstream(app / "Contents/Info.plist", std::ios::binary)
                    .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
            } else {
                std::ofstream(app / "Contents/Info.plist") << PlistSerialization::xml(info);
            }
            fs::remove_all(app / "Contents/Resources");
            EXPECT_FALSE(AppIconCompiler::builtAppIconURL(app));
            touch(app / "Contents/Resources/AppIcon.icns");
            EXPECT_EQ(AppIconCompiler::builtAppIconURL(app), app / "Contents/Resources/AppIcon.icns");
        }
}

} // namespace
} // namespace qm
