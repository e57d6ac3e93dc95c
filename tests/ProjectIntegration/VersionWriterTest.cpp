/*
 * Checks that a new version and build number are written where the project defines them: in the
 * target's configurations, in the project's, or in a configuration file reached through includes.
 * Planning returns the new texts, the old ones as originals, and the names of settings found
 * nowhere as undefined. Applying hands the plan to a ProjectWriter, whose backup record is what
 * undo takes. The fixture moves the definitions between these places, which has to happen before
 * planning, as the plan is made from the files on disk.
 */
#include "PlanningFixtures.hpp"

#include "ProjectIntegration/VersionWriter.hpp"
#include "ProjectIntegration/Xcconfig.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm::testing {
namespace {

// The helpers find their place by exact text, tabs included, so they have to be kept in step with
// the layout of the sample project file.
class VersionWriterTest : public ::testing::Test {
protected:
    TinyProject tiny;
    fs::path xcconfig = tiny.root() / "Tiny/Base.xcconfig";

    /// Both target configurations take their base settings from Tiny/Base.xcconfig.
    void useBaseConfiguration(const std::string& text) {
        writeFile(xcconfig, text);
        tiny.editProjectFile("/* End PBXFileReference section */",
                             "\t\tA10000000000000000000020 /* Base.xcconfig */ = {isa = PBXFileReference; "
                             "lastKnownFileType = text.xcconfig; path = Base.xcconfig; sourceTree = \"<group>\"; };\n"
                             "/* End PBXFileReference section */");
        // A "<group>" path is resolved through the group that holds the file, so the reference
        // must be listed beside main.swift to lead to the Tiny folder.
        tiny.editProjectFile("\t\t\t\tA10000000000000000000002 /* main.swift */,\n",
                             "\t\t\t\tA10000000000000000000002 /* main.swift */,\n"
                             "\t\t\t\tA10000000000000000000020 /* Base.xcconfig */,\n");
        for (const auto& name : {"Debug", "Release"})
            tiny.editProjectFile(std::string("/* ") + name + " */ = {\n\t\t\tisa = XCBuildConfiguration;\n",
                                 std::string("/* ") + name +
                                     " */ = {\n\t\t\tisa = XCBuildConfiguration;\n\t\t\tbaseConfigurationReference = "
                                     "A10000000000000000000020 /* Base.xcconfig */;\n");
    }

    // Two edits, because different lines follow the setting: PRODUCT_BUNDLE... in one place, the
    // end of Release's settings in the other. The build number needs no edit, as the sample
    // project doesn't define it.
    void dropTargetVersions() {
        tiny.editProjectFile("\t\t\t\tMARKETING_VERSION = 1.0;\n\t\t\t\tPRODUCT_BUNDLE", "\t\t\t\tPRODUCT_BUNDLE");
        tiny.editProjectFile("\t\t\t\tMARKETING_VERSION = 1.0;\n\t\t\t};\n\t\t\tname = Release;",
                             "\t\t\t};\n\t\t\tname = Release;");
    }

    VersionWriter::Plan plan(const std::string& version, const std::string& build) {
        return VersionWriter::plan(tiny.xcodeproj(), "Tiny", version, build);
    }
};

TEST_F(VersionWriterTest, TheTargetsConfigurationsWinOverTheProjects) {
    // Gives the project's Debug configuration both settings; the target has only
    // MARKETING_VERSION.
    tiny.editProjectFile("\t\t\tbuildSettings = {\n\t\t\t};\n\t\t\tname = Debug;",
                         "\t\t\tbuildSettings = {\n\t\t\t\tCURRENT_PROJECT_VERSION = 1;\n\t\t\t\tMARKETING_VERSION = "
                         "1.0;\n\t\t\t};\n\t\t\tname = Debug;");
    const auto result = plan("1.1 beta", "2");
    EXPECT_TRUE(result.undefined.empty());
    ASSERT_EQ(result.files.size(), 1u);
    const auto objects = openstepObjects(result.files.at(tiny.projectFile().string()));
    EXPECT_EQ(objects[debugID]["buildSettings"]["MARKETING_VERSION"], "1.1 beta");
    EXPECT_EQ(objects[releaseID]["buildSettings"]["MARKETING_VERSION"], "1.1 beta");
    // The target's own value hides this one, so it stays 1.0. The target has no
    // CURRENT_PROJECT_VERSION, so the project's is the one in force and goes from 1 to 2.
    EXPECT_EQ(objects[projectDebugID]["buildSettings"]["MARKETING_VERSION"], "1.0");
    EXPECT_EQ(objects[projectDebugID]["buildSettings"]["CURRENT_PROJECT_VERSION"], "2");
    // The space makes quotes necessary in the project file. The parsed objects don't show them, so
    // the raw text is searched.
    EXPECT_NE(result.files.begin()->second.find("MARKETING_VERSION = \"1.1 beta\";"), std::string::npos);
    EXPECT_EQ(result.originals.at(tiny.projectFile().string()), readFile(tiny.projectFile()));
}

TEST_F(VersionWriterTest, EqualValuesNeedNoWriteAndNoBackup) {
    tiny.editProjectFile("\t\t\t\tMARKETING_VERSION = 1.0;\n\t\t\t\tPRODUCT_BUNDLE",
                         "\t\t\t\tCURRENT_PROJECT_VERSION = 3;\n\t\t\t\tMARKETING_VERSION = 1.0;\n\t\t\t\tPRODUCT_BUNDLE");
    const auto result = plan("1.0", "3");
    EXPECT_TRUE(result.files.empty());
    EXPECT_TRUE(result.undefined.empty());
    ProjectWriter writer{BackupManager(tiny.backups())};
    EXPECT_EQ(VersionWriter::apply(result, writer, "1.0", "3"), std::nullopt);
    // Not even the backup folder may be created when there is nothing to write.
    EXPECT_FALSE(fs::exists(tiny.backups()));
}

// Debug and Release lead to the same file, which must appear once in the plan, with one value
// replaced and the comment after it kept.
TEST_F(VersionWriterTest, ASharedBaseConfigurationIsEditedOnce) {
    dropTargetVersions();
    useBaseConfiguration("#include \"Shared.xcconfig\"\nMARKETING_VERSION = 1.0 // shipped\nCURRENT_PROJECT_VERSION = 5\n");
    const auto result = plan("1.2", "5");
    EXPECT_TRUE(result.undefined.empty());
    ASSERT_EQ(result.files.size(), 1u);
    EXPECT_EQ(result.files.at(xcconfig.string()),
              "#include \"Shared.xcconfig\"\nMARKETING_VERSION = 1.2 // shipped\nCURRENT_PROJECT_VERSION = 5\n");
    EXPECT_EQ(Xcconfig::value(result.files.at(xcconfig.string()), "MARKETING_VERSION"), "1.2");

    // The first plan was not applied, so the file still says 1.0 and 5.
    const auto same = plan("1.0", "5");
    EXPECT_TRUE(same.files.empty());
    EXPECT_TRUE(same.undefined.empty());
}

TEST_F(VersionWriterTest, TheFileThatDefinesASettingThroughIncludesIsWritten) {
    // Xcode reads an included file in place of its #include line; the last assignment it reads wins.
    struct Case {
        std::string name;
        std::string base;                           ///< Tiny/Base.xcconfig
        std::map<std::string, std::string> others;  ///< more files, relative to Tiny/
        std::map<std::string, std::string> written; ///< the new texts, relative to Tiny/
    };
    // In the third case Base's 1.0 comes after the include and beats 0.9, so the version is
    // written to Base and the build number, defined only in the include, goes from 5 to 6 there.
    // In the fourth the include comes last, so its 1.0 becomes 1.2, while Base keeps its hidden
    // 0.9 and a build number that is already 6. In the last, following the includes has to end
    // although they form a circle.
    const std::vector<Case> cases{
        {"kept in an included file in another folder",
         "#include \"Config/Version.xcconfig\"\nSWIFT_VERSION = 5.0\n",
         {{"Config/Version.xcconfig", "MARKETING_VERSION = 1.0;\nCURRENT_PROJECT_VERSION = 5;\n"}},
         {{"Config/Version.xcconfig", "MARKETING_VERSION = 1.2;\nCURRENT_PROJECT_VERSION = 6;\n"}}},
        {"included from an included file, relative to that file",
         "#include? \"Local.xcconfig\"\n#include \"Config/Common.xcconfig\"\n",
         {{"Config/Common.xcconfig", "#include \"../Shared/Version.xcconfig\"\n"},
          {"Shared/Version.xcconfig", "MARKETING_VERSION = 1.0\nCURRENT_PROJECT_VERSION = 5\n"}},
         {{"Shared/Version.xcconfig", "MARKETING_VERSION = 1.2\nCURRENT_PROJECT_VERSION = 6\n"}}},
        {"the base file's own line after the include wins",
         "#include \"Version.xcconfig\"\nMARKETING_VERSION = 1.0\n",
         {{"Version.xcconfig", "MARKETING_VERSION = 0.9\nCURRENT_PROJECT_VERSION = 5\n"}},
         {{"Base.xcconfig", "#include \"Version.xcconfig\"\nMARKETING_VERSION = 1.2\n"},
          {"Version.xcconfig", "MARKETING_VERSION = 0.9\nCURRENT_PROJECT_VERSION = 6\n"}}},
        {"an include after the base file's own line wins",
         "MARKETING_VERSION = 0.9\nCURRENT_PROJECT_VERSION = 6\n#include \"Version.xcconfig\"\n",
         {{"Version.xcconfig", "MARKETING_VERSION = 1.0\n"}},
         {{"Version.xcconfig", "MARKETING_VERSION = 1.2\n"}}},
        {"files that include each other",
         "#include \"Loop.xcconfig\"\n",
         {{"Loop.xcconfig", "#include \"Base.xcconfig\"\nMARKETING_VERSION = 1.0\nCURRENT_PROJECT_VERSION = 5\n"}},
         {{"Loop.xcconfig", "#include \"Base.xcconfig\"\nMARKETING_VERSION = 1.2\nCURRENT_PROJECT_VERSION = 6\n"}}},
    };
    dropTargetVersions();
    // The project is linked to the file once; each case then replaces the file's text.
    useBaseConfiguration("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(xcconfig, c.base);
        for (const auto& [name, text] : c.others)
            writeFile(tiny.root() / "Tiny" / name, text);
        const auto result = plan("1.2", "6");
        // front() is evaluated only on failure, when the list has an entry.
        EXPECT_TRUE(result.undefined.empty()) << result.undefined.front();
        std::map<std::string, std::string> expected;
        // The plan's paths must be in normal form as well: Config/../Shared/Version.xcconfig has
        // to be listed as Shared/Version.xcconfig.
        for (const auto& [name, text] : c.written)
            expected[(tiny.root() / "Tiny" / name).lexically_normal().string()] = text;
        // Comparing whole maps also catches a file that shouldn't have been written.
        EXPECT_EQ(result.files, expected);
        for (const auto& [path, text] : result.originals)
            EXPECT_EQ(text, readFile(path));
        // Keeps one case's includes from being found by the next.
        for (const auto& [name, text] : c.others)
            fs::remove(tiny.root() / "Tiny" / name);
    }
}

TEST_F(VersionWriterTest, SettingsDefinedNowhereAreListed) {
    dropTargetVersions();
    const auto result = plan("1.0", "1");
    // The version goes with the helper's edits, and the build number was never defined. Neither is
    // added to a file.
    EXPECT_EQ(result.undefined, (std::vector<std::string>{"MARKETING_VERSION", "CURRENT_PROJECT_VERSION"}));
    EXPECT_TRUE(result.files.empty());
}

TEST_F(VersionWriterTest, ApplyThenUndoGivesByteIdenticalFiles) {
    // The target keeps MARKETING_VERSION and the base file has the build number, so the change
    // spans two files.
    useBaseConfiguration("CURRENT_PROJECT_VERSION = 5\n");
    const std::string project = readFile(tiny.projectFile());
    const std::string base = readFile(xcconfig);
    const auto result = plan("2.0", "6");
    ASSERT_EQ(result.files.size(), 2u);
    ProjectWriter writer{BackupManager(tiny.backups())};
    const auto record = VersionWriter::apply(result, writer, "2.0", "6");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->reason, "Version 2.0 (6)");
    EXPECT_EQ(readFile(xcconfig), "CURRENT_PROJECT_VERSION = 6\n");
    writer.undo(*record);
    EXPECT_EQ(readFile(tiny.projectFile()), project);
    EXPECT_EQ(readFile(xcconfig), base);
}

/// Makes a folder immutable (even root can't add or replace files in it) for the life of the guard.
class ImmutableFolder {
public:
    // chattr needs enough rights and a file system that supports the flag. Its error output is
    // dropped and only the exit status counts, so a refusal shows up as ok() being false.
    explicit ImmutableFolder(const fs::path& folder) : folder_(folder) {
        ok_ = std::system(("chattr +i '" + folder.string() + "' 2>/dev/null").c_str()) == 0;
    }
    // Clears the flag only if the constructor set it. A folder left immutable couldn't be cleaned
    // up, so a failure here is reported as a test failure.
    ~ImmutableFolder() {
        if (ok_ && std::system(("chattr -i '" + folder_.string() + "' 2>/dev/null").c_str()) != 0)
            ADD_FAILURE() << "chattr -i failed on " << folder_;
    }
    bool ok() const { return ok_; }

private:
    fs::path folder_;
    bool ok_ = false;
};

TEST_F(VersionWriterTest, AFileThatCantBeWrittenStopsTheWriteBeforeAnyFileChanged) {
    useBaseConfiguration("CURRENT_PROJECT_VERSION = 5\n");
    const std::string project = readFile(tiny.projectFile());
    const auto result = plan("2.0", "6");
    // It takes two files to show that the first isn't replaced when the second can't be.
    ASSERT_EQ(result.files.size(), 2u);
    ProjectWriter writer{BackupManager(tiny.backups())};
    // Declared outside the block so that the error outlives the guard; the folder is writable
    // again before the checks below.
    std::optional<SetupError> error;
    {
        // The configuration file's folder refuses the new text before the project file (first in path order) is
        // replaced.
        ImmutableFolder locked(xcconfig.parent_path());
        if (!locked.ok())
            GTEST_SKIP() << "chattr +i is not available here";
        error = fakes::thrown<SetupError>([&] { VersionWriter::apply(result, writer, "2.0", "6"); });
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), SetupError::Kind::write);
    EXPECT_EQ(readFile(tiny.projectFile()), project);
    EXPECT_EQ(readFile(xcconfig), "CURRENT_PROJECT_VERSION = 5\n");
    // The backup for the failed write must not stay in the list.
    EXPECT_TRUE(writer.backups().list().empty()) << "no change reached the project, so none is left to undo";
}

TEST_F(VersionWriterTest, AProjectThatCantBeReadOrHasNoSuchTarget) {
    // Calls the writer directly because the fixture's plan() always asks for the target Tiny.
    EXPECT_EQ(fakes::thrown<SetupError>([&] { VersionWriter::plan(tiny.xcodeproj(), "Other", "1", "1"); }),
              SetupError::noApp());
    // The list is never closed, so the text can't be parsed.
    writeFile(tiny.projectFile(), "{ objects = (");
    EXPECT_EQ(fakes::thrown<SetupError>([&] { plan("1", "1"); }),
              SetupError::projectFile("The project file couldn't be read."));
}

} // namespace
} // namespace qm::testing
