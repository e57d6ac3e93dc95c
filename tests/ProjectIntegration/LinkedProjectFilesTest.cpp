// A project file reached through a symbolic link (an Info.plist or a project file shared between projects) is
// written where the link leads, and the link stays: replacing the link would quietly stop the sharing.
#include "PlanningFixtures.hpp"

#include "ProjectIntegration/ProjectWriter.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"
#include "ProjectIntegration/VersionWriter.hpp"
#include "fakes/Unprivileged.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <exception>
#include <optional>
#include <string>

namespace qm::testing {
namespace {

TEST(LinkedProjectFilesTest, WritesAndUndoesGoWhereTheLinkLeadsAndKeepTheLink) {
    enum class Change { setUp, version };
    enum class Form { relative, absolute, chain };
    struct Case {
        std::string name;
        Change change;
        Form form;
    };
    const std::vector<Case> cases{
        {"set up, Info.plist linked relatively", Change::setUp, Form::relative},
        {"set up, Info.plist linked by absolute path", Change::setUp, Form::absolute},
        {"set up, Info.plist behind two links", Change::setUp, Form::chain},
        {"version, project file linked relatively", Change::version, Form::relative},
        {"version, project file behind two links", Change::version, Form::chain},
    };
    for (const auto& c : cases) {
        TinyProject tiny;
        const fs::path link = c.change == Change::setUp ? tiny.infoPlist() : tiny.projectFile();
        const std::string original = readFile(link);
        // The shared file lives beside the project, in a folder of its own.
        const fs::path shared = tiny.root().parent_path() / "Shared" / link.filename();
        writeFile(shared, original);
        ::chmod(shared.c_str(), 0640);
        fs::remove(link);
        fs::path linkText;
        switch (c.form) {
        case Form::relative:
            linkText = fs::relative(shared, link.parent_path());
            break;
        case Form::absolute:
            linkText = shared;
            break;
        case Form::chain: {
            const fs::path middle = tiny.root().parent_path() / "Middle" / link.filename();
            fs::create_directories(middle.parent_path());
            fs::create_symlink(fs::relative(shared, middle.parent_path()), middle);
            linkText = fs::relative(middle, link.parent_path());
            break;
        }
        }
        fs::create_symlink(linkText, link);

        ProjectWriter writer{BackupManager(tiny.backups())};
        BackupRecord record;
        std::string written;
        if (c.change == Change::setUp) {
            const auto plan = SetupPlanner::plan(tiny.inspection, feedLocation(), std::string("a2V5"));
            written = plan.files.at(link.string());
            record = writer.apply(plan, "Set Up");
        } else {
            const auto plan = VersionWriter::plan(tiny.xcodeproj(), "Tiny", "1.1", "2");
            written = plan.files.at(link.string());
            record = *VersionWriter::apply(plan, writer, "1.1", "2");
        }
        EXPECT_NE(written, original) << c.name;
        EXPECT_TRUE(fs::is_symlink(link)) << c.name;
        EXPECT_EQ(fs::read_symlink(link), linkText) << c.name;
        EXPECT_EQ(readFile(shared), written) << c.name;
        EXPECT_EQ(modeOf(shared), 0640u) << c.name;

        writer.undo(record);
        EXPECT_TRUE(fs::is_symlink(link)) << c.name;
        EXPECT_EQ(fs::read_symlink(link), linkText) << c.name;
        EXPECT_EQ(readFile(shared), original) << c.name;
        EXPECT_EQ(modeOf(shared), 0640u) << c.name;
        // No temporary file is left beside the link or its target.
        for (const auto& folder : {link.parent_path(), shared.parent_path()})
            for (const auto& entry : fs::directory_iterator(folder))
                EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << c.name << ": " << entry.path();
    }
}

// Info.plist is a link into a folder the user can't write, the file itself writable. A set-up is refused before it
// changes anything, naming the file and why, and leaves no change for an undo to mend; an undo through such a link
// changes nothing either, and goes through once the folder can be written again.
TEST(LinkedProjectFilesTest, AChangeThroughALinkIntoAFolderThatCantBeWrittenIsWholeOrNotAtAll) {
    enum class Change { setUp, undo };
    for (const auto change : {Change::setUp, Change::undo}) {
        const std::string name = change == Change::setUp ? "set up" : "undo";
        TinyProject tiny;
        const fs::path link = tiny.infoPlist();
        const fs::path shared = tiny.root().parent_path() / "Shared" / "Info.plist";
        writeFile(shared, readFile(link));
        fs::remove(link);
        fs::create_symlink(fs::relative(shared, link.parent_path()), link);
        fakes::handToUnprivilegedUser(tiny.root().parent_path());
        const auto untouched = folderState(tiny.root());

        const ProjectWriter writer{BackupManager(tiny.backups())};
        const auto plan = SetupPlanner::plan(tiny.inspection, feedLocation(), std::string("a2V5"));
        std::optional<BackupRecord> setUp;
        if (change == Change::undo)
            fakes::asUnprivilegedUser([&] { setUp = writer.apply(plan, "Set Up"); });
        ::chmod(shared.parent_path().c_str(), 0555);
        const auto project = folderState(tiny.root());
        const auto sharedFolder = folderState(shared.parent_path());

        std::string failure;
        try {
            fakes::asUnprivilegedUser([&] {
                if (change == Change::setUp)
                    writer.apply(plan, "Set Up");
                else
                    writer.undo(*setUp);
            });
        } catch (const std::exception& error) {
            failure = error.what();
        }
        const std::string named = "Couldn't write “" + link.string() + "” (a link to “" +
                                  fs::weakly_canonical(shared).string() + "”): Permission denied.";
        EXPECT_EQ(failure, change == Change::setUp ? "Quillmark couldn't save the change: " + named : named) << name;
        EXPECT_EQ(folderState(tiny.root()), project) << name << ": the project is byte for byte as it was";
        EXPECT_EQ(folderState(shared.parent_path()), sharedFolder) << name;

        if (change == Change::setUp) {
            // Nothing reached the project, so nothing is offered to undo (and any undo offered would go through).
            for (const auto& offered : writer.backups().undoable())
                EXPECT_NO_THROW(fakes::asUnprivilegedUser([&] { writer.undo(offered); }))
                    << name << ": " << offered.reason;
            EXPECT_TRUE(writer.backups().undoable().empty()) << name;
        } else {
            ::chmod(shared.parent_path().c_str(), 0755);
            EXPECT_NO_THROW(fakes::asUnprivilegedUser([&] { writer.undo(*setUp); })) << name;
            EXPECT_EQ(folderState(tiny.root()), untouched) << name;
        }
        ::chmod(shared.parent_path().c_str(), 0755);
    }
}

} // namespace
} // namespace qm::testing
