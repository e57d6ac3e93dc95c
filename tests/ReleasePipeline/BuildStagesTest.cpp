// Writing the version, archiving and exporting, with the Xcode runs answered by a script.
#include "Persistence/FileStore.hpp"
#include "ReleasePipeline/InspectorProjectReading.hpp"
#include "ReleasePipeline/Problems.hpp"
#include "StageFixture.hpp"
#include "fakes/ScriptedToolRunner.hpp"

namespace qm::testing {
namespace {

using Kind = StageFailure::Kind;
using fakes::ScriptedToolRunner;

bool hasArgument(const CommandPlan& plan, const std::string& argument) {
    return std::find(plan.arguments.begin(), plan.arguments.end(), argument) != plan.arguments.end();
}

std::string argumentAfter(const CommandPlan& plan, const std::string& option) {
    auto it = std::find(plan.arguments.begin(), plan.arguments.end(), option);
    return it != plan.arguments.end() && it + 1 != plan.arguments.end() ? *(it + 1) : std::string();
}

class BuildStagesTest : public StageFixture {
public:
    std::shared_ptr<ScriptedToolRunner> script = std::make_shared<ScriptedToolRunner>();

    PipelineConfiguration scripted(bool simulate) {
        auto configuration = this->configuration(simulate);
        configuration.runner = script;
        return configuration;
    }

    /// Answers `xcodebuild archive` by making the archive with an app in it (unless told not to).
    void archiveSucceeds(bool withApp = true) {
        script->respond([withApp](const CommandPlan& plan) {
            if (hasArgument(plan, "archive")) {
                const fs::path archive = argumentAfter(plan, "-archivePath");
                fs::create_directories(withApp ? archive / "Products" / "Applications" / "Example.app" : archive);
            }
            return ScriptedToolRunner::output(0);
        });
    }
};

TEST_F(BuildStagesTest, WritingTheVersionLogsWhatItDid) {
    LiveStageServices services(configuration(false));
    const Project project = this->project();
    const ReleaseJob job = this->job();

    // Nothing to write: no backup, no line.
    EXPECT_FALSE(services.writeVersion(context(job, project)));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(versions->writes, 0);

    versions->planned.undefined = {"MARKETING_VERSION", "CURRENT_PROJECT_VERSION"};
    versions->planned.files = {{"/p/Example.xcodeproj/project.pbxproj", "new text"}};
    EXPECT_TRUE(services.writeVersion(context(job, project)));
    EXPECT_EQ(versions->backupsFolder, configuration(false).store->backupsFolder(project.id));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "The project doesn't define MARKETING_VERSION; the build uses 1.2.0 anyway",
                         "The project doesn't define CURRENT_PROJECT_VERSION; the build uses 42 anyway",
                         "Wrote version 1.2.0 (42) into the project",
                     }));

    for (const bool planning : {true, false}) {
        lines.clear();
        (planning ? versions->planFailure : versions->writeFailure) =
            VersionWriteError("The project file can't be read.");
        const auto failure = failureOf([&] { services.writeVersion(context(job, project)); });
        EXPECT_EQ(failure.kind, Kind::needsUserAction);
        EXPECT_EQ(failure.problem.title, "Quillmark couldn't write the version into Example");
        EXPECT_EQ(failure.problem.message, planning ? "Check that the project still opens in Xcode, then try again."
                                                    : "Close any unsaved edits to the project in Xcode, then try "
                                                      "again.");
        EXPECT_EQ(failure.problem.details, "The project file can't be read.");
        // What the project lacks is said before the write is tried.
        EXPECT_EQ(lines.size(), planning ? 0u : 2u);
        versions->planFailure.reset();
    }
}

TEST_F(BuildStagesTest, AFailedWriteStillSaysWhatTheProjectLacks) {
    // A real project that keeps its build number but no version, and a backups folder that can't be made: the
    // user still reads what the project lacks before the write fails.
    Project project = this->project();
    project.targetName = "Pebble";
    const fs::path projectFile = fs::path(project.projectFilePath) / "project.pbxproj";
    fs::create_directories(projectFile.parent_path());
    fs::copy_file(fs::path(QM_SOURCE_DIR) / "tests/data/projects/Pebble/Pebble.xcodeproj/project.pbxproj", projectFile);
    StandinWorld::replaceInFile(projectFile, "\t\t\t\tMARKETING_VERSION = 1.2;\n", "");
    auto configuration = this->configuration(false);
    configuration.versions = std::make_shared<ProjectVersionWriting>();
    const fs::path backups = configuration.store->backupsFolder(project.id);
    fs::create_directories(backups.parent_path());
    files::writeAtomically(backups, "in the way");

    const auto failure = failureOf([&] { LiveStageServices(configuration).writeVersion(context(job(), project)); });
    EXPECT_EQ(failure.problem.message, "Close any unsaved edits to the project in Xcode, then try again.");
    EXPECT_EQ(lines, std::vector<std::string>{"The project doesn't define MARKETING_VERSION; the build uses 1.2.0 "
                                              "anyway"});
    EXPECT_NE(files::read(projectFile).find("CURRENT_PROJECT_VERSION = 12;"), std::string::npos)
        << "nothing was written";
}

TEST_F(BuildStagesTest, ArchivingGoesToTheJobsDayAndStartsEmpty) {
    LiveStageServices services(scripted(true));
    Project project = this->project();
    project.name = "Ex/am:ple";
    const ReleaseJob job = this->job(ArchiveFormat::zip, true);
    archiveSucceeds();
    const fs::path stale = workspace / "Archive.xcresult" / "old";
    fs::create_directories(stale);

    const fs::path archive = services.archive(context(job, project));
    EXPECT_EQ(archive, folder.path() / "Archives" / "2026-03-07" / "Ex-am-ple 1.2.0 (42).xcarchive");
    EXPECT_FALSE(fs::exists(stale));
    const CommandPlan plan = script->plans().front();
    EXPECT_TRUE(hasArgument(plan, "MARKETING_VERSION=1.2.0"));
    EXPECT_TRUE(hasArgument(plan, "CURRENT_PROJECT_VERSION=42"));
    EXPECT_TRUE(hasArgument(plan, "CODE_SIGN_IDENTITY=-")) << "simulated Apple builds ad hoc";
    EXPECT_EQ(argumentAfter(plan, "-derivedDataPath"), (folder.path() / "DerivedData" / project.id.text()).string());
    EXPECT_EQ(lines, (std::vector<std::string>{"Building Ex/am:ple 1.2.0 (42)", "Built Ex/am:ple 1.2.0 (42)"}));

    // The Xcode the preflight found is named once the build is done.
    ReleaseJob probed = job;
    probed.xcodeVersion = "26.1";
    lines.clear();
    services.archive(context(probed, project));
    EXPECT_EQ(lines, (std::vector<std::string>{"Building Ex/am:ple 1.2.0 (42)",
                                               "Built Ex/am:ple 1.2.0 (42) with Xcode 26.1"}));
}

TEST_F(BuildStagesTest, AFailedBuildBecomesABuildProblem) {
    LiveStageServices services(scripted(false));
    const Project project = this->project();
    const ReleaseJob job = this->job();

    // The result bundle names the file and line.
    script->answer(ScriptedToolRunner::output(65, "** ARCHIVE FAILED **", "error: cannot find 'x' in scope"));
    script->answer(ScriptedToolRunner::output(
        0,
        R"({"errors":[{"message":"Cannot find 'x' in scope","sourceURL":"file:///src/App.swift#StartingLineNumber=9"}],"warnings":[]})"));
    auto failure = failureOf([&] { services.archive(context(job, project)); });
    EXPECT_EQ(failure.kind, Kind::buildFailed);
    EXPECT_EQ(failure.problem.title, "Xcode couldn't build Example");
    EXPECT_EQ(failure.problem.filePath, "/src/App.swift");
    EXPECT_EQ(failure.problem.line, 10);
    EXPECT_FALSE(hasArgument(script->plans().front(), "CODE_SIGN_IDENTITY=-"));

    // No readable result bundle: the output tail still explains.
    script->answer(ScriptedToolRunner::output(65, "", "error: something broke"));
    script->answer(ScriptedToolRunner::output(1, "", "no bundle"));
    failure = failureOf([&] { services.archive(context(job, project)); });
    EXPECT_EQ(failure.kind, Kind::buildFailed);
    EXPECT_NE(failure.problem.details.find("error: something broke"), std::string::npos);
    EXPECT_TRUE(failure.problem.message.starts_with("The build stopped before it finished."));

    // A time-out counts as a failure even with exit code 0.
    script->answer(ScriptedToolRunner::output(0, "", "", true));
    EXPECT_EQ(failureOf([&] { services.archive(context(job, project)); }).kind, Kind::buildFailed);

    // A build that leaves no app behind.
    archiveSucceeds(false);
    failure = failureOf([&] { services.archive(context(job, project)); });
    EXPECT_EQ(failure.kind, Kind::buildFailed);
    EXPECT_NE(failure.problem.details.find("Skip Install"), std::string::npos);
}

TEST_F(BuildStagesTest, ExportingSignsOrCopiesTheApp) {
    const Project project = this->project();
    ReleaseJob job = this->job();

    auto failure = failureOf([&] { LiveStageServices(scripted(false)).exportApp(context(job, project)); });
    EXPECT_EQ(failure.kind, Kind::fatal);
    EXPECT_EQ(failure.problem.title, "This release lost its archive");
    EXPECT_EQ(failure.resumeAt, JobStage::archiving);

    // Simulated: the app is copied out of the archive with ditto (the stand-in, for real).
    const fs::path archive = folder.path() / "Archives" / "2026-03-07" / "Example 1.2.0 (42).xcarchive";
    fakes::FixtureApp{}.writeInto(archive / "Products" / "Applications");
    job.archivePath = archive.string();
    job.simulated = true;
    LiveStageServices simulated(configuration(true));
    const fs::path copied = simulated.exportApp(context(job, project));
    EXPECT_EQ(copied, workspace / "export" / "Example.app");
    EXPECT_TRUE(fs::exists(copied / "Contents" / "Info.plist"));
    EXPECT_EQ(lines.back(), "Signed with Developer ID: Simulated Developer (simulated Apple)");
    fs::remove_all(archive / "Products" / "Applications" / "Example.app");
    failure = failureOf([&] { simulated.exportApp(context(job, project)); });
    EXPECT_EQ(failure.problem.title, "This release lost its exported app");
    EXPECT_EQ(failure.resumeAt, JobStage::archiving);

    // Live: xcodebuild -exportArchive with the options file.
    job.simulated = false;
    LiveStageServices live(scripted(false));
    script->answer(ScriptedToolRunner::output(70, "", "error: No signing certificate \"Developer ID Application\""));
    failure = failureOf([&] { live.exportApp(context(job, project)); });
    EXPECT_EQ(failure.kind, Kind::needsUserAction);
    EXPECT_EQ(failure.resumeAt, JobStage::exporting);
    EXPECT_EQ(failure.problem.title, "Xcode couldn't sign Example for distribution");
    EXPECT_EQ(failure.problem.details, "error: No signing certificate \"Developer ID Application\"");
    EXPECT_TRUE(fs::exists(workspace / "ExportOptions.plist"));

    script->respond([](const CommandPlan& plan) {
        fs::create_directories(fs::path(argumentAfter(plan, "-exportPath")) / "Example.app");
        return ScriptedToolRunner::output(0);
    });
    EXPECT_EQ(fs::path(live.exportApp(context(job, project))), workspace / "export" / "Example.app");
    EXPECT_EQ(lines.back(), "Signed with Developer ID: Example Maker");
    Project managed = project;
    managed.signing = SigningSetup{SigningMode::xcodeManaged, std::nullopt};
    live.exportApp(context(job, managed));
    EXPECT_EQ(lines.back(), "Signed with Developer ID: your team");

    script->respond([](const CommandPlan&) { return ScriptedToolRunner::output(0); });
    failure = failureOf([&] { live.exportApp(context(job, project)); });
    EXPECT_EQ(failure.problem.title, "This release lost its exported app");
    EXPECT_EQ(failure.resumeAt, JobStage::archiving);
}

} // namespace
} // namespace qm::testing
