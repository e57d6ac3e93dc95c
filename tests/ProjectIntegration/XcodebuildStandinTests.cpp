// The stand-in xcodebuild answers from real project files, through the real tool runner.
#include "Platform/Json/Json.hpp"
#include "ProjectIntegration/BuildSettingsResolver.hpp"
#include "ProjectIntegration/PBXProj.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"

#include "StandinSupport.hpp"
#include "fakes/GeneratedXcodeProject.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace qm {
namespace {

namespace fs = std::filesystem;
using json::Json;

class XcodebuildStandin : public ::testing::Test {
protected:
    TemporaryFolder scratch_{"qm-xcodebuild-"};
    std::map<std::string, std::string> environment_ = testing::testEnvironment(scratch_.path());
    ProcessToolRunner runner_{environment_};

    ToolOutput run(std::vector<std::string> arguments, std::map<std::string, std::string> environment = {}) {
        CommandPlan plan;
        plan.executable = testing::standinPaths().xcrun();
        plan.arguments = {"xcodebuild"};
        plan.arguments.insert(plan.arguments.end(), arguments.begin(), arguments.end());
        plan.environment = std::move(environment);
        plan.timeout = 60;
        return runner_.runCollectingOutput(plan);
    }

    std::map<std::string, std::string> settings(const std::vector<std::string>& arguments,
                                                std::size_t entry = 0) {
        const auto out = run(arguments);
        EXPECT_EQ(out.exitCode, 0) << out.stderrText();
        const Json json = Json::parse(out.stdoutText());
        return json.at(entry).at("buildSettings").get<std::map<std::string, std::string>>();
    }
};

TEST_F(XcodebuildStandin, ListsProjectsAndWorkspaces) {
    const auto projects = testing::sampleProjects();
    const auto tally = run({"-list", "-json", "-project", (projects / "Tally/Tally.xcodeproj").string()});
    ASSERT_EQ(tally.exitCode, 0) << tally.stderrText();
    EXPECT_EQ(Json::parse(tally.stdoutText()),
              Json::parse(R"({"project": {"configurations": ["Debug", "Release"], "name": "Tally",
                               "schemes": ["Tally"], "targets": ["Tally"]}})"));

    const auto studio = run({"-list", "-json", "-workspace", (projects / "Studio/Studio.xcworkspace").string()});
    ASSERT_EQ(studio.exitCode, 0) << studio.stderrText();
    EXPECT_EQ(Json::parse(studio.stdoutText()),
              Json::parse(R"({"workspace": {"name": "Studio", "schemes": ["Studio", "StudioKit"]}})"));

    // Without shared schemes every target is a scheme, as Xcode makes them.
    const fs::path twins = scratch_.path() / "Twins.xcodeproj";
    fs::create_directories(twins);
    std::ofstream(twins / "project.pbxproj") << fakes::generatedProjectText({.name = "Twins", .appTargets = 2});
    const auto generated = run({"-list", "-json", "-project", twins.string()});
    ASSERT_EQ(generated.exitCode, 0) << generated.stderrText();
    EXPECT_EQ(Json::parse(generated.stdoutText())["project"]["schemes"], Json::parse(R"(["Twins", "Twins2"])"));
}

TEST_F(XcodebuildStandin, BuildSettingsMergeEveryLevelAndSubstituteReferences) {
    const auto tally = (testing::sampleProjects() / "Tally/Tally.xcodeproj").string();
    auto release = settings({"-showBuildSettings", "-json", "-project", tally, "-scheme", "Tally", "-configuration",
                             "Release", "-destination", "generic/platform=macOS"});
    // The target's own setting, the project's, the base .xcconfig's (through its #include) and derived ones.
    EXPECT_EQ(release["MARKETING_VERSION"], "2.3");
    EXPECT_EQ(release["DEBUG_INFORMATION_FORMAT"], "dwarf-with-dsym");
    EXPECT_EQ(release["TALLY_CHANNEL"], "stable");
    EXPECT_EQ(release["SWIFT_ACTIVE_COMPILATION_CONDITIONS"], "TALLY_stable");
    EXPECT_EQ(release["PRODUCT_NAME"], "Tally");
    EXPECT_EQ(release["TARGET_NAME"], "Tally");
    EXPECT_EQ(release["PRODUCT_TYPE"], "com.apple.product-type.application");
    EXPECT_EQ(release["WRAPPER_EXTENSION"], "app");
    EXPECT_EQ(release["PLATFORM_NAME"], "macosx");
    EXPECT_EQ(release["SRCROOT"], (testing::sampleProjects() / "Tally").string());
    EXPECT_EQ(release["PROJECT_FILE_PATH"], tally);
    EXPECT_EQ(release["INFOPLIST_FILE"], "Tally/Info.plist");
    EXPECT_EQ(release["ENABLE_HARDENED_RUNTIME"], "NO");
    EXPECT_EQ(release["MACOSX_DEPLOYMENT_TARGET"], "14.0"); // the project's setting wins over its .xcconfig
    EXPECT_EQ(release["LD_RUNPATH_SEARCH_PATHS"], "@executable_path/../Frameworks");

    // $(inherited) in the project's Debug settings builds on the .xcconfig beneath it.
    auto debug = settings({"-showBuildSettings", "-json", "-project", tally, "-scheme", "Tally", "-configuration",
                           "Debug", "MARKETING_VERSION=9.9"});
    EXPECT_EQ(debug["SWIFT_ACTIVE_COMPILATION_CONDITIONS"], "DEBUG TALLY_stable");
    EXPECT_EQ(debug["MARKETING_VERSION"], "9.9");
    EXPECT_EQ(debug["CONFIGURATION"], "Debug");
}

TEST_F(XcodebuildStandin, WorkspaceSchemesBuildTheirOwnProjectsTargets) {
    const auto workspace = (testing::sampleProjects() / "Studio/Studio.xcworkspace").string();
    auto studio = settings({"-showBuildSettings", "-json", "-workspace", workspace, "-scheme", "Studio",
                            "-configuration", "Release", "-derivedDataPath", scratch_.path().string()});
    EXPECT_EQ(studio["PROJECT_FILE_PATH"], (testing::sampleProjects() / "Studio/Studio/Studio.xcodeproj").string());
    EXPECT_EQ(studio["BUILT_PRODUCTS_DIR"], (scratch_.path() / "Build/Products/Release").string());
    auto kit = settings({"-showBuildSettings", "-json", "-workspace", workspace, "-scheme", "StudioKit"});
    EXPECT_EQ(kit["PRODUCT_NAME"], "StudioKit");
    EXPECT_EQ(kit["WRAPPER_EXTENSION"], "framework");

    auto pocket = settings({"-showBuildSettings", "-json", "-project",
                            (testing::sampleProjects() / "Pocket/Pocket.xcodeproj").string(), "-scheme", "Pocket"});
    EXPECT_EQ(pocket["PLATFORM_NAME"], "iphoneos");
}

TEST_F(XcodebuildStandin, FailsAsXcodeDoes) {
    const auto tally = (testing::sampleProjects() / "Tally/Tally.xcodeproj").string();
    auto unknown = run({"-showBuildSettings", "-json", "-project", tally, "-scheme", "Nope"});
    EXPECT_EQ(unknown.exitCode, 65);
    EXPECT_EQ(unknown.stderrText(), "xcodebuild: error: The project named \"Tally\" does not contain a scheme named "
                                    "\"Nope\". The \"-list\" option can be used to find the names of the schemes in "
                                    "the project.\n");

    const fs::path broken = scratch_.path() / "Broken.xcodeproj";
    fs::create_directories(broken);
    std::ofstream(broken / "project.pbxproj") << "// !$*UTF8*$!\n{ objects = { ";
    auto unreadable = run({"-list", "-json", "-project", broken.string()});
    EXPECT_EQ(unreadable.exitCode, 74);
    EXPECT_TRUE(unreadable.stderrText().starts_with("xcodebuild: error: Unable to read project 'Broken.xcodeproj'."))
        << unreadable.stderrText();

    auto missing = run({"-list", "-json", "-project", (scratch_.path() / "Gone.xcodeproj").string()});
    EXPECT_EQ(missing.exitCode, 66);

    auto license = run({"-list", "-json", "-project", tally}, {{"QM_STANDIN_XCODE_STATE", "license"}});
    EXPECT_EQ(license.exitCode, 69);
    EXPECT_NE(license.stderrText().find("license"), std::string::npos);

    auto noScheme = run({"-showBuildSettings", "-workspace",
                         (testing::sampleProjects() / "Studio/Studio.xcworkspace").string()});
    EXPECT_EQ(noScheme.exitCode, 64);
}

TEST_F(XcodebuildStandin, AWorkspaceNamesTheProjectItCantRead) {
    // Studio with a CocoaPods project listed before `pod install` has made it.
    testing::SampleCopy copy("Studio");
    const fs::path workspace = copy.root / "Studio.xcworkspace";
    std::string contents = files::read(workspace / "contents.xcworkspacedata");
    contents.replace(contents.find("</Workspace>"), std::string("</Workspace>").size(),
                     "   <FileRef\n      location = \"group:Pods/Pods.xcodeproj\">\n   </FileRef>\n</Workspace>\n");
    files::writeAtomically(workspace / "contents.xcworkspacedata", contents);
    fs::create_directories(copy.root / "Pods/Pods.xcodeproj");
    const std::vector<std::vector<std::string>> commands{
        {"-list", "-json", "-workspace", workspace.string()},
        {"-showBuildSettings", "-json", "-workspace", workspace.string(), "-scheme", "Studio"},
        {"build", "-workspace", workspace.string(), "-scheme", "Studio", "-derivedDataPath",
         (copy.folder.path() / "DerivedData").string()},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front());
        const auto out = run(command);
        EXPECT_EQ(out.exitCode, 74);
        EXPECT_TRUE(out.stderrText().starts_with("xcodebuild: error: Unable to read project 'Pods.xcodeproj'."))
            << out.stderrText();
    }
}

TEST(BuildSettingsResolver, ExpandsReferencesWithModifiersAndSurvivesLoops) {
    const std::map<std::string, std::string> settings{
        {"NAME", "My App 2"}, {"KIND", "APP"}, {"PRODUCT_APP_NAME", "nested"}, {"PATH_VALUE", "/a/b/c.txt"},
        {"A", "$(B)"},        {"B", "$(A)"},  {"MANY", "$(MANY)$(MANY)$(MANY)"}};
    const std::vector<std::pair<std::string, std::string>> cases{
        {"$(NAME)", "My App 2"},
        {"${NAME}", "My App 2"},
        {"$NAME-x", "My App 2-x"},
        {"$(NAME:lower)", "my app 2"},
        {"$(NAME:upper)", "MY APP 2"},
        {"$(NAME:c99extidentifier)", "My_App_2"},
        {"$(NAME:rfc1034identifier)", "My-App-2"},
        {"$(NAME:rfc1034identifier,lower)", "my-app-2"},
        {"$(PATH_VALUE:base)|$(PATH_VALUE:file)|$(PATH_VALUE:dir)|$(PATH_VALUE:suffix)", "c|c.txt|/a/b|.txt"},
        {"$(PRODUCT_$(KIND)_NAME)", "nested"},
        {"$(UNKNOWN)x", "x"},
        {"$(unclosed", "$(unclosed"},
        {"cost $5", "cost $5"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(BuildSettingsResolver::expand(value, settings), expected) << value;
    // One level only: the value of a flat map is taken as it stands.
    EXPECT_EQ(BuildSettingsResolver::expand("$(A)", settings), "$(B)");
}

TEST(BuildSettingsResolver, SettingsThatReferToEachOtherEndEmpty) {
    const auto project = PBXProj::parse(R"pbx({ objects = {
        ROOT = {isa = PBXProject; targets = (T); buildConfigurationList = PL; };
        PL = {isa = XCConfigurationList; buildConfigurations = (PC); };
        PC = {isa = XCBuildConfiguration; name = Release; buildSettings = {A = "$(B)"; B = "$(A)";
              MANY = "$(MANY)$(MANY)$(MANY)$(MANY)"; SELF = "$(inherited) x"; }; };
        T = {isa = PBXNativeTarget; name = App; buildConfigurationList = TL; };
        TL = {isa = XCConfigurationList; buildConfigurations = (TC); };
        TC = {isa = XCBuildConfiguration; name = Release; buildSettings = {SELF = "$(inherited) y"; }; };
    }; rootObject = ROOT; })pbx");
    const auto settings = BuildSettingsResolver::resolve(project, *project.target("App"), {"/p/App.xcodeproj", "Release", {}, {}, {}});
    EXPECT_EQ(settings.at("A"), "");
    EXPECT_EQ(settings.at("MANY"), "");
    EXPECT_EQ(settings.at("SELF"), "x y");
    EXPECT_EQ(settings.at("CONFIGURATION"), "Release");
}

TEST(BuildSettingsResolver, AValueEndsBeforeItsSemicolonAndASelfReferenceTakesTheEarlierValue) {
    const fs::path fixtures = fs::path(QM_TEST_DATA_DIR) / "fixtures/xcconfig";
    EXPECT_EQ(BuildSettingsResolver::readXcconfig(fixtures / "Semicolons.xcconfig", "Release"),
              (std::map<std::string, std::string>{{"SDKROOT", "macosx"},
                                                  {"MACOSX_DEPLOYMENT_TARGET", "13.0"},
                                                  {"OTHER_SWIFT_FLAGS", "-DA;-DB"},
                                                  {"EMPTY", ""}}));
    EXPECT_EQ(BuildSettingsResolver::readXcconfig(fixtures / "SelfReference.xcconfig", "Release"),
              (std::map<std::string, std::string>{{"FLAGS", "-a -b -c"}, {"LIST", "$(LIST) -x"}}));

    // A value that doubles itself on every line stops growing instead of taking all memory.
    TemporaryFolder folder;
    std::string doubling = "X = ab\n";
    for (int i = 0; i < 200; ++i)
        doubling += "X = $(X)$(X)\n";
    files::writeAtomically(folder.path() / "Doubling.xcconfig", doubling);
    const auto doubled = BuildSettingsResolver::readXcconfig(folder.path() / "Doubling.xcconfig", "Release");
    EXPECT_LE(doubled.at("X").size(), std::size_t{1} << 20);
    EXPECT_TRUE(doubled.at("X").starts_with("ababab"));
}

TEST(BuildSettingsResolver, ASettingThatNamesItselfBuildsOnTheLevelBelow) {
    TemporaryFolder folder;
    fs::copy_file(fs::path(QM_TEST_DATA_DIR) / "fixtures/xcconfig/SelfReference.xcconfig",
                  folder.path() / "Target.xcconfig");
    const auto project = PBXProj::parse(R"pbx({ objects = {
        ROOT = {isa = PBXProject; targets = (T); buildConfigurationList = PL; mainGroup = G; };
        G = {isa = PBXGroup; children = (F); sourceTree = "<group>"; };
        F = {isa = PBXFileReference; path = Target.xcconfig; sourceTree = "<group>"; };
        PL = {isa = XCConfigurationList; buildConfigurations = (PC); };
        PC = {isa = XCBuildConfiguration; name = Release; buildSettings = {CURRENT_PROJECT_VERSION = 41;
              OTHER_CFLAGS = "-DA"; LIST = "-w"; }; };
        T = {isa = PBXNativeTarget; name = App; buildConfigurationList = TL; };
        TL = {isa = XCConfigurationList; buildConfigurations = (TC); };
        TC = {isa = XCBuildConfiguration; name = Release; baseConfigurationReference = F; buildSettings = {
              CURRENT_PROJECT_VERSION = "${CURRENT_PROJECT_VERSION}"; OTHER_CFLAGS = "$(OTHER_CFLAGS) -DB";
              NAMED = "$(NAMED:upper)x"; FLAGS = "$(FLAGS) -d"; }; };
    }; rootObject = ROOT; })pbx");
    const auto settings = BuildSettingsResolver::resolve(project, *project.target("App"),
                                                         {folder.path() / "App.xcodeproj", "Release", {}, {}, {}});
    EXPECT_EQ(settings.at("CURRENT_PROJECT_VERSION"), "41");
    EXPECT_EQ(settings.at("OTHER_CFLAGS"), "-DA -DB");
    EXPECT_EQ(settings.at("NAMED"), "x") << "defined nowhere below";
    EXPECT_EQ(settings.at("FLAGS"), "-a -b -c -d") << "the target's base file is the level below";
    EXPECT_EQ(settings.at("LIST"), "-w -x") << "from the project, below the target's base file";
}

TEST(BuildSettingsResolver, XcconfigFilesIncludeAndCondition) {
    TemporaryFolder folder;
    std::ofstream(folder.path() / "Base.xcconfig") << "// comment\n#include \"Loop.xcconfig\"\n#include? \"Gone.xcconfig\"\n"
                                                      "URL = https://example.com // cut here\nFLAGS = -a\nFLAGS = $(inherited) -b\n"
                                                      "ONLY[config=Release] = yes\nONLY[config=Debug] = no\nONLY[sdk=macosx*] = sdk\n"
                                                      // An earlier value that itself inherits once made this loop.
                                                      "LEVEL = $(inherited) a\nLEVEL = $(inherited) b ${inherited}\n"
                                                   // A name too long for the system once ended the process.
                                                   << "#include \"" << std::string(300, 'n') << ".xcconfig\"\nAFTER = 1\n";
    std::ofstream(folder.path() / "Loop.xcconfig") << "#include \"Base.xcconfig\"\nFROM_LOOP = 1\n";
    const auto settings = BuildSettingsResolver::readXcconfig(folder.path() / "Base.xcconfig", "Release");
    EXPECT_EQ(settings, (std::map<std::string, std::string>{
                            {"FROM_LOOP", "1"}, {"URL", "https:"}, {"FLAGS", "-a -b"}, {"ONLY", "yes"}, {"AFTER", "1"},
                            {"LEVEL", "$(inherited) a b $(inherited) a"}}));
}

} // namespace
} // namespace qm
