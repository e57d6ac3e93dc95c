#include "StoreFixtures.hpp"

#include "Persistence/Migrations.hpp"
#include "Persistence/PersistenceError.hpp"
#include "Persistence/StoreJson.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qm::testing {
namespace {

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(FileStoreRecordsTest, OpeningMakesTheTreeOnceWithAPrivateWorkspace) {
    TemporaryStore temp;
    EXPECT_EQ(tree(temp.root()), (std::vector<std::string>{"jobs", "projects", "workspace"}));
    EXPECT_EQ(modeOf(temp.root() / "workspace"), 0700u);
    temp.store().saveProject(makeProject("App", "com.example.app"));
    temp.open();
    EXPECT_EQ(temp.store().loadProjects().size(), 1u);
}

TEST(FileStoreRecordsTest, EveryRecordRoundTripsThroughRealFiles) {
    TemporaryStore temp;
    auto& store = temp.store();

    auto project = makeProject("My App", "com.example.app", at(5, 123));
    project.developerDir = "/Applications/Xcode.app/Contents/Developer";
    store.saveProject(project);
    EXPECT_EQ(store.loadProject(project.id), project);
    EXPECT_EQ(store.loadProject(Uuid::random()), std::nullopt);

    auto release = makeRelease(project.id, "12");
    release.verifiedAt = at(200, 7);
    store.saveRelease(release);
    auto feed = makeFeed({"10", "11"});
    const auto feedXML = bytesOf("<rss>\xC3\xA9</rss>");
    store.saveImportedFeed(feed, feedXML, project.id);
    EXPECT_EQ(store.loadHistory(project.id), (FeedHistory{{release}, feed}));
    EXPECT_EQ(files::read(store.projectFolder(project.id) / "feed-import.xml"), "<rss>\xC3\xA9</rss>");

    const auto log = bytesOf(R"({"status": "Accepted"})");
    store.saveNotaryLog(log, project.id, "12");
    EXPECT_EQ(files::read(store.releaseFolder(project.id, "12") / "notary-log.json"), R"({"status": "Accepted"})");

    auto job = makeJob(project.id, at(9, 1));
    job.stage = JobStage::waitingForApple;
    job.submissionID = "abc";
    job.stageStartedAt[JobStage::preparing] = at(9, 2);
    job.log.push_back({at(10), "Sent to Apple", JobStage::submitting});
    store.saveJob(job);
    EXPECT_EQ(store.loadJobs(), std::vector<ReleaseJob>{job});
}

TEST(FileStoreRecordsTest, StoredFormIsSortedPrettyWithBareSlashesAndMillisecondDates) {
    TemporaryStore temp;
    auto project = makeProject("App", "com.example.app", at(5, 123));
    temp.store().saveProject(project);
    const auto text = files::read(temp.store().projectFolder(project.id) / "project.json");
    EXPECT_NE(text.find("\n  \"bundleIdentifier\": \"com.example.app\",\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"containerPath\": \"/Users/dev/com.example.app/App.xcodeproj\""), std::string::npos);
    EXPECT_NE(text.find("\"createdAt\": \"2026-01-01T00:00:05.123Z\""), std::string::npos);
    EXPECT_EQ(text.find("\\/"), std::string::npos);
    EXPECT_LT(text.find("\"bundleIdentifier\""), text.find("\"containerPath\""));
    EXPECT_LT(text.find("\"containerPath\""), text.find("\"createdAt\""));
}

/// Writes a project file from the stored form with one member changed.
void writeEdited(const fs::path& file, const Project& project, const std::string& key, const json::Json& value) {
    auto object = json::encode(project);
    if (value.is_discarded())
        object.erase(key);
    else
        object[key] = value;
    writeFile(file, json::pretty(object));
}

TEST(FileStoreRecordsTest, SchemaCheckRunsBeforeDecoding) {
    TemporaryStore temp;
    auto& store = temp.store();
    auto project = makeProject("App", "com.example.app");
    const auto file = store.projectFolder(project.id) / "project.json";

    writeEdited(file, project, "schemaVersion", 2);
    try {
        store.loadProject(project.id);
        ADD_FAILURE() << "newer schema read";
    } catch (const PersistenceError& e) {
        EXPECT_EQ(e, PersistenceError::newerSchema("project.json", 2));
        EXPECT_STREQ(e.what(),
                     "project.json was written by a newer Quillmark (schema 2). Update Quillmark to read it.");
    }

    for (int old : {0, -3}) {
        writeEdited(file, project, "schemaVersion", old);
        EXPECT_EQ(store.loadProject(project.id), project) << old;
        EXPECT_NE(files::read(file).find("\"schemaVersion\": " + std::to_string(old)), std::string::npos);
    }

    struct Damage {
        std::string text;
        std::string reasonPart;
    };
    writeEdited(file, project, "schemaVersion", json::Json(json::Json::value_t::discarded));
    const auto withoutVersion = files::read(file);
    writeEdited(file, project, "createdAt", "2026-01-02");
    const auto dateOnly = files::read(file);
    const Damage damages[] = {
        {"not json", ""},
        {"[1, 2]", ""},
        {withoutVersion, "schemaVersion"},
        {dateOnly, "Not an ISO 8601 date: 2026-01-02"},
    };
    for (const auto& damage : damages) {
        writeFile(file, damage.text);
        try {
            store.loadProject(project.id);
            ADD_FAILURE() << damage.text;
        } catch (const PersistenceError& e) {
            EXPECT_EQ(e.kind(), PersistenceError::Kind::unreadable);
            EXPECT_EQ(e.file(), "project.json");
            EXPECT_NE(e.reason().find(damage.reasonPart), std::string::npos) << e.reason();
            EXPECT_EQ(std::string(e.what()), "project.json couldn't be read: " + e.reason());
        }
    }

    writeEdited(file, project, "createdAt", "2026-01-01T00:00:00Z");
    EXPECT_EQ(store.loadProject(project.id)->createdAt, at(0));
}

TEST(FileStoreRecordsTest, MigrationRunsOnlyTheStepsThatExist) {
    auto& steps = Migrations::steps();
    std::vector<std::int64_t> ran;
    steps[-1] = [&](json::Json& object) {
        ran.push_back(-1);
        object["upgraded"] = true;
    };
    steps[0] = [&](json::Json&) { ran.push_back(0); };
    const auto upgraded = json::parse(Migrations::migrate(R"({"schemaVersion": -2, "a": "b/c"})", "job.json"));
    EXPECT_EQ(ran, (std::vector<std::int64_t>{-1, 0}));
    EXPECT_EQ(upgraded, json::parse(R"({"schemaVersion": 1, "a": "b/c", "upgraded": true})"));
    steps.clear();

    // A hostile version neither hangs nor fails.
    EXPECT_EQ(json::parse(Migrations::migrate(R"({"schemaVersion": -9223372036854775808})", "x.json")),
              json::parse(R"({"schemaVersion": 1})"));
    EXPECT_THROW(Migrations::migrate(R"({"schemaVersion": 18446744073709551615})", "x.json"), PersistenceError);
    for (const char* unchanged : {"[1]", "not json", R"({"schemaVersion": "2"})", R"({"schemaVersion": 2.0})",
                                  R"({"schemaVersion": 1, "x": "a\/b"})"})
        EXPECT_EQ(Migrations::migrate(unchanged, "x.json"), unchanged);
}

TEST(FileStoreRecordsTest, BuildsThatCantNameAFolderAreRefused) {
    TemporaryStore temp;
    auto project = makeProject("App", "com.example.app");
    for (const char* build : {"", ".", "..", "../../x", "a/b"}) {
        EXPECT_THROW(temp.store().saveRelease(makeRelease(project.id, build)), FileError) << build;
        EXPECT_THROW(temp.store().saveNotaryLog({}, project.id, build), FileError) << build;
    }
    EXPECT_EQ(tree(temp.root()), (std::vector<std::string>{"jobs", "projects", "workspace"}));
}

} // namespace
} // namespace qm::testing
