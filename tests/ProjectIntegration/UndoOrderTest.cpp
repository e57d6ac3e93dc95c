// Changes undone in more than one order: a change is offered for undo only while the project holds what it wrote,
// so one already undone never comes back once an older change is undone too, and every undo offered goes through.
#include "PlanningFixtures.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "ProjectIntegration/ProjectWriter.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"
#include "ProjectIntegration/VersionWriter.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::testing {
namespace {

std::vector<std::string> undoOrderReasons(const std::vector<BackupRecord>& records) {
    std::vector<std::string> out;
    for (const auto& record : records)
        out.push_back(record.reason);
    return out;
}

TEST(UndoOrderTest, AChangeAlreadyUndoneIsNeverOfferedAgain) {
    enum class Step {
        setUp,
        version,
        undoNewest,
        redoLastUndoneByHand,
        /// Undone with no note beside the backup: a quit before the undo was noted, or an earlier Quillmark.
        undoNewestUnnoted,
        /// The backups made so far lose their record of what was written, as those of a Quillmark that kept none.
        forgetWhatWasWritten,
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
        /// The reasons offered for undo after each step, newest first.
        std::vector<std::vector<std::string>> offered;
    };
    const std::string setUp = "Set Up";
    const std::string version = "Version 2.4 (1)";
    const std::vector<Case> cases{
        {"version, then set-up",
         {Step::setUp, Step::version, Step::undoNewest, Step::undoNewest},
         {{setUp}, {version, setUp}, {setUp}, {}}},
        {"set-up alone", {Step::setUp, Step::undoNewest}, {{setUp}, {}}},
        {"set-up undone, then made again by hand",
         {Step::setUp, Step::undoNewest, Step::redoLastUndoneByHand, Step::undoNewest},
         {{setUp}, {}, {setUp}, {}}},
        {"version undone and made again by hand, then both undone",
         {Step::setUp, Step::version, Step::undoNewest, Step::redoLastUndoneByHand, Step::undoNewest, Step::undoNewest},
         {{setUp}, {version, setUp}, {setUp}, {version, setUp}, {setUp}, {}}},
        {"version, then set-up, undone without a note",
         {Step::setUp, Step::version, Step::undoNewestUnnoted, Step::undoNewestUnnoted},
         {{setUp}, {version, setUp}, {setUp}, {}}},
        {"version, then set-up, taken and undone by an earlier Quillmark",
         {Step::setUp, Step::version, Step::forgetWhatWasWritten, Step::undoNewestUnnoted, Step::undoNewestUnnoted},
         {{setUp}, {version, setUp}, {version, setUp}, {setUp}, {}}},
        {"taken by an earlier Quillmark, undone by this one",
         {Step::setUp, Step::version, Step::forgetWhatWasWritten, Step::undoNewest, Step::undoNewest},
         {{setUp}, {version, setUp}, {version, setUp}, {setUp}, {}}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.steps.size(), c.offered.size()) << c.name;
        TinyProject tiny;
        int tick = 0;
        // A second apart, so the backups sort in the order they were taken.
        const ProjectWriter writer(BackupManager(tiny.backups()), [&tick] {
            return time::parseIso8601("2025-03-04T16:06:07Z") + std::chrono::seconds(tick++);
        });
        const auto untouched = folderState(tiny.root());
        const TemporaryFolder lastUndone("qm-undo-order-"); ///< a copy of the project as it was before the last undo
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const std::string at = c.name + ", step " + std::to_string(i + 1);
            switch (c.steps[i]) {
            case Step::setUp:
                writer.apply(SetupPlanner::plan(tiny.inspection, feedLocation(), std::string("a2V5")), setUp);
                break;
            case Step::version:
                ASSERT_TRUE(
                    VersionWriter::apply(VersionWriter::plan(tiny.xcodeproj(), "Tiny", "2.4", "1"), writer, "2.4", "1"))
                    << at;
                break;
            case Step::undoNewest:
            case Step::undoNewestUnnoted: {
                const auto offered = writer.backups().undoable();
                ASSERT_FALSE(offered.empty()) << at;
                fs::remove_all(lastUndone.path() / "Tiny");
                fs::copy(tiny.root(), lastUndone.path() / "Tiny",
                         fs::copy_options::recursive | fs::copy_options::copy_symlinks);
                if (c.steps[i] == Step::undoNewest)
                    EXPECT_NO_THROW(writer.undo(offered.front())) << at << ": " << offered.front().reason;
                else
                    EXPECT_NO_THROW(writer.backups().restore(offered.front())) << at << ": " << offered.front().reason;
                break;
            }
            case Step::forgetWhatWasWritten:
                for (const auto& record : writer.backups().list())
                    fs::remove(tiny.backups() / record.id / "written.json");
                break;
            case Step::redoLastUndoneByHand:
                fs::copy(lastUndone.path() / "Tiny", tiny.root(),
                         fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                             fs::copy_options::overwrite_existing);
                break;
            }
            EXPECT_EQ(undoOrderReasons(writer.backups().undoable()), c.offered[i]) << at;
        }
        EXPECT_EQ(folderState(tiny.root()), untouched) << c.name << ": every change undone";
    }
}

} // namespace
} // namespace qm::testing
