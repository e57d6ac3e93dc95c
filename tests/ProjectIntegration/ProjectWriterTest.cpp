#include "EditingTestSupport.hpp"

#include "ProjectIntegration/ProjectWriter.hpp"
#include "ProjectIntegration/SetupError.hpp"
#include "fakes/Thrown.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm::testing {
namespace {

UploadLocation placeholderLocation() {
    return UploadLocation::forFolder(*Url::parse("https://localhost/"));
}

class ProjectWriterTest : public ::testing::Test {
protected:
    TemporaryFolder folder{"qm-writer-"};
    fs::path project = folder.path() / "App";
    ProjectWriter writer{BackupManager(folder.path() / "backups"),
                         [] { return time::parseIso8601("2025-03-04T16:06:07.123Z"); }};

    SetupPlan plan() const {
        return SetupPlan::empty(placeholderLocation());
    }

    /// An existing file the plan edits from `before` to `after`.
    std::string edits(SetupPlan& p, const std::string& relative, const std::string& before, const std::string& after) {
        const auto path = project / relative;
        writeFile(path, before);
        p.originals[path.string()] = before;
        p.files[path.string()] = after;
        return path.string();
    }

    std::string creates(SetupPlan& p, const std::string& relative, const std::string& text) {
        const auto path = (project / relative).string();
        p.files[path] = text;
        p.createdFiles.push_back(path);
        return path;
    }

    bool anyBackup() const { return fs::exists(folder.path() / "backups"); }
};

TEST_F(ProjectWriterTest, RefusesAPlanWhoseFilesChangedAndWritesNothing) {
    struct Case {
        std::string name;
        std::function<void(const std::string& edited, const std::string& created)> meddle;
        bool reportsCreated = false;
    };
    const std::vector<Case> cases{
        {"one character changed", [](const std::string& edited, const std::string&) { writeFile(edited, "Before!"); }},
        {"deleted", [](const std::string& edited, const std::string&) { fs::remove(edited); }},
        {"rewritten in UTF-16", [](const std::string& edited, const std::string&) {
             writeFile(edited, std::string("\xFF\xFE" "B\0e\0f\0o\0r\0e\0", 14));
         }},
        {"created meanwhile", [](const std::string&, const std::string& created) { writeFile(created, ""); }, true},
    };
    for (const auto& c : cases) {
        auto p = plan();
        const auto edited = edits(p, "App/Info.plist", "Before", "After");
        const auto created = creates(p, "App/CheckForUpdates.swift", "code");
        c.meddle(edited, created);
        const auto before = files::readIfPresent(edited);
        const auto error = fakes::thrown<SetupError>([&] { writer.apply(p, "Set Up"); });
        const std::string reported = c.reportsCreated ? created : edited;
        EXPECT_EQ(error, SetupError::changedSinceReview(reported)) << c.name;
        EXPECT_STREQ(error->what(), (fs::path(reported).filename().string() +
                                     " changed since Quillmark read it. Review the changes again.")
                                        .c_str());
        EXPECT_EQ(files::readIfPresent(edited), before) << c.name;
        EXPECT_FALSE(fs::exists(created) && !c.reportsCreated) << c.name;
        EXPECT_FALSE(anyBackup()) << c.name;
        fs::remove_all(project);
    }
}

TEST_F(ProjectWriterTest, WritesExactTextsKeepsModesAndUndoes) {
    auto p = plan();
    const auto pbx = edits(p, "App.xcodeproj/project.pbxproj", "pbx old\n", "pbx new");
    const auto info = edits(p, "App/Info.plist", "info", "info");
    const auto created = creates(p, "App/Configuration/Deep/App.entitlements", "\xEF\xBB\xBFnot a bom added");
    const auto swift = creates(p, "App/CheckForUpdates.swift", "code\n");
    // Only checked: in originals but not written.
    const auto checked = (project / "Checked.txt").string();
    writeFile(checked, "same");
    p.originals[checked] = "same";
    ::chmod(pbx.c_str(), 0600);
    ::chmod(info.c_str(), 0755);

    const auto record = writer.apply(p, "Set Up");
    EXPECT_EQ(readFile(pbx), "pbx new");
    EXPECT_EQ(readFile(info), "info");
    EXPECT_EQ(readFile(created), "\xEF\xBB\xBFnot a bom added");
    EXPECT_EQ(modeOf(pbx), 0600u);
    EXPECT_EQ(modeOf(info), 0755u);

    // Existing files in path order with copies from 0, then the created ones in plan order.
    ASSERT_EQ(record.entries.size(), 4u);
    // ".../App.xcodeproj/…" sorts before ".../App/…": "." comes before "/".
    EXPECT_EQ(record.entries[0], (BackupRecord::Entry{pbx, "0-project.pbxproj"}));
    EXPECT_EQ(record.entries[1], (BackupRecord::Entry{info, "1-Info.plist"}));
    EXPECT_EQ(record.entries[2], (BackupRecord::Entry{created, std::nullopt}));
    EXPECT_EQ(record.entries[3], (BackupRecord::Entry{swift, std::nullopt}));
    EXPECT_EQ(record.reason, "Set Up");
    EXPECT_EQ(writer.backups().list().size(), 1u);

    for (int round = 0; round < 2; ++round) {
        writer.undo(record);
        EXPECT_EQ(readFile(pbx), "pbx old\n");
        EXPECT_EQ(readFile(info), "info");
        EXPECT_EQ(modeOf(pbx), 0600u);
        EXPECT_FALSE(fs::exists(created));
        EXPECT_FALSE(fs::exists(swift));
        EXPECT_TRUE(fs::is_directory(fs::path(created).parent_path()));
    }
    EXPECT_EQ(readFile(checked), "same");
}

TEST_F(ProjectWriterTest, UndoRefusesToOverwriteAnEditMadeSinceTheChange) {
    struct Case {
        std::string name;
        std::function<void(const std::string& edited, const std::string& created)> meddle;
        std::optional<std::string> refusedFor; ///< "edited" or "created"; none when the undo goes ahead
    };
    const std::vector<Case> cases{
        {"the edited file changed again",
         [](const std::string& edited, const std::string&) { writeFile(edited, "pbx new\n// mine\n"); }, "edited"},
        {"the created file changed",
         [](const std::string&, const std::string& created) { writeFile(created, "code\n// mine\n"); }, "created"},
        {"the edited file deleted", [](const std::string& edited, const std::string&) { fs::remove(edited); },
         std::nullopt},
        {"the created file deleted", [](const std::string&, const std::string& created) { fs::remove(created); },
         std::nullopt},
        {"nothing touched", [](const std::string&, const std::string&) {}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto p = plan();
        const auto edited = edits(p, "App.xcodeproj/project.pbxproj", "pbx old\n", "pbx new\n");
        const auto created = creates(p, "App/CheckForUpdates.swift", "code\n");
        const auto record = writer.apply(p, "Set Up");
        c.meddle(edited, created);
        const auto editedNow = files::readIfPresent(edited);
        const auto createdNow = files::readIfPresent(created);
        if (c.refusedFor) {
            const std::string path = *c.refusedFor == "edited" ? edited : created;
            EXPECT_EQ(fakes::thrown<SetupError>([&] { writer.undo(record); }), SetupError::changedSinceReview(path))
                << c.name;
            // Nothing restored or removed: the later edit is still there, and so is the rest of the change.
            EXPECT_EQ(files::readIfPresent(edited), editedNow) << c.name;
            EXPECT_EQ(files::readIfPresent(created), createdNow) << c.name;
        } else {
            writer.undo(record);
            EXPECT_EQ(files::readIfPresent(edited), "pbx old\n") << c.name;
            EXPECT_FALSE(fs::exists(created)) << c.name;
        }
        EXPECT_EQ(writer.backups().list().front().id, record.id) << c.name;
        fs::remove_all(project);
        fs::remove_all(folder.path() / "backups");
    }
}

TEST_F(ProjectWriterTest, UndoesABackupTakenWithoutARecordOfWhatWasWritten) {
    // Backups made before the written texts were kept: the undo puts the copies back as it always did.
    auto p = plan();
    const auto edited = edits(p, "x.txt", "x", "X");
    const auto record = writer.apply(p, "Set Up");
    fs::remove(folder.path() / "backups" / record.id / "written.json");
    writeFile(edited, "X and more");
    writer.undo(record);
    EXPECT_EQ(readFile(edited), "x");
}

TEST_F(ProjectWriterTest, AChangeThatWasUndoneIsNoLongerOfferedForUndo) {
    auto p = plan();
    const auto edited = edits(p, "App.xcodeproj/project.pbxproj", "pbx old\n", "pbx new\n");
    const auto created = creates(p, "App/CheckForUpdates.swift", "code\n");
    const auto record = writer.apply(p, "Set Up");
    EXPECT_EQ(writer.backups().undoable(), writer.backups().list());
    ASSERT_EQ(writer.backups().undoable().size(), 1u);

    // Only half put back by hand: still offered.
    writeFile(edited, "pbx old\n");
    EXPECT_EQ(writer.backups().undoable().size(), 1u);
    writer.undo(record);
    EXPECT_TRUE(writer.backups().undoable().empty());
    EXPECT_EQ(writer.backups().list().size(), 1u) << "the backup itself stays";
    // The change made again by hand: offered again.
    writeFile(created, "code\n");
    EXPECT_EQ(writer.backups().undoable().size(), 1u);
}

TEST_F(ProjectWriterTest, AFailedWriteLeavesTheProjectAsItWas) {
    struct Case {
        std::string name;
        std::function<void(SetupPlan&)> spoil;
    };
    const std::vector<Case> cases{
        // Found while every text is made ready, before anything is replaced.
        {"a folder can't be made",
         [this](SetupPlan& p) {
             writeFile(project / "a/4-blocker", "not a folder");
             creates(p, "a/4-blocker/file.txt", "blocked");
         }},
        // Found only when the texts are put in place, after the first ones were: a file the plan creates where it
        // also makes a folder for another. What was written goes back, and the folder made for it goes too.
        {"a file can't be put in place",
         [this](SetupPlan& p) {
             creates(p, "a/4-new", "a file");
             creates(p, "a/4-new/inner.txt", "in a folder of that name");
         }},
    };
    for (const auto& c : cases) {
        auto p = plan();
        const auto first = edits(p, "a/1.txt", "one", "ONE");
        const auto second = edits(p, "a/2.txt", "two", "TWO");
        creates(p, "a/3-made.txt", "made");
        c.spoil(p);
        edits(p, "a/5.txt", "five", "FIVE");
        const auto before = folderState(project);

        const auto error = fakes::thrown<SetupError>([&] { writer.apply(p, "Version 1.1 (2)"); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind(), SetupError::Kind::write) << c.name;
        EXPECT_TRUE(std::string(error->what()).starts_with("Quillmark couldn't save the change: ")) << error->what();
        EXPECT_EQ(folderState(project), before) << c.name;
        EXPECT_TRUE(writer.backups().list().empty()) << c.name << ": all of it is back, no change is left to undo";
        fs::remove_all(project);
    }
}

// A change whose write failed and was put back never happened: once an older change is undone, its copies no longer
// match the project, and its record must not come up as the newest change Quillmark made (with an undo that could
// only refuse).
TEST_F(ProjectWriterTest, AChangePutBackAfterAFailedWriteIsNeverOfferedForUndo) {
    auto setUp = plan();
    const auto pbxproj = edits(setUp, "App.xcodeproj/project.pbxproj", "pbx old\n", "pbx set up\n");
    const ProjectWriter older(BackupManager(folder.path() / "backups"),
                              [] { return time::parseIso8601("2025-03-04T16:00:00.000Z"); });
    const auto setUpRecord = older.apply(setUp, "Set Up");

    auto feed = plan();
    feed.originals[pbxproj] = "pbx set up\n";
    feed.files[pbxproj] = "pbx beta feed\n";
    writeFile(project / "blocker", "not a folder");
    creates(feed, "blocker/Beta.xcconfig", "blocked");
    EXPECT_TRUE(fakes::thrown<SetupError>([&] { writer.apply(feed, "Beta feed"); }));
    EXPECT_EQ(readFile(pbxproj), "pbx set up\n");
    EXPECT_EQ(writer.backups().undoable(), std::vector{setUpRecord});

    writer.undo(setUpRecord);
    EXPECT_EQ(readFile(pbxproj), "pbx old\n");
    EXPECT_TRUE(writer.backups().undoable().empty()) << "nothing Quillmark made is left in the project";
}

// Quillmark quit while a change's backup was being taken, before any file was written; the user then edits the project
// in Xcode. Whatever is offered for undo afterwards must not throw that edit away: the backup of a change that never
// reached the project holds copies only of the files as they were before the edit.
TEST_F(ProjectWriterTest, AQuitWhileTheBackupIsTakenLeavesNoUndoThatLosesALaterEdit) {
    auto p = plan();
    const auto edited = edits(p, "App.xcodeproj/project.pbxproj", "pbx old\n", "pbx new\n");
    creates(p, "App/CheckForUpdates.swift", "code\n");
    // The quit comes while the new backup's folder is complete and the older backups are being pruned: pruning reads
    // every manifest, and this one is a pipe that holds the writer until the test has stopped it.
    const fs::path gate = folder.path() / "backups" / "gate";
    fs::create_directories(gate);
    ASSERT_EQ(::mkfifo((gate / "manifest.json").c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            writer.apply(p, "Set Up");
        } catch (...) {
        }
        // Not held at the gate: let the test go on, and find that the quit came too late.
        ::close(::open((gate / "manifest.json").c_str(), O_RDONLY));
        ::_exit(0);
    }
    const int held = ::open((gate / "manifest.json").c_str(), O_WRONLY);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(held);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer went past the gate";
    fs::remove_all(gate);
    EXPECT_EQ(readFile(edited), "pbx old\n") << "quit before anything was written";

    writeFile(edited, "pbx old\n// mine\n");
    for (const auto& offered : writer.backups().undoable()) {
        try {
            writer.undo(offered);
        } catch (const std::exception&) {
            // Refusing is right: the edit stays.
        }
        EXPECT_EQ(readFile(edited), "pbx old\n// mine\n") << offered.reason;
    }
}

// A quit between two files of a change, or of its undo, leaves the project part changed: the change is then offered,
// its undo goes through and leaves the project as it was; and when nothing of it is left, nothing is offered.
TEST_F(ProjectWriterTest, AQuitBetweenTwoFilesOfAChangeOrItsUndoLeavesAnUndoThatGoesThrough) {
    enum class Quit { inTheChange, inTheUndo };
    for (const auto quit : {Quit::inTheChange, Quit::inTheUndo}) {
        for (std::size_t done = 0; done <= 3; ++done) {
            const std::string at = std::string(quit == Quit::inTheChange ? "change" : "undo") + ", after " +
                                   std::to_string(done) + " of 3 files";
            fs::remove_all(project);
            fs::remove_all(folder.path() / "backups");
            auto p = plan();
            edits(p, "App.xcodeproj/project.pbxproj", "pbx old\n", "pbx new\n");
            edits(p, "App/Info.plist", "info old\n", "info new\n");
            creates(p, "App/CheckForUpdates.swift", "code\n");
            const auto untouched = folderState(project);
            const auto record = writer.apply(p, "Set Up");
            // The files as far as the quit let them go: a change goes in path order, an undo in its backup's order.
            if (quit == Quit::inTheChange) {
                std::size_t i = 0;
                for (const auto& [path, text] : p.files)
                    if (i++ >= done) {
                        if (const auto before = p.originals.find(path); before != p.originals.end())
                            writeFile(path, before->second);
                        else
                            fs::remove(path);
                    }
            } else {
                for (std::size_t i = 0; i < done; ++i) {
                    const auto& entry = record.entries.at(i);
                    if (entry.backupFilename)
                        writeFile(entry.originalPath,
                                  readFile(writer.backups().root() / record.id / *entry.backupFilename));
                    else
                        fs::remove(entry.originalPath);
                }
            }
            const bool changed = folderState(project) != untouched;
            const auto offered = writer.backups().undoable();
            EXPECT_EQ(offered.size(), changed ? 1u : 0u) << at;
            for (const auto& change : offered)
                EXPECT_NO_THROW(writer.undo(change)) << at;
            EXPECT_EQ(folderState(project), untouched) << at;
            EXPECT_TRUE(writer.backups().undoable().empty()) << at;
        }
    }
}

TEST_F(ProjectWriterTest, AFailedBackupWritesNothing) {
    auto p = plan();
    const auto edited = edits(p, "x.txt", "x", "X");
    // In files but neither in originals nor created, and missing: its copy fails.
    p.files[(project / "missing.txt").string()] = "m";
    const auto error = fakes::thrown<SetupError>([&] { writer.apply(p, "Set Up"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), SetupError::Kind::write);
    EXPECT_TRUE(error->payload().starts_with("the backup failed: ")) << error->what();
    EXPECT_EQ(readFile(edited), "x");
}

TEST_F(ProjectWriterTest, AnEmptyPlanTakesAnEmptyBackup) {
    const auto record = writer.apply(plan(), "Add Check for Updates");
    EXPECT_TRUE(record.entries.empty());
    EXPECT_FALSE(fs::exists(project));
}

} // namespace
} // namespace qm::testing
