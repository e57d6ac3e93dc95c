#include "StoreFixtures.hpp"

#include "Persistence/PersistenceError.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace qm::testing {
namespace {

TEST(FileStoreOperationsTest, BulkLoadsSkipAndLogUnreadableFilesOldestFirst) {
    TemporaryStore temp;
    auto& store = temp.store();
    auto newer = makeProject("Newer", "com.example.newer", at(20));
    auto older = makeProject("Older", "com.example.older", at(10));
    store.saveProject(newer);
    store.saveProject(older);
    fs::create_directories(temp.root() / "projects" / "notes");
    writeFile(temp.root() / "projects" / "notes" / "project.json", "{}");
    fs::create_directories(temp.root() / "projects" / Uuid::random().text());
    const auto future = temp.root() / "projects" / Uuid::random().text() / "project.json";
    writeFile(future, R"({"schemaVersion": 2})");
    // Lower-case folder names are the same identifiers.
    auto lower = makeProject("Lower", "com.example.lower", at(30));
    auto lowerName = lower.id.text();
    std::transform(lowerName.begin(), lowerName.end(), lowerName.begin(), ::tolower);
    writeFile(temp.root() / "projects" / lowerName / "project.json", json::pretty(json::encode(lower)));

    auto job = makeJob(older.id, at(3));
    auto earlierJob = makeJob(older.id, at(1));
    store.saveJob(job);
    store.saveJob(earlierJob);
    const auto damagedJob = temp.root() / "jobs" / Uuid::random().text() / "job.json";
    writeFile(damagedJob, "{");

    EXPECT_EQ(store.loadProjects(), (std::vector<Project>{older, newer, lower}));
    EXPECT_EQ(store.loadJobs(), (std::vector<ReleaseJob>{earlierJob, job}));

    const auto records = temp.logRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].category, "persistence");
    EXPECT_EQ(records[0].level, DiagnosticLog::Level::error);
    EXPECT_EQ(records[0].message, "skipping unreadable project");
    EXPECT_EQ(
        records[0].metadata,
        (std::map<std::string, std::string>{
            {"file", future.string()},
            {"error", "project.json was written by a newer Quillmark (schema 2). Update Quillmark to read it."}}));
    EXPECT_EQ(records[1].message, "skipping unreadable job");
    EXPECT_EQ(records[1].metadata.at("file"), damagedJob.string());
    EXPECT_EQ(records[1].metadata.at("error").rfind("job.json couldn't be read: ", 0), 0u);
}

TEST(FileStoreOperationsTest, ReleasesComeNewestBuildFirstAndOneDamagedFileFailsThem) {
    TemporaryStore temp;
    auto& store = temp.store();
    auto project = makeProject("App", "com.example.app");
    for (const char* build : {"9", "1.2", "10"})
        store.saveRelease(makeRelease(project.id, build));
    std::vector<std::string> builds;
    for (const auto& r : store.loadReleases(project.id))
        builds.push_back(r.build);
    EXPECT_EQ(builds, (std::vector<std::string>{"10", "9", "1.2"}));
    EXPECT_TRUE(store.loadReleases(Uuid::random()).empty());

    writeFile(store.releaseFolder(project.id, "11") / "release.json", R"({"schemaVersion": 1})");
    EXPECT_THROW(store.loadReleases(project.id), PersistenceError);
    EXPECT_THROW(store.loadHistory(project.id), PersistenceError);
    EXPECT_THROW(store.pruneArchives(project.id), PersistenceError);
}

TEST(FileStoreOperationsTest, ReleasesAreOrderedByTheirRecordedBuildNotTheirFolderName) {
    TemporaryStore temp;
    auto& store = temp.store();
    auto project = makeProject("App", "com.example.app");
    store.saveRelease(makeRelease(project.id, "5"));
    // A record copied by hand into another build's folder: its recorded build decides where it goes.
    auto moved = makeRelease(project.id, "20");
    writeFile(store.releaseFolder(project.id, "3") / "release.json", json::pretty(json::encode(moved)));
    store.saveRelease(makeRelease(project.id, "4"));
    std::vector<std::string> builds;
    for (const auto& r : store.loadReleases(project.id))
        builds.push_back(r.build);
    EXPECT_EQ(builds, (std::vector<std::string>{"20", "5", "4"}));
}

TEST(FileStoreOperationsTest, HistoriesLoadSideBySideAndOneDamagedHistoryFailsOnlyItself) {
    TemporaryStore temp;
    auto& store = temp.store();
    std::vector<Uuid> ids;
    for (int app = 0; app < 12; ++app) {
        auto project = makeProject("App " + std::to_string(app), "com.example.app" + std::to_string(app));
        store.saveProject(project);
        for (int build = 1; build <= 3; ++build)
            store.saveRelease(makeRelease(project.id, std::to_string(build + app)));
        ids.push_back(project.id);
    }
    writeFile(store.releaseFolder(ids[4], "99") / "release.json", "{");
    ids.push_back(Uuid::random()); // an app with no history yet

    const auto reads = store.loadHistories(ids);
    ASSERT_EQ(reads.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reads[i].projectID, ids[i]);
        if (i == 4) {
            EXPECT_FALSE(reads[i].history);
            EXPECT_THROW(std::rethrow_exception(reads[i].failure), PersistenceError);
            continue;
        }
        ASSERT_TRUE(reads[i].history);
        EXPECT_FALSE(reads[i].failure);
        EXPECT_EQ(*reads[i].history, store.loadHistory(ids[i]));
    }
    EXPECT_TRUE(reads.back().history->releases.empty());
    EXPECT_TRUE(store.loadHistories({}).empty());
}

TEST(FileStoreOperationsTest, PruningKeepsArchivesOfTheThreeNewestReleasesOnly) {
    TemporaryStore temp;
    auto& store = temp.store();
    auto project = makeProject("App", "com.example.app");
    for (int build = 1; build <= 5; ++build) {
        const auto b = std::to_string(build);
        store.saveRelease(makeRelease(project.id, b));
        store.saveNotaryLog(bytesOf("{}"), project.id, b);
        writeFile(store.releaseFolder(project.id, b) / ("App-" + b + ".zip"), "zip " + b);
    }
    const std::vector<std::string> pruned{"1",
                                          "1/notary-log.json",
                                          "1/release.json",
                                          "2",
                                          "2/notary-log.json",
                                          "2/release.json",
                                          "3",
                                          "3/App-3.zip",
                                          "3/notary-log.json",
                                          "3/release.json",
                                          "4",
                                          "4/App-4.zip",
                                          "4/notary-log.json",
                                          "4/release.json",
                                          "5",
                                          "5/App-5.zip",
                                          "5/notary-log.json",
                                          "5/release.json"};
    store.pruneArchives(project.id);
    EXPECT_EQ(tree(store.projectFolder(project.id) / "releases"), pruned);
    store.pruneArchives(project.id);
    EXPECT_EQ(tree(store.projectFolder(project.id) / "releases"), pruned);

    // Keeping an archive whose name is taken leaves the kept one as it is, and still prunes.
    writeFile(store.releaseFolder(project.id, "2") / "App-2.dmg", "old");
    const auto incoming = temp.folder() / "App-5.zip";
    writeFile(incoming, "new bytes");
    store.keepArchive(incoming, project.id, "5");
    EXPECT_EQ(files::read(store.releaseFolder(project.id, "5") / "App-5.zip"), "zip 5");
    EXPECT_EQ(tree(store.projectFolder(project.id) / "releases"), pruned);

    store.keepArchive(incoming, project.id, "6");
    store.saveRelease(makeRelease(project.id, "6"));
    store.pruneArchives(project.id);
    EXPECT_FALSE(fs::exists(store.releaseFolder(project.id, "3") / "App-3.zip"));
    EXPECT_EQ(files::read(store.releaseFolder(project.id, "6") / "App-5.zip"), "new bytes");
}

TEST(FileStoreOperationsTest, AnArchiveCopyCutShortIsNeverKept) {
    TemporaryStore temp;
    auto& store = temp.store();
    const auto project = Uuid::random();
    const auto incoming = temp.folder() / "App-7.zip";
    const std::string bytes(1 << 20, 'z');
    writeFile(incoming, bytes);
    const auto kept = store.releaseFolder(project, "7") / "App-7.zip";

    // A copy cut short in a child process by its file-size limit, as a full disk or a crash would cut it.
    const auto keepCutShort = [&] {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
        try {
            store.keepArchive(incoming, project, "7");
        } catch (...) {
        }
        std::_Exit(0);
    };
    EXPECT_EXIT(keepCutShort(), ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(kept)) << "a partial copy took the archive's name";
    store.keepArchive(incoming, project, "7");
    EXPECT_EQ(files::read(kept), bytes);

    // What a crash leaves under the temporary name is replaced by the next keep and never listed.
    const auto partial = store.releaseFolder(project, "8") / ".App-8.zip.partial";
    writeFile(partial, "cut");
    const auto incoming8 = temp.folder() / "App-8.zip";
    writeFile(incoming8, bytes);
    store.keepArchive(incoming8, project, "8");
    EXPECT_EQ(files::read(store.releaseFolder(project, "8") / "App-8.zip"), bytes);
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(store.listArchiveFiles(project, "8"), store.releaseFolder(project, "8") / "App-8.zip");
}

TEST(FileStoreOperationsTest, ArchiveListingReturnsOneZipOrDiskImage) {
    TemporaryStore temp;
    auto& store = temp.store();
    auto id = Uuid::random();
    EXPECT_EQ(store.listArchiveFiles(id, "1"), std::nullopt);
    writeFile(store.releaseFolder(id, "1") / "release.json", "{}");
    writeFile(store.releaseFolder(id, "1") / "notes.txt", "");
    EXPECT_EQ(store.listArchiveFiles(id, "1"), std::nullopt);
    writeFile(store.releaseFolder(id, "1") / "App.DMG", "");
    writeFile(store.releaseFolder(id, "1") / "App.zip", "");
    auto found = store.listArchiveFiles(id, "1");
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->filename() == "App.DMG" || found->filename() == "App.zip");
}

TEST(FileStoreOperationsTest, WorkspacesArePrivateAndPrunedToTheJobsKept) {
    TemporaryStore temp;
    auto& store = temp.store();
    const auto a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    const auto folder = store.makeWorkspace(a);
    EXPECT_EQ(folder, temp.root() / "workspace" / a.text());
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    writeFile(folder / "App.zip", "x");
    EXPECT_EQ(store.makeWorkspace(a), folder);
    EXPECT_TRUE(fs::exists(folder / "App.zip"));
    store.makeWorkspace(b);
    store.makeWorkspace(c);
    writeFile(temp.root() / "workspace" / "stray.txt", "");
    fs::create_directories(temp.root() / "workspace" / "not-a-job");

    store.pruneWorkspaces({a, b});
    std::vector<std::string> kept{a.text(), a.text() + "/App.zip", b.text()};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(tree(temp.root() / "workspace"), kept);
    store.removeWorkspace(a);
    store.removeWorkspace(Uuid::random());
    store.pruneWorkspaces({});
    EXPECT_TRUE(tree(temp.root() / "workspace").empty());
}

TEST(FileStoreOperationsTest, TrashedProjectLandsInTheFreedesktopTrash) {
    // GLib reads HOME and XDG_DATA_HOME once per process: this is the only test here that reaches GIO.
    TemporaryStore temp("qm-trash-");
    const auto home = temp.folder() / "home";
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
    ::setenv("GIO_USE_VFS", "local", 1);

    auto project = makeProject("App", "com.example.app");
    temp.store().saveProject(project);
    const auto history = temp.folder() / "History.zip";
    temp.store().exportHistory(history, "Quillmark 1.0 (1)");
    temp.store().trashProject(Uuid::random());
    EXPECT_FALSE(temp.store().isRemoved(project.id));
    temp.store().trashProject(project.id);
    EXPECT_FALSE(fs::exists(temp.store().projectFolder(project.id)));
    EXPECT_TRUE(temp.store().loadProjects().empty());
    // A save that was under way, or comes late, never brings the project back.
    EXPECT_TRUE(temp.store().isRemoved(project.id));
    temp.store().saveProject(project);
    const std::string feed = "<rss version=\"2.0\"><channel><title>App</title></channel></rss>";
    temp.store().saveImportedFeed(ImportedFeed{}, Bytes(feed.begin(), feed.end()), project.id);
    EXPECT_FALSE(fs::exists(temp.store().projectFolder(project.id))) << "nor does a feed read late";

    auto environment = ProcessToolRunner::processEnvironment();
    environment.erase("GIO_USE_VFS");
    ProcessToolRunner runner(environment);
    auto listing = runner.runCollectingOutput(
        CommandPlan{"/usr/bin/dbus-run-session", {"--", "gio", "trash", "--list"}, {}, std::nullopt, 60.0});
    const auto original = temp.store().projectFolder(project.id).string();
    EXPECT_NE(listing.stdoutText().find("trash:///" + project.id.text() + "\t" + original), std::string::npos)
        << listing.combinedText();

    // Imported again on purpose, it is the store's again.
    EXPECT_EQ(temp.store().importHistory(history).addedProjectIDs, std::vector<Uuid>{project.id});
    EXPECT_FALSE(temp.store().isRemoved(project.id));
    project.name = "App Again";
    temp.store().saveProject(project);
    EXPECT_EQ(temp.store().loadProject(project.id)->name, "App Again");
}

} // namespace
} // namespace qm::testing
