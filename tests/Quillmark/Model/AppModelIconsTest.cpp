/*
 * Checks how the model learns a project's Sparkle version and app icon from the Xcode project, and
 * when it keeps what it had. Each test starts from a sample project copied into the harness's
 * folder and saved through the model. Refreshing changes the model's record, which is then
 * compared with the store's. The last test calls no refresh and only asks which icon paths count
 * as kept.
 */
#include "ModelHarness.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ModelHarness;

/// The sample app Pebble (Sparkle pinned, a real icon set) connected to the model.
struct PebbleFixture {
    ModelHarness h;
    Project project;

    PebbleFixture() {
        const fs::path folder = h.copySampleProject("Pebble");
        project = h.makeProject("Pebble", folder / "Pebble.xcodeproj");
        h.run(h->saveProject(project));
    }
    // Gives the model's present record, as the project member stays as it was first saved. The
    // project must still be in the model, since the result is dereferenced unchecked.
    Project current() { return *h->project(project.id); }
};

TEST(AppModelIcons, TheSparkleVersionIsReadFromTheProjectAndSaved) {
    PebbleFixture f;
    f.h->refreshSparkleVersion(f.project.id);
    const auto version = f.current().sparkleVersion;
    ASSERT_TRUE(version.has_value());
    // The model has the version at once, but its save lands later, so the queue has to run until
    // the store agrees.
    ASSERT_TRUE(f.h.runUntil([&] { return f.h.store().loadProject(f.project.id)->sparkleVersion == version; }));

    // A project that names no Sparkle keeps the version it had.
    Project moved = f.current();
    moved.containerPath = (f.h.root() / "nowhere.xcodeproj").string();
    moved.projectFilePath = moved.containerPath;
    f.h.run(f.h->saveProject(moved));
    f.h->refreshSparkleVersion(f.project.id);
    EXPECT_EQ(f.current().sparkleVersion, version);
}

TEST(AppModelIcons, TheIconIsCompiledFromTheAssetCatalogAndKept) {
    PebbleFixture f;
    EXPECT_FALSE(f.h->hasCachedIcon(f.current()));
    f.h.run(f.h->refreshIcon(f.project.id));
    const Project saved = f.current();
    // On failure the message shows the first alert, if there was one.
    ASSERT_TRUE(saved.appIconPath) << (f.h.alerts.alerts.empty() ? "" : f.h.alerts.alerts[0].informativeText);
    EXPECT_TRUE(f.h->hasCachedIcon(saved));
    EXPECT_EQ(fs::path(*saved.appIconPath).parent_path(), f.h->iconFolder(f.project.id));
    ASSERT_TRUE(saved.appIconSource);
    EXPECT_EQ(fs::path(*saved.appIconSource).filename(), "Assets.xcassets");
    EXPECT_EQ(f.h.store().loadProject(f.project.id)->appIconPath, saved.appIconPath);
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(f.h.env().iconsFolder()))
        leftovers.push_back(entry.path().filename().string());
    // The kept icon lies outside this folder, so whatever is found here was left behind by the
    // compile. The message is evaluated only on failure, so front() isn't called on an empty list.
    EXPECT_TRUE(leftovers.empty()) << leftovers.front();
}

TEST(AppModelIcons, NoIconSetOrNoCompilerChangesNothing) {
    PebbleFixture f;
    Project named = f.current();
    named.appIconName = "Nope";
    f.h.run(f.h->saveProject(named));
    f.h.run(f.h->refreshIcon(f.project.id));
    EXPECT_EQ(f.current().appIconPath, std::nullopt);

    // The name is cleared first, so that the missing tools are the only reason left for finding no
    // icon.
    named.appIconName.reset();
    f.h.run(f.h->saveProject(named));
    TemporaryFolder noTools("qm-no-tools-");
    f.h.env().tools = ToolPaths(noTools.path());
    f.h.run(f.h->refreshIcon(f.project.id));
    EXPECT_EQ(f.current().appIconPath, std::nullopt);
    EXPECT_EQ(f.current().appIconSource, std::nullopt);
    EXPECT_TRUE(f.h.alerts.alerts.empty());
}

TEST(AppModelIcons, AKeptIconLiesInTheProjectsOwnIconFolder) {
    PebbleFixture f;
    Project project = f.current();
    // Writes the file before asking, so a false answer comes from its folder or its extension and
    // not from its absence. The project isn't saved: the path in the record passed in is what
    // counts.
    const auto check = [&](const fs::path& icon, bool kept) {
        fs::create_directories(icon.parent_path());
        files::writeAtomically(icon, "icns");
        project.appIconPath = icon.string();
        EXPECT_EQ(f.h->hasCachedIcon(project), kept) << icon;
    };
    check(f.h->iconFolder(project.id) / "AppIcon-1.icns", true);
    check(f.h->iconFolder(project.id) / "AppIcon-1.png", false);
    check(f.h->iconFolder(Uuid::random()) / "AppIcon-1.icns", false);
    check(f.h.env().iconsFolder() / "Quillmark-icon-x" / "AppIcon.icns", false);
    // The right folder and extension, but no such file.
    project.appIconPath = (f.h->iconFolder(project.id) / "gone.icns").string();
    EXPECT_FALSE(f.h->hasCachedIcon(project));
}

} // namespace
} // namespace qm
