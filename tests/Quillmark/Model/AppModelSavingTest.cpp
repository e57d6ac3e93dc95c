/*
 * Tests how the model saves a project: the record in the store, the entry in its project list, the
 * pinned identity and the app icon. Each test builds its own ModelHarness, saves through the model
 * and then compares the in-memory list with what the store loads back. Failures are provoked on
 * disk, by putting a file where the project's folder belongs or by writing text that isn't JSON.
 * The parameterized part plants an icon in different places and checks which file is kept and
 * which source is removed.
 */
#include "ModelHarness.hpp"

#include "Platform/Observation/ObservationTracking.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ModelHarness;

// Goes through the error_code overloads, so a folder that is missing or can't be read gives an
// empty list instead of an exception. Sorting is needed because directory order is unspecified.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        names.push_back(entry->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Creates the parent folders first, so callers can name a path in a folder that doesn't exist yet.
// Tests also use it for files that aren't icons.
void writeIconFile(const fs::path& file, const std::string& text = "icon") {
    fs::create_directories(file.parent_path());
    files::writeAtomically(file, text);
}

TEST(AppModelSaving, StoresTheProjectAndPutsItIntoTheListOnce) {
    ModelHarness h;
    Project first = h.makeProject("Tally", h.root() / "Tally.xcodeproj");
    Project second = h.makeProject("Pebble", h.root() / "Pebble.xcodeproj");

    int changes = 0;
    withObservationTracking([&] { return h->projects.get(); }, [&] { ++changes; });
    h.run(h->saveProject(first));
    EXPECT_EQ(changes, 1);
    h.run(h->saveProject(second));

    // The id is unchanged, so this save must update the first entry rather than add a third one.
    first.name = "Tally Pro";
    h.run(h->saveProject(first));
    const auto list = h->projects.get();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Tally Pro") << "a known project is replaced in place";
    EXPECT_EQ(list[1].id, second.id) << "a new project goes last";
    EXPECT_EQ(h.store().loadProject(first.id)->name, "Tally Pro");
}

TEST(AppModelSaving, KeepsTheStoredPinnedIdentityUnlessTheProjectBringsOne) {
    ModelHarness h;
    Project project = h.makeProject("Tally", h.root() / "Tally.xcodeproj");
    const PinnedIdentity pinned{"com.example.Tally", "PUBLICKEY", "https://example.com/appcast.xml"};
    Project withPin = project;
    withPin.pinned = pinned;
    // Written straight to the store, so the model's own save below meets a pin that it didn't put
    // there.
    h.store().saveProject(withPin);

    // This copy carries no pin. The save must take the stored one over, both in the record and in
    // the list.
    h.run(h->saveProject(project));
    EXPECT_EQ(h.store().loadProject(project.id)->pinned, pinned);
    EXPECT_EQ(h->project(project.id)->pinned, pinned);

    const PinnedIdentity other{"com.example.Tally", "OTHERKEY", "https://example.com/appcast.xml"};
    withPin.pinned = other;
    h.run(h->saveProject(withPin));
    EXPECT_EQ(h.store().loadProject(project.id)->pinned, other);
}

TEST(AppModelSaving, AnUnreadableStoredRecordIsSavedOverWithoutAPin) {
    ModelHarness h;
    Project project = h.makeProject("Tally", h.root() / "Tally.xcodeproj");
    writeIconFile(h.store().projectFolder(project.id) / "project.json", "{ not json");
    h.run(h->saveProject(project));
    EXPECT_EQ(h.store().loadProject(project.id)->pinned, std::nullopt);
}

TEST(AppModelSaving, AFailedWriteReachesTheCallerAndLeavesTheListAlone) {
    ModelHarness h;
    Project project = h.makeProject("Tally", h.root() / "Tally.xcodeproj");
    // Puts the project into the list under its old name, which the failed save below must leave
    // standing.
    h.run(h->saveProject(project));
    // The project's folder becomes a file: the record can't be written.
    fs::remove_all(h.store().projectFolder(project.id));
    writeIconFile(h.store().projectFolder(project.id), "in the way");

    Project renamed = project;
    renamed.name = "Renamed";
    EXPECT_ANY_THROW(h.run(h->saveProject(renamed)));
    EXPECT_EQ(h->project(project.id)->name, "Tally");
}

TEST(AppModelSaving, SavingWithoutWaitingShowsAFailure) {
    ModelHarness h;
    Project project = h.makeProject("Tally", h.root() / "Tally.xcodeproj");
    writeIconFile(h.store().projectFolder(project.id), "in the way");
    h->saveProjectWithoutWaiting(project);
    // There is no task to wait for here, so the queue runs until the alert appears. The assertion
    // guards the indexing that follows.
    ASSERT_TRUE(h.runUntil([&] { return !h.alerts.alerts.empty(); }));
    EXPECT_EQ(h.alerts.alerts[0].messageText, "Something went wrong");
    EXPECT_FALSE(h.alerts.alerts[0].informativeText.empty());
}

struct IconCase {
    std::string name;
    /// Where the icon is, relative to the harness root; "<icons>" is the app's icons cache folder.
    std::string source;
    // When false, the saved path must stay as given and the source must stay in place.
    bool copied;
    /// Whether the folder (or file) the source came from is gone afterwards.
    bool scratchRemoved;
    // Expected extension of the kept copy; a source without one is kept as ".icns". Not checked
    // when nothing is copied.
    std::string extension;
};

class KeepingIcons : public ::testing::TestWithParam<IconCase> {};

TEST_P(KeepingIcons, CopiesIntoTheIconFolderAndRemovesOnlyItsOwnScratch) {
    const IconCase& c = GetParam();
    ModelHarness h;
    Project project = h.makeProject("Tally", h.root() / "Tally.xcodeproj");
    std::string relative = c.source;
    fs::path source;
    // rfind with position 0 tests for a prefix. "<icons>/" has 8 characters and "<kept>/" has 7,
    // hence the two substr offsets.
    if (relative.rfind("<icons>/", 0) == 0)
        source = h.env().iconsFolder() / relative.substr(8);
    else if (relative.rfind("<kept>/", 0) == 0)
        source = h->iconFolder(project.id) / relative.substr(7);
    else
        source = h.root() / relative;
    writeIconFile(source);
    // Both of these leftovers must be gone after a copy: the folder may then hold one file only.
    writeIconFile(h->iconFolder(project.id) / "AppIcon-1.icns", "older copy");
    writeIconFile(h->iconFolder(project.id) / "notes.txt", "something else");
    project.appIconPath = source.string();

    h.run(h->saveProject(project));
    const Project saved = *h->project(project.id);
    const auto kept = entries(h->iconFolder(project.id));
    if (c.copied) {
        ASSERT_EQ(kept.size(), 1u) << "only the new copy stays";
        EXPECT_EQ(kept[0].rfind("AppIcon-", 0), 0u);
        EXPECT_EQ(fs::path(kept[0]).extension(), c.extension);
        EXPECT_EQ(saved.appIconPath, (h->iconFolder(project.id) / kept[0]).string());
        EXPECT_EQ(h.store().loadProject(project.id)->appIconPath, saved.appIconPath);
        // What counts as scratch is the parent folder if it has the prefix, otherwise the icon
        // file itself. For CompiledIconFile the parent is the icons folder, so the file is
        // checked.
        const fs::path scratch =
            source.parent_path().filename().string().rfind("Quillmark-icon-", 0) == 0 ? source.parent_path() : source;
        EXPECT_EQ(!fs::exists(scratch), c.scratchRemoved) << scratch;
        if (!c.scratchRemoved) {
            EXPECT_TRUE(fs::exists(source)) << "a folder the app didn't make keeps its icon";
        }
    } else {
        EXPECT_EQ(saved.appIconPath, source.string());
        EXPECT_TRUE(fs::exists(source));
    }
}

// Removal takes both the icons folder and a name with a full id: the same name under "tmp" stays,
// and so does "Quillmark-icon-mine" inside the icons folder.
INSTANTIATE_TEST_SUITE_P(
    AppModelSaving, KeepingIcons,
    ::testing::Values(
        IconCase{"BuiltAppScratchFolder", "<icons>/Quillmark-icon-6F9619FF-8B86-4011-B42D-00C04FC964FF/AppIcon.icns",
                 true, true, ".icns"},
        IconCase{"CompiledIconFile", "<icons>/Quillmark-icon-6F9619FF-8B86-4011-B42D-00C04FC964FF.icns", true, true,
                 ".icns"},
        IconCase{"ScratchNamedFolderElsewhere", "tmp/Quillmark-icon-6F9619FF-8B86-4011-B42D-00C04FC964FF/AppIcon.icns",
                 true, false, ".icns"},
        IconCase{"FolderInIconsWithoutAnId", "<icons>/Quillmark-icon-mine/AppIcon.icns", true, false, ".icns"},
        IconCase{"UsersOwnFolder", "Assets/AppIcon.png", true, false, ".png"},
        IconCase{"NoExtension", "Assets/AppIcon", true, false, ".icns"},
        IconCase{"AlreadyKept", "<kept>/AppIcon-5.icns", false, false, ""}),
    [](const auto& info) { return info.param.name; });

TEST(AppModelSaving, AMissingIconLeavesThePathAsItWas) {
    ModelHarness h;
    Project project = h.makeProject("Tally", h.root() / "Tally.xcodeproj");
    // The file is never created. The save must still succeed, and it must not leave an empty icon
    // folder behind.
    project.appIconPath = (h.root() / "gone.icns").string();
    h.run(h->saveProject(project));
    EXPECT_EQ(h->project(project.id)->appIconPath, project.appIconPath);
    EXPECT_FALSE(fs::exists(h->iconFolder(project.id)));
}

} // namespace
} // namespace qm
