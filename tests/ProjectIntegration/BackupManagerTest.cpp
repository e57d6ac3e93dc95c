/*
 * Drives a backup manager through real files in a temporary folder: it backs files up, edits or
 * damages them on disk, then lists, restores, prunes or discards and reads the result back. The
 * fixture sets up a backup root that doesn't exist yet, a project folder beside it and a fixed
 * time zone, because backup ids are built from local time. Some tests write manifests by hand to
 * reach states a backup run wouldn't produce. The last test stands apart and checks a static
 * parser that needs no folder.
 */
#include "EditingTestSupport.hpp"

#include "Diagnostics/DiagnosticLog.hpp"
#include "ProjectIntegration/BackupManager.hpp"
#include "fakes/FileSizeLimit.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace qm::testing {
namespace {

using namespace std::chrono_literals;

/// 4 March 2025 17:06:07.123 in a zone one hour ahead of UTC.
const Timestamp march4 = time::parseIso8601("2025-03-04T16:06:07.123Z");

/// Sets the process's time zone for one test.
class TimeZone {
public:
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may no longer be valid once the environment changes. tzset then makes the C library take up
    // the new zone.
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // A variable that wasn't set before is removed again rather than set to an empty string, since
    // an empty TZ is itself a setting and later tests in the process would see it.
    ~TimeZone() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty means TZ was not set at all, which differs from being set to "".
    std::optional<std::string> old_;
};

class BackupManagerTest : public ::testing::Test {
protected:
    // Declaration order matters here: root and project are built from this folder's path, and
    // backups from root, so this member must stay first.
    TemporaryFolder folder{"qm-backups-"};
    fs::path root = folder.path() / "backups";
    fs::path project = folder.path() / "App";
    BackupManager backups{root};
    // POSIX zone names have their sign reversed, so "Etc/GMT-1" is one hour ahead of UTC.
    // 16:06:07Z therefore shows up in ids as 170607.
    TimeZone zone{"Etc/GMT-1"};

    fs::path projectFile(const std::string& relative, const std::string& text) {
        writeFile(project / relative, text);
        return project / relative;
    }

    // Keeps the manager's own order, so that tests can check sorting as well as content.
    std::vector<std::string> listedIDs() const {
        std::vector<std::string> out;
        for (const auto& record : backups.list())
            out.push_back(record.id);
        return out;
    }

    // Goes round backUp, so the folder name and the id inside the text can disagree and the text
    // needn't be JSON.
    void writeManifest(const std::string& folderName, const std::string& text) {
        writeFile(root / folderName / "manifest.json", text);
    }
};

// Compares the manifest byte for byte: keys in alphabetical order, a space on both sides of the
// colon, slashes escaped, and no newline at the end.
TEST_F(BackupManagerTest, WritesTheManifestInItsOwnForm) {
    const auto file = projectFile("App.xcodeproj/project.pbxproj", "pbx");
    // The first list names files to copy, the second names files the change is about to create.
    // New.swift doesn't exist, and its entry carries no backupFilename.
    const auto record = backups.backUp({file}, {project / "New.swift"}, "Set Up", march4);
    EXPECT_EQ(record.id, "20250304-170607-123");
    EXPECT_EQ(readFile(root / record.id / "manifest.json"),
              "{\n  \"createdAt\" : \"2025-03-04T16:06:07Z\",\n  \"entries\" : [\n    {\n      \"backupFilename\" : "
              "\"0-project.pbxproj\",\n      \"originalPath\" : \"" +
                  [&] {
                      // JSON allows a slash to be written as \/ and the manifest does so. Other
                      // characters pass unchanged here, so the expected text holds only for paths
                      // without quotes or backslashes.
                      std::string escaped;
                      for (char c : file.string())
                          escaped += c == '/' ? std::string("\\/") : std::string(1, c);
                      return escaped;
                  }() +
                  "\"\n    },\n    {\n      \"originalPath\" : \"" +
                  [&] {
                      std::string escaped;
                      for (char c : (project / "New.swift").string())
                          escaped += c == '/' ? std::string("\\/") : std::string(1, c);
                      return escaped;
                  }() +
                  "\"\n    }\n  ],\n  \"id\" : \"20250304-170607-123\",\n  \"reason\" : \"Set Up\"\n}");
    EXPECT_EQ(readFile(root / record.id / "0-project.pbxproj"), "pbx");
    const auto listed = backups.list();
    ASSERT_EQ(listed.size(), 1u);
    // The manifest keeps whole seconds only.
    auto expected = record;
    // The record backUp returned still has the 123 milliseconds, so it has to be cut to the whole
    // second before it can equal the one read from disk.
    expected.createdAt = time::parseIso8601("2025-03-04T16:06:07Z");
    EXPECT_EQ(listed[0], expected);
}

TEST_F(BackupManagerTest, KeepsTheNewestTwentyAndSkipsWhatIsNoBackup) {
    writeFile(root / "stray.txt", "x");
    fs::create_directories(root / "20000101-000000-000"); // an orphan without manifest
    const auto file = projectFile("Info.plist", "v1");
    // The one-second steps give ids from 170607 to 170627. Nothing here calls prune, so the
    // twenty-first backup has to drop the oldest by itself, leaving 170608 as the last one listed.
    for (int i = 0; i < 21; ++i)
        backups.backUp({file}, {}, "Version " + std::to_string(i), march4 + std::chrono::seconds(i));
    const auto ids = listedIDs();
    ASSERT_EQ(ids.size(), 20u);
    EXPECT_EQ(ids.front(), "20250304-170627-123");
    EXPECT_EQ(ids.back(), "20250304-170608-123");
    EXPECT_FALSE(fs::exists(root / "20250304-170607-123"));
    EXPECT_TRUE(fs::exists(root / "stray.txt"));
    EXPECT_TRUE(fs::exists(root / "20000101-000000-000"));
}

// A missing root counts as having no backups, and neither reading nor pruning may create it as a
// side effect.
TEST_F(BackupManagerTest, ListsNothingWithoutARootAndMakesNone) {
    EXPECT_TRUE(backups.list().empty());
    backups.prune();
    EXPECT_FALSE(fs::exists(root));
}

TEST_F(BackupManagerTest, FilesOfOneNameGetNumberedCopiesAndGoBackToTheirOwnPaths) {
    const auto first = projectFile("A/Info.plist", "first");
    const auto second = projectFile("B/Info.plist", "second");
    const auto record = backups.backUp({first, second}, {}, "Set Up", march4);
    EXPECT_EQ(record.entries[0].backupFilename, "0-Info.plist");
    EXPECT_EQ(record.entries[1].backupFilename, "1-Info.plist");
    writeFile(first, "changed");
    writeFile(second, "changed");
    // Restores from the record read back from disk, so the original paths must survive the trip
    // through the manifest.
    backups.restore(backups.list().at(0));
    EXPECT_EQ(readFile(first), "first");
    EXPECT_EQ(readFile(second), "second");
}

TEST_F(BackupManagerTest, RestoringRemovesOnlyPlainFilesTheChangeCreated) {
    const auto created = project / "Configuration" / "App.entitlements";
    const auto neverMade = project / "Missing.swift";
    const auto becameFolder = project / "Folder.swift";
    const auto becameLink = project / "Link.swift";
    const auto elsewhere = folder.path() / "elsewhere.txt";
    const auto record =
        backups.backUp({}, {created, neverMade, becameFolder, becameLink}, "Fix Sandbox Settings", march4);
    EXPECT_EQ(fs::directory_iterator(root / record.id)->path().filename(), "manifest.json");

    writeFile(created, "made");
    writeFile(becameFolder / "inside.txt", "keep");
    writeFile(elsewhere, "keep");
    // The link points at an ordinary file, so a check that follows links would take it for one.
    // Restoring has to look at the link itself and leave both it and its target alone.
    fs::create_symlink(elsewhere, becameLink);
    // neverMade is still absent at this point, so a path the change never got round to creating
    // must not make the restore fail.
    backups.restore(record);
    EXPECT_FALSE(fs::exists(created));
    EXPECT_TRUE(fs::exists(created.parent_path()));
    EXPECT_EQ(readFile(becameFolder / "inside.txt"), "keep");
    EXPECT_TRUE(fs::is_symlink(becameLink));
    EXPECT_EQ(readFile(elsewhere), "keep");
}

// Both backups ask for id 20250304-170607-123, so the second must choose another. The manifest
// drops milliseconds, so the creation time stored there can't tell them apart, yet the later one
// still has to be listed first.
TEST_F(BackupManagerTest, ASecondBackupInTheSameMillisecondGetsItsOwnFolder) {
    const auto file = projectFile("Info.plist", "one");
    const auto first = backups.backUp({file}, {}, "Set Up", march4);
    writeFile(file, "two");
    const auto second = backups.backUp({file}, {}, "Version 1.1 (2)", march4);
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(readFile(root / first.id / "0-Info.plist"), "one");
    EXPECT_EQ(readFile(root / second.id / "0-Info.plist"), "two");
    EXPECT_EQ(listedIDs(), (std::vector<std::string>{second.id, first.id}));
}

TEST_F(BackupManagerTest, ManifestsAreCheckedBeforeTheyAreTrusted) {
    const auto victim = projectFile("victim.txt", "keep");
    const std::string path = victim.string();
    // The entry text is pasted in as raw JSON. The extra text follows the reason and must bring
    // its own leading comma.
    auto manifest = [&](const std::string& id, const std::string& entry, const std::string& extra = "") {
        return "{\"createdAt\": \"2025-03-04T16:06:07Z\", \"id\": \"" + id + "\", \"reason\": \"Set Up\"" + extra +
               ", \"entries\": [" + entry + "]}";
    };
    // An unknown key is tolerated, which makes this the one manifest in the group that gets
    // listed.
    writeManifest("20250304-170607-001", manifest("20250304-170607-001", "", ", \"future\": 1"));
    // The id must equal the name of the folder that holds the manifest. This one climbs out of the
    // root, and the next names a sibling folder.
    writeManifest("20250304-170607-002", manifest("../..", ""));
    writeManifest("20250304-170607-003", manifest("20250304-170607-004", ""));
    // From here on the id matches its folder and something else is wrong: a copy name containing a
    // path, a relative original path, no reason, no original path, no JSON, or fractional seconds
    // in the date.
    writeManifest("20250304-170607-005",
                  manifest("20250304-170607-005", "{\"originalPath\": \"" + path + "\", \"backupFilename\": \"../x\"}"));
    writeManifest("20250304-170607-006",
                  manifest("20250304-170607-006", "{\"originalPath\": \"relative.txt\", \"backupFilename\": \"0-x\"}"));
    writeManifest("20250304-170607-007", "{\"createdAt\": \"2025-03-04T16:06:07Z\", \"id\": \"20250304-170607-007\", "
                                         "\"entries\": []}");
    writeManifest("20250304-170607-008", manifest("20250304-170607-008", "{\"backupFilename\": \"0-x\"}"));
    writeManifest("20250304-170607-009", "not json");
    writeManifest("20250304-170607-010",
                  "{\"createdAt\": \"2025-03-04T16:06:07.5Z\", \"id\": \"20250304-170607-010\", \"reason\": \"x\", "
                  "\"entries\": []}");
    EXPECT_EQ(listedIDs(), std::vector<std::string>{"20250304-170607-001"});

    // A hostile record handed straight to restore is refused before anything is touched.
    BackupRecord hostile{"../..", march4, "x", {{path, std::nullopt}}};
    EXPECT_THROW(backups.restore(hostile), FileError);
    hostile = BackupRecord{"20250304-170607-005", march4, "x", {{path, "../../victim.txt"}}};
    EXPECT_THROW(backups.restore(hostile), FileError);
    EXPECT_EQ(readFile(victim), "keep");
    // Nor does discarding one delete anything outside its own folder.
    backups.discard(BackupRecord{"../App", march4, "x", {}});
    // Joining an empty id to the root gives the root itself, so acting on it would delete every
    // backup. The check on 001 below shows that the root survives.
    backups.discard(BackupRecord{"", march4, "x", {}});
    EXPECT_EQ(readFile(victim), "keep");
    EXPECT_TRUE(fs::exists(root / "20250304-170607-001" / "manifest.json"));
    // Discarding goes by the id alone: this folder's manifest can't be parsed, yet the folder is
    // removed.
    backups.discard(BackupRecord{"20250304-170607-009", march4, "x", {}});
    EXPECT_FALSE(fs::exists(root / "20250304-170607-009"));

    // Twenty-one trusted backups prune the oldest trusted one, never a folder a manifest merely names.
    const auto file = projectFile("Info.plist", "v");
    // Backup 001 dates from 16:06:07 and the new ones start a minute later, so with these twenty
    // it is the oldest of twenty-one and has to go. The refused folders don't count towards the
    // limit.
    for (int i = 0; i < 20; ++i)
        backups.backUp({file}, {}, "x", march4 + std::chrono::minutes(1 + i));
    EXPECT_FALSE(fs::exists(root / "20250304-170607-001"));
    EXPECT_TRUE(fs::exists(root / "20250304-170607-002" / "manifest.json"));
    EXPECT_TRUE(fs::exists(victim));
}

// Every copy is read and made ready before any file is put back: a missing one stops the restore with nothing changed.
TEST_F(BackupManagerTest, ARestoreWithAMissingCopyChangesNothing) {
    const auto a = projectFile("a.txt", "a0");
    const auto b = projectFile("b.txt", "b0");
    const auto c = projectFile("c.txt", "c0");
    const auto record = backups.backUp({a, b, c}, {}, "x", march4);
    for (const auto& f : {a, b, c})
        writeFile(f, "edited");
    // The missing copy belongs to the middle file, so a restore that wrote files as it went would
    // already have put a.txt back.
    fs::remove(root / record.id / "1-b.txt");
    EXPECT_THROW(backups.restore(record), FileError);
    EXPECT_EQ(readFile(a), "edited");
    EXPECT_EQ(readFile(b), "edited");
    EXPECT_EQ(readFile(c), "edited");
}

// A copy that stops part-way (the disk filled, or a file size limit was met) says why in the system's own words: a
// full disk read as "Input/output error", as if the disk were failing.
TEST_F(BackupManagerTest, ACopyThatStopsPartWaySaysWhy) {
    // The file has 64 KiB and the limit is 16 KiB, so the copy starts normally and fails during
    // writing.
    const auto file = projectFile("project.pbxproj", std::string(64 * 1024, 'p'));
    // The limit comes between the file's first and last byte.
    const std::string said =
        fakes::saidUnderFileSizeLimit(16 * 1024, [&] { backups.backUp({file}, {}, "Set Up", march4); });
    EXPECT_TRUE(said.starts_with("Couldn't back up ")) << said;
    EXPECT_TRUE(said.ends_with(std::string("”: ") + std::strerror(EFBIG) + ".")) << said;
    // The failed attempt must not show up as a backup that could be restored.
    EXPECT_TRUE(backups.list().empty());
}

// No value means the record can't be relied on, while an empty map means it is well formed and
// names no files. One digest that isn't a string rejects the whole record, and unknown keys are
// ignored.
TEST(BackupWrittenDigestsTest, OnlyAWellFormedRecordSaysWhatAChangeWrote) {
    using Digests = std::map<std::string, std::string>;
    const std::vector<std::pair<std::string, std::optional<Digests>>> cases{
        {R"({"files": {"/a/project.pbxproj": "ab12", "/a/Info.plist": "cd34"}})",
         Digests{{"/a/Info.plist", "cd34"}, {"/a/project.pbxproj", "ab12"}}},
        {R"({"files": {}, "later": 1})", Digests{}},
        {"not json", std::nullopt},
        {"[1]", std::nullopt},
        {R"({"other": {}})", std::nullopt},
        {R"({"files": ["/a"]})", std::nullopt},
        {R"({"files": {"/a": 12}})", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(BackupManager::writtenDigestsFrom(text), expected) << text;
}

} // namespace
} // namespace qm::testing
