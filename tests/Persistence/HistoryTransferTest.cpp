#include "StoreFixtures.hpp"

#include "Persistence/HistoryTransferError.hpp"
#include "Persistence/PersistenceError.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "fakes/FileSizeLimit.hpp"
#include "fakes/Thrown.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace qm::testing {
namespace {

ToolOutput runTool(const std::string& executable, std::vector<std::string> arguments) {
    static ProcessToolRunner runner(ProcessToolRunner::processEnvironment());
    return runner.runCollectingOutput(CommandPlan{executable, std::move(arguments), {}, std::nullopt, 120.0});
}

struct ZipEntrySpec {
    std::string name;
    std::string text;
    std::string type = "file";
    std::int64_t repeat = 0;      ///< the text this many times over, deflated
    std::int64_t claimedSize = -1; ///< the size the entry's headers give instead of its real one
};

/// Writes a zip holding exactly these entries (made by Python's zipfile, so hostile names stay as given).
void makeZip(const fs::path& zipFile, const std::vector<ZipEntrySpec>& entries) {
    auto spec = json::Json::array();
    for (const auto& e : entries) {
        auto entry = json::Json{{"name", e.name}, {"text", e.text}, {"type", e.type}};
        if (e.repeat > 0)
            entry["repeat"] = e.repeat;
        if (e.claimedSize >= 0)
            entry["claimedSize"] = e.claimedSize;
        spec.push_back(entry);
    }
    const auto specFile = zipFile.string() + ".json";
    writeFile(specFile, json::compact(spec));
    auto made = runTool("/usr/bin/python3", {QM_TEST_DATA_DIR "/make_zip.py", zipFile.string(), specFile});
    ASSERT_EQ(made.exitCode, 0) << made.combinedText();
}

std::string manifestText(std::int64_t format = 1) {
    return R"j({"apps": [], "exportedAt": "2026-01-01T00:00:00.000Z", "exportedBy": "Quillmark 1.0 (1)", "format": )j" +
           std::to_string(format) + "}";
}

std::vector<std::string> buildsOf(const std::vector<Release>& releases) {
    std::vector<std::string> out;
    for (const auto& r : releases)
        out.push_back(r.build);
    return out;
}

class HistoryTransferTest : public ::testing::Test {
protected:
    TemporaryStore here{"qm-history-a-"};
    TemporaryStore there{"qm-history-b-"};
    fs::path zipFile = here.folder() / "History.zip";
};

TEST_F(HistoryTransferTest, ExportThenImportAddsMergesAndSkips) {
    auto& source = here.store();
    auto added = makeProject("Added App", "com.example.added", at(1));
    added.developerDir = "/Applications/Xcode-beta.app/Contents/Developer";
    auto merged = makeProject("Merged There", "com.example.merged", at(2));
    auto skipped = makeProject("Skipped", "com.example.skipped", at(3));
    for (const auto& p : {added, merged, skipped})
        source.saveProject(p);
    source.saveRelease(makeRelease(added.id, "1"));
    auto uploading = makeRelease(added.id, "2");
    uploading.automaticUploadStartedAt = at(4);
    source.saveRelease(uploading);
    source.saveNotaryLog(bytesOf(R"({"log": 1})"), added.id, "1");
    source.saveImportedFeed(makeFeed({"0.9"}), bytesOf("<rss>added</rss>"), added.id);
    for (const char* b : {"4", "5", "6"})
        source.saveRelease(makeRelease(merged.id, b));
    source.saveNotaryLog(bytesOf("{}"), merged.id, "6");
    source.saveImportedFeed(makeFeed({"3"}), bytesOf("<rss>merged</rss>"), merged.id);
    writeFile(source.releaseFolder(added.id, "2") / "App-1.2.zip", "archives stay home");

    const auto manifest = source.exportHistory(zipFile, "Quillmark 2.0 (200)");
    EXPECT_EQ(manifest.format, 1);
    EXPECT_EQ(manifest.exportedBy, "Quillmark 2.0 (200)");
    EXPECT_EQ(manifest.apps, (std::vector<HistoryManifest::App>{
                                 {added.id, "Added App", "com.example.added", 2, 1},
                                 {merged.id, "Merged There", "com.example.merged", 3, 1},
                                 {skipped.id, "Skipped", "com.example.skipped", 0, 0},
                             }));
    EXPECT_EQ(FileStore::readHistoryManifest(zipFile), manifest);

    auto tested = runTool("/usr/bin/unzip", {"-t", zipFile.string()});
    EXPECT_EQ(tested.exitCode, 0) << tested.combinedText();
    auto listed = runTool("/usr/bin/unzip", {"-Z1", zipFile.string()}).stdoutText();
    const auto a = "Quillmark History/projects/" + added.id.text();
    for (const auto& path : {std::string("Quillmark History/manifest.json"), a + "/project.json",
                             a + "/imported-feed.json", a + "/feed-import.xml", a + "/releases/1/release.json",
                             a + "/releases/1/notary-log.json", a + "/releases/2/release.json"})
        EXPECT_NE(listed.find(path + "\n"), std::string::npos) << path << " missing from\n" << listed;
    EXPECT_EQ(listed.find(".zip\n"), std::string::npos) << listed;

    // The other machine: the merged app under its own id and name, the skipped app's id with another app.
    auto& target = there.store();
    auto local = makeProject("Merged Here", "com.example.merged", at(0));
    local.developerDir = "/Applications/Xcode.app/Contents/Developer";
    target.saveProject(local);
    target.saveRelease(makeRelease(local.id, "5"));
    auto sameID = makeProject("Same Id", "com.example.other", at(5));
    sameID.id = skipped.id;
    target.saveProject(sameID);
    const auto localProjectText = files::read(target.projectFolder(local.id) / "project.json");

    auto result = target.importHistory(zipFile);
    EXPECT_EQ(result.added, std::vector<std::string>{"Added App"});
    EXPECT_EQ(result.addedProjectIDs, std::vector<Uuid>{added.id});
    EXPECT_EQ(result.merged, (std::vector<HistoryImportResult::Merged>{{"Merged Here", 2}}));

    auto addedHere = target.loadProject(added.id);
    ASSERT_TRUE(addedHere);
    EXPECT_EQ(addedHere->developerDir, std::nullopt);
    auto expected = added;
    expected.developerDir.reset();
    EXPECT_EQ(*addedHere, expected);
    const auto addedReleases = target.loadReleases(added.id);
    EXPECT_EQ(buildsOf(addedReleases), (std::vector<std::string>{"2", "1"}));
    for (const auto& r : addedReleases) {
        EXPECT_EQ(r.stagedFolder, std::nullopt);
        EXPECT_EQ(r.automaticUploadStartedAt, std::nullopt) << "an upload begun on the other machine isn't taken up";
        EXPECT_EQ(r.projectID, added.id);
    }
    EXPECT_EQ(files::read(target.releaseFolder(added.id, "1") / "notary-log.json"), R"({"log": 1})");
    EXPECT_EQ(target.loadImportedFeed(added.id), makeFeed({"0.9"}));
    EXPECT_EQ(files::read(target.projectFolder(added.id) / "feed-import.xml"), "<rss>added</rss>");
    EXPECT_FALSE(fs::exists(target.releaseFolder(added.id, "2") / "App-1.2.zip"));

    EXPECT_EQ(files::read(target.projectFolder(local.id) / "project.json"), localProjectText);
    const auto mergedReleases = target.loadReleases(local.id);
    EXPECT_EQ(buildsOf(mergedReleases), (std::vector<std::string>{"6", "5", "4"}));
    for (const auto& r : mergedReleases)
        EXPECT_EQ(r.projectID, local.id);
    EXPECT_FALSE(fs::exists(target.releaseFolder(local.id, "6") / "notary-log.json"));
    EXPECT_EQ(target.loadImportedFeed(local.id), makeFeed({"3"}));
    EXPECT_EQ(target.loadProject(skipped.id), sameID);

    // The same file again adds nothing and merges nothing new.
    auto again = target.importHistory(zipFile);
    EXPECT_TRUE(again.added.empty());
    std::sort(again.merged.begin(), again.merged.end(), [](auto& x, auto& y) { return x.name < y.name; });
    EXPECT_EQ(again.merged, (std::vector<HistoryImportResult::Merged>{{"Added App", 0}, {"Merged Here", 0}}));
}

TEST_F(HistoryTransferTest, MergeKeepsLocalBuildsAndImportedFeed) {
    auto app = makeProject("App", "com.example.app");
    here.store().saveProject(app);
    for (const char* b : {"7", "8", "9"})
        here.store().saveRelease(makeRelease(app.id, b));
    here.store().saveImportedFeed(makeFeed({"1"}), bytesOf("<rss>theirs</rss>"), app.id);
    here.store().exportHistory(zipFile, "x");

    auto local = makeProject("Mine", "com.example.app");
    there.store().saveProject(local);
    auto mine = makeRelease(local.id, "9");
    mine.notes = "local wins";
    there.store().saveRelease(mine);
    there.store().saveImportedFeed(makeFeed({"8"}), bytesOf("<rss>mine</rss>"), local.id);

    auto result = there.store().importHistory(zipFile);
    EXPECT_EQ(result.merged, (std::vector<HistoryImportResult::Merged>{{"Mine", 1}}));
    const auto releases = there.store().loadReleases(local.id);
    EXPECT_EQ(buildsOf(releases), (std::vector<std::string>{"9", "7"}));
    EXPECT_EQ(releases[0].notes, "local wins");
    EXPECT_EQ(there.store().loadImportedFeed(local.id), makeFeed({"8"}));
    EXPECT_EQ(files::read(there.store().projectFolder(local.id) / "feed-import.xml"), "<rss>mine</rss>");
}

TEST_F(HistoryTransferTest, EmptyExportAndRepeatedExport) {
    writeFile(zipFile, "an older file");
    auto manifest = here.store().exportHistory(zipFile, "x");
    EXPECT_TRUE(manifest.apps.empty());
    EXPECT_EQ(runTool("/usr/bin/unzip", {"-Z1", zipFile.string()}).stdoutText(),
              "Quillmark History/\nQuillmark History/manifest.json\n");
    EXPECT_EQ(there.store().importHistory(zipFile), HistoryImportResult{});

    here.store().saveProject(makeProject("App", "com.example.app"));
    EXPECT_EQ(here.store().exportHistory(zipFile, "x").apps.size(), 1u);
    EXPECT_EQ(FileStore::readHistoryManifest(zipFile).apps.size(), 1u);
}

TEST_F(HistoryTransferTest, ExportFailuresArePassedOnAndWriteNoFile) {
    auto app = makeProject("App", "com.example.app");
    here.store().saveProject(app);
    here.store().saveRelease(makeRelease(app.id, "1"));

    const auto unwritable = here.folder() / "missing" / "History.zip";
    try {
        here.store().exportHistory(unwritable, "x");
        ADD_FAILURE() << "exported into a missing folder";
    } catch (const HistoryTransferError& e) {
        EXPECT_EQ(e.kind(), HistoryTransferError::Kind::zip);
        EXPECT_EQ(std::string(e.what()), "The history file couldn't be read or written: " + e.detail());
        EXPECT_FALSE(e.detail().empty());
    }
    EXPECT_FALSE(fs::exists(unwritable.parent_path()));

    // One damaged release file ends the export with the store's own error.
    writeFile(here.store().releaseFolder(app.id, "2") / "release.json", "{");
    try {
        here.store().exportHistory(zipFile, "x");
        ADD_FAILURE() << "exported a damaged release";
    } catch (const PersistenceError& e) {
        EXPECT_EQ(e.kind(), PersistenceError::Kind::unreadable);
        EXPECT_EQ(e.file(), "release.json");
    }
    EXPECT_FALSE(fs::exists(zipFile));
}

// An export cut short by a full disk (here a file size limit) says so, where it read as an input/output error.
TEST_F(HistoryTransferTest, AnExportCutShortByAFullDiskSaysSo) {
    auto& source = here.store();
    const auto app = makeProject("Cut Short", "com.example.cut", at(1));
    source.saveProject(app);
    source.saveImportedFeed(makeFeed({"1.0"}), bytesOf(std::string(64 * 1024, 'f')), app.id);
    const std::string said =
        fakes::saidUnderFileSizeLimit(16 * 1024, [&] { source.exportHistory(zipFile, "Quillmark 2.0 (200)"); });
    EXPECT_TRUE(said.starts_with("Couldn't copy ")) << said;
    EXPECT_TRUE(said.ends_with(std::string("feed-import.xml: ") + std::strerror(EFBIG))) << said;
    EXPECT_FALSE(fs::exists(zipFile));
}

TEST_F(HistoryTransferTest, FilesThatAreNoHistoryAreRefused) {
    struct Case {
        const char* what;
        std::vector<ZipEntrySpec> entries;
    };
    const Case cases[] = {
        {"no top folder", {{"manifest.json", manifestText()}}},
        {"no manifest", {{"Quillmark History/", "", "dir"}, {"Quillmark History/projects/", "", "dir"}}},
        {"damaged manifest", {{"Quillmark History/manifest.json", "{\"format\": 1}"}}},
        {"format zero", {{"Quillmark History/manifest.json", manifestText(0)}}},
        {"manifest is a folder", {{"Quillmark History/manifest.json/", "", "dir"}}},
    };
    for (const auto& c : cases) {
        makeZip(zipFile, c.entries);
        EXPECT_EQ(fakes::thrown<HistoryTransferError>([&] { FileStore::readHistoryManifest(zipFile); }),
                  HistoryTransferError::notAHistoryFile())
            << c.what;
        EXPECT_EQ(fakes::thrown<HistoryTransferError>([&] { there.store().importHistory(zipFile); }),
                  HistoryTransferError::notAHistoryFile())
            << c.what;
    }
    writeFile(zipFile, "plain text");
    auto error = fakes::thrown<HistoryTransferError>([&] { FileStore::readHistoryManifest(zipFile); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "This isn't a Quillmark history file.");
}

TEST_F(HistoryTransferTest, HostileFilesAreRefusedWithNothingWritten) {
    auto app = makeProject("App", "com.example.app");
    const auto folder = "Quillmark History/projects/" + app.id.text() + "/";
    const std::vector<ZipEntrySpec> valid{{"Quillmark History/manifest.json", manifestText()},
                                          {folder + "project.json", json::pretty(json::encode(app))}};
    const auto escapeName = "qm-escape-" + Uuid::random().text();
    const auto outside = fs::temp_directory_path() / escapeName;
    const auto absolute = fs::temp_directory_path() / (escapeName + "-absolute");

    struct Case {
        const char* what;
        ZipEntrySpec extra;
        HistoryTransferError error;
    };
    const Case cases[] = {
        {"climbing entry", {"Quillmark History/../../" + escapeName, "x"}, HistoryTransferError::notAHistoryFile()},
        {"top climbing entry", {"../" + escapeName, "x"}, HistoryTransferError::notAHistoryFile()},
        {"absolute entry", {absolute.string(), "x"}, HistoryTransferError::notAHistoryFile()},
        {"linked feed",
         {folder + "feed-import.xml", "/etc/passwd", "symlink"},
         HistoryTransferError::notAHistoryFile()},
        {"newer format", {"Quillmark History/manifest.json", manifestText(2)}, HistoryTransferError::newerFormat(2)},
    };
    const auto before = tree(there.root());
    for (const auto& c : cases) {
        auto entries = valid;
        if (c.extra.name == "Quillmark History/manifest.json")
            entries[0] = c.extra;
        else
            entries.push_back(c.extra);
        makeZip(zipFile, entries);
        EXPECT_EQ(fakes::thrown<HistoryTransferError>([&] { there.store().importHistory(zipFile); }), c.error)
            << c.what;
        EXPECT_EQ(fakes::thrown<HistoryTransferError>([&] { FileStore::readHistoryManifest(zipFile); }), c.error)
            << c.what;
        EXPECT_FALSE(fs::exists(outside)) << c.what;
        EXPECT_FALSE(fs::exists(absolute)) << c.what;
        EXPECT_EQ(tree(there.root()), before) << c.what;
    }
    EXPECT_STREQ(HistoryTransferError::newerFormat(2).what(),
                 "This history file was made by a newer Quillmark (format 2). Update Quillmark to import it.");
}

/// Points the temporary folder at a folder of the test's own while it lives.
class OwnTemporaryFolder {
public:
    explicit OwnTemporaryFolder(fs::path folder) : folder_(std::move(folder)) {
        if (const char* old = std::getenv("TMPDIR"))
            old_ = old;
        fs::create_directories(folder_);
        ::setenv("TMPDIR", folder_.c_str(), 1);
    }
    ~OwnTemporaryFolder() {
        if (old_)
            ::setenv("TMPDIR", old_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
    OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;

private:
    fs::path folder_;
    std::optional<std::string> old_;
};

TEST_F(HistoryTransferTest, FilesLargerThanAnyHistoryAreRefusedBeforeAnythingIsUnpacked) {
    auto app = makeProject("App", "com.example.app");
    const auto folder = "Quillmark History/projects/" + app.id.text() + "/";
    const std::vector<ZipEntrySpec> valid{{"Quillmark History/manifest.json", manifestText()},
                                          {folder + "project.json", json::pretty(json::encode(app))}};
    struct Case {
        const char* what;
        std::vector<ZipEntrySpec> extra;
        bool listingTellsIt; ///< false when only unpacking finds it out
    };
    std::vector<ZipEntrySpec> manySmall;
    for (int i = 0; i < 8; ++i)
        manySmall.push_back({folder + "releases/" + std::to_string(i) + "/notary-log.json", "A", "file", 4 << 20});
    const Case cases[] = {
        {"one entry larger than any history file", {{folder + "feed-import.xml", "A", "file", (64 << 20) + 1}}, true},
        {"entries far smaller than they unpack", manySmall, true},
        {"an entry that holds more than it says",
         {{folder + "feed-import.xml", "A", "file", 4 << 20, 100}},
         false},
    };
    const auto temporary = here.folder() / "temporary";
    const OwnTemporaryFolder own(temporary);
    const auto before = tree(there.root());
    for (const auto& c : cases) {
        auto entries = valid;
        entries.insert(entries.end(), c.extra.begin(), c.extra.end());
        makeZip(zipFile, entries);
        auto error = fakes::thrown<HistoryTransferError>([&] { there.store().importHistory(zipFile); });
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->kind(), HistoryTransferError::Kind::tooLarge) << c.what << ": " << error->detail();
        EXPECT_STREQ(error->what(), "This isn't a Quillmark history file, or it's too large to be one.");
        if (c.listingTellsIt) {
            auto read = fakes::thrown<HistoryTransferError>([&] { FileStore::readHistoryManifest(zipFile); });
            ASSERT_TRUE(read) << c.what;
            EXPECT_EQ(read->kind(), HistoryTransferError::Kind::tooLarge) << c.what;
        }
        EXPECT_EQ(tree(there.root()), before) << c.what;
        EXPECT_TRUE(fs::is_empty(temporary)) << c.what;
    }
}

TEST(HistoryTransferLimits, AnExportOfTenThousandReleasesStillImports) {
    // In memory where the system has it: the store writes each record to disk before going on, and ten thousand of
    // them on a busy disk take minutes.
    const TemporaryFolder base(fs::is_directory("/dev/shm") ? "/dev/shm/qm-history-" : "qm-history-");
    const OwnTemporaryFolder own(base.path());
    TemporaryStore here{"qm-history-a-"};
    TemporaryStore there{"qm-history-b-"};
    const auto zipFile = here.folder() / "History.zip";
    auto app = makeProject("App", "com.example.app");
    here.store().saveProject(app);
    for (int build = 1; build <= 10'000; ++build)
        here.store().saveRelease(makeRelease(app.id, std::to_string(build)));
    here.store().exportHistory(zipFile, "Quillmark 2.0 (200)");

    EXPECT_EQ(FileStore::readHistoryManifest(zipFile).apps.at(0).releases, 10'000);
    const auto result = there.store().importHistory(zipFile);
    EXPECT_EQ(result.addedProjectIDs, std::vector<Uuid>{app.id});
    EXPECT_EQ(there.store().loadReleases(app.id).size(), 10'000U);
}

TEST_F(HistoryTransferTest, OnlyFoldersNamedAsTheStoreNamesThemAreImported) {
    auto app = makeProject("App", "com.example.app");
    auto lowerNamed = makeProject("Lower", "com.example.lower");
    auto mismatched = makeProject("Mismatched", "com.example.mismatched");
    const auto folder = "Quillmark History/projects/" + app.id.text() + "/";
    auto lowerName = lowerNamed.id.text();
    std::transform(lowerName.begin(), lowerName.end(), lowerName.begin(), ::tolower);

    auto releaseIn = [&](const std::string& folderName, const std::string& build) {
        auto release = makeRelease(app.id, build);
        return ZipEntrySpec{folder + "releases/" + folderName + "/release.json", json::pretty(json::encode(release))};
    };
    std::vector<ZipEntrySpec> entries{
        {"Quillmark History/manifest.json", manifestText()},
        {folder + "project.json", json::pretty(json::encode(app))},
        releaseIn("3", "3"),
        releaseIn("4", "5"),     // folder and build differ
        releaseIn("a b", "a b"), // a build that can't name a folder as it is
        releaseIn("x", "1/2"),
        releaseIn("..x", "..x"),
        {folder + "releases/6/release.json", R"({"schemaVersion": 1})"},
        {folder + "releases/7/release.json", R"({"schemaVersion": 9})"},
        {"Quillmark History/projects/" + lowerName + "/project.json", json::pretty(json::encode(lowerNamed))},
        {"Quillmark History/projects/" + Uuid::random().text() + "/project.json",
         json::pretty(json::encode(mismatched))},
        {"Quillmark History/projects/notes.txt", "hello"},
    };
    makeZip(zipFile, entries);
    auto result = there.store().importHistory(zipFile);
    EXPECT_EQ(result.added, std::vector<std::string>{"App"});
    EXPECT_EQ(buildsOf(there.store().loadReleases(app.id)), std::vector<std::string>{"3"});
    EXPECT_EQ(there.store().loadProjects().size(), 1u);

    // A damaged project record in the file ends the import with the store's own error.
    entries.push_back({"Quillmark History/projects/" + Uuid::random().text() + "/project.json", "{"});
    makeZip(zipFile, entries);
    EXPECT_THROW(there.store().importHistory(zipFile), PersistenceError);
}

} // namespace
} // namespace qm::testing
