/*
 * Checks the command lines and the export options that BuildPlans derives from a Project, without
 * running a tool. Plans are plain values, so each test builds one from makeProject's fixed project
 * and compares it with the expected value. Archive plans go through a parameterized suite whose
 * expected arguments are joined from shared pieces; the remaining plans are compared whole. Export
 * options come out as plist text and are read back before the comparison.
 */
#include "BuildEngine/BuildPlans.hpp"

#include "Platform/Plist/PlistSerialization.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

const std::string xcrun = "/tools/xcrun";

// The container path follows the kind, and both containers lie in /Users/a/App, which is why the
// tests expect that working directory for either. Without a developerDir the plan's environment
// has to stay empty.
Project makeProject(ContainerKind kind, SigningMode mode, std::optional<std::string> developerDir = std::nullopt) {
    Project p;
    p.name = "Atlas";
    p.containerKind = kind;
    p.containerPath = kind == ContainerKind::workspace ? "/Users/a/App/App.xcworkspace" : "/Users/a/App/App.xcodeproj";
    p.scheme = "Atlas";
    p.configuration = "Release";
    p.signing.mode = mode;
    p.developerDir = std::move(developerDir);
    return p;
}

// The 40-character text has to come back as signingCertificate in the export options. The team
// differs from the PROJTEAM01 used there, so the result shows which source supplied it.
SigningIdentity identity() {
    return SigningIdentity{"Developer ID Application: Example Maker (IDTEAM0001)", std::string(40, 'A'), "IDTEAM0001",
                           std::nullopt};
}

using Args = std::vector<std::string>;

// The name also becomes part of the GoogleTest test name, so it has to be unique and made of
// letters and digits, without spaces.
struct ArchiveCase {
    const char* name;
    ContainerKind kind;
    SigningMode mode;
    bool adHoc;
    Args expected;
};

class ArchivePlan : public testing::TestWithParam<ArchiveCase> {};

// Comparing vectors checks the order as well as the content. An archive has no timeout, and its
// environment is empty here because these projects name no developer folder.
TEST_P(ArchivePlan, ArgumentsInOrder) {
    const auto& c = GetParam();
    Project project = makeProject(c.kind, c.mode);
    CommandPlan plan =
        BuildPlans(ToolPaths("/tools"))
            .archive(project, "/w/Atlas.xcarchive", "/w/Archive.xcresult", "/dd/P", "2.1", "210", c.adHoc);
    EXPECT_EQ(plan.executable, xcrun);
    EXPECT_EQ(plan.arguments, c.expected);
    EXPECT_EQ(plan.workingDirectory, std::optional<std::string>("/Users/a/App"));
    EXPECT_EQ(plan.timeout, std::nullopt);
    EXPECT_TRUE(plan.environment.empty());
}

// The part that all archive cases share. Its paths repeat the ones ArchivePlan passes to archive,
// so a change to either has to be made in both.
Args archiveHead(const char* containerFlag, const char* container) {
    return {"xcodebuild",        "archive",
            containerFlag,       container,
            "-scheme",           "Atlas",
            "-configuration",    "Release",
            "-destination",      "generic/platform=macOS",
            "-archivePath",      "/w/Atlas.xcarchive",
            "-resultBundlePath", "/w/Archive.xcresult",
            "-derivedDataPath",  "/dd/P"};
}

// Takes the first list by value and extends that copy, so shared constants such as versions stay
// as they are.
Args concat(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// xcodebuild takes NAME=value arguments as build settings that override the project's own. The
// values match the "2.1" and "210" that ArchivePlan passes.
const Args versions{"MARKETING_VERSION=2.1", "CURRENT_PROJECT_VERSION=210"};
// A dash as the identity asks for an ad hoc signature. The empty team and profile override
// whatever the project sets, so the build needs neither.
const Args adHoc{"CODE_SIGN_IDENTITY=-", "CODE_SIGN_STYLE=Manual",
                 "DEVELOPMENT_TEAM=", "PROVISIONING_PROFILE_SPECIFIER="};
const Args provisioning{"-allowProvisioningUpdates"};

// Crosses both signing modes with ad hoc signing on and off. The provisioning flag appears only
// for a managed build that is really signed; ad hoc drops it. The order is fixed: flag, then
// versions, then ad hoc settings.
INSTANTIATE_TEST_SUITE_P(
    BuildPlans, ArchivePlan,
    testing::Values(
        ArchiveCase{"managedSigned", ContainerKind::project, SigningMode::xcodeManaged, false,
                    concat(concat(archiveHead("-project", "/Users/a/App/App.xcodeproj"), provisioning), versions)},
        ArchiveCase{"managedAdHoc", ContainerKind::project, SigningMode::xcodeManaged, true,
                    concat(concat(archiveHead("-project", "/Users/a/App/App.xcodeproj"), versions), adHoc)},
        ArchiveCase{"localIdentity", ContainerKind::workspace, SigningMode::localIdentity, false,
                    concat(archiveHead("-workspace", "/Users/a/App/App.xcworkspace"), versions)},
        ArchiveCase{"localIdentityAdHoc", ContainerKind::workspace, SigningMode::localIdentity, true,
                    concat(concat(archiveHead("-workspace", "/Users/a/App/App.xcworkspace"), versions), adHoc)}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty text still overrides the project's own setting, so it must not be left out. With a
// local identity and no ad hoc signing, the two versions are the last arguments, which is what the
// tail relies on.
TEST(BuildPlans, EmptyVersionTextsAreStillPassed) {
    Project project = makeProject(ContainerKind::project, SigningMode::localIdentity);
    CommandPlan plan = BuildPlans(ToolPaths("/tools")).archive(project, "/a", "/r", "/d", "", "", false);
    Args tail(plan.arguments.end() - 2, plan.arguments.end());
    EXPECT_EQ(tail, (Args{"MARKETING_VERSION=", "CURRENT_PROJECT_VERSION="}));
}

TEST(BuildPlans, ExportCheckBuildAndResults) {
    BuildPlans plans(ToolPaths("/tools"));
    Project managed =
        makeProject(ContainerKind::project, SigningMode::xcodeManaged, "/Apps/Xcode.app/Contents/Developer");
    Project local = makeProject(ContainerKind::workspace, SigningMode::localIdentity);
    // xcrun picks its Xcode by this variable, so it's expected in the plans made from the managed
    // project, which names a developer folder, and not in the local one's.
    const std::map<std::string, std::string> developerEnv{{"DEVELOPER_DIR", "/Apps/Xcode.app/Contents/Developer"}};

    // Only the check build runs in the project's folder, and it always carries the ad hoc
    // settings, even though its project is managed. Reading the results is the one plan here with
    // a time limit, 120 seconds.
    struct Case {
        const char* name;
        CommandPlan plan;
        CommandPlan expected;
    } cases[] = {
        {"export managed", plans.exportArchive(managed, "/w/A.xcarchive", "/w/export", "/w/ExportOptions.plist"),
         CommandPlan{xcrun,
                     {"xcodebuild", "-exportArchive", "-archivePath", "/w/A.xcarchive", "-exportPath", "/w/export",
                      "-exportOptionsPlist", "/w/ExportOptions.plist", "-allowProvisioningUpdates"},
                     developerEnv,
                     std::nullopt,
                     std::nullopt}},
        {"export local", plans.exportArchive(local, "/w/A.xcarchive", "/w/export", "/w/ExportOptions.plist"),
         CommandPlan{xcrun,
                     {"xcodebuild", "-exportArchive", "-archivePath", "/w/A.xcarchive", "-exportPath", "/w/export",
                      "-exportOptionsPlist", "/w/ExportOptions.plist"},
                     {},
                     std::nullopt,
                     std::nullopt}},
        {"check build", plans.checkBuild(managed, "/dd", "/w/Check.xcresult"),
         CommandPlan{xcrun,
                     concat({"xcodebuild", "build", "-project", "/Users/a/App/App.xcodeproj", "-scheme", "Atlas",
                             "-configuration", "Release", "-destination", "generic/platform=macOS", "-derivedDataPath",
                             "/dd", "-resultBundlePath", "/w/Check.xcresult"},
                            adHoc),
                     developerEnv, "/Users/a/App", std::nullopt}},
        {"build results", plans.buildResults("/w/Archive.xcresult"),
         CommandPlan{xcrun,
                     {"xcresulttool", "get", "build-results", "--path", "/w/Archive.xcresult"},
                     {},
                     std::nullopt,
                     120.0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.plan, c.expected) << c.name;
}

// Taking the text before the last slash would give the .xcodeproj bundle itself; the expected
// folder is the one that contains it.
TEST(BuildPlans, ContainerWithTrailingSlashStillRunsInItsFolder) {
    Project project = makeProject(ContainerKind::project, SigningMode::localIdentity);
    project.containerPath = "/Users/a/App/App.xcodeproj/";
    EXPECT_EQ(BuildPlans(ToolPaths("/t")).archive(project, "/a", "/r", "/d", "1", "1", false).workingDirectory,
              std::optional<std::string>("/Users/a/App"));
}

struct OptionsCase {
    const char* name;
    SigningMode mode;
    std::optional<std::string> projectTeam;
    bool withIdentity;
    PlistDict expected;
};

TEST(BuildPlans, ExportOptions) {
    // The project's team wins over the identity's: with both present the result is PROJTEAM01,
    // with the identity alone IDTEAM0001, and with neither the key is left out. The certificate is
    // written only for local signing with an identity, so the managed rows have none even when an
    // identity is set.
    const OptionsCase cases[] = {
        {"managed, project team",
         SigningMode::xcodeManaged,
         "PROJTEAM01",
         true,
         {{"method", "developer-id"},
          {"destination", "export"},
          {"signingStyle", "automatic"},
          {"teamID", "PROJTEAM01"}}},
        {"managed, identity team",
         SigningMode::xcodeManaged,
         std::nullopt,
         true,
         {{"method", "developer-id"},
          {"destination", "export"},
          {"signingStyle", "automatic"},
          {"teamID", "IDTEAM0001"}}},
        {"nothing known",
         SigningMode::xcodeManaged,
         std::nullopt,
         false,
         {{"method", "developer-id"}, {"destination", "export"}, {"signingStyle", "automatic"}}},
        {"local with identity",
         SigningMode::localIdentity,
         "PROJTEAM01",
         true,
         {{"method", "developer-id"},
          {"destination", "export"},
          {"signingStyle", "manual"},
          {"teamID", "PROJTEAM01"},
          {"signingCertificate", std::string(40, 'A')}}},
        {"local without identity",
         SigningMode::localIdentity,
         std::nullopt,
         false,
         {{"method", "developer-id"}, {"destination", "export"}, {"signingStyle", "manual"}}},
    };
    for (const auto& c : cases) {
        Project project = makeProject(ContainerKind::project, c.mode);
        project.teamID = c.projectTeam;
        if (c.withIdentity)
            project.signing.identity = identity();
        const std::string data = BuildPlans::exportOptions(project);
        ASSERT_TRUE(data.starts_with("<?xml")) << c.name;
        // Reading the text back compares keys and values, so the layout of the XML doesn't matter.
        EXPECT_EQ(PlistSerialization::read(data), PlistValue(c.expected)) << c.name;
    }
}

} // namespace
} // namespace qm
