// Detection and readiness rules on small folders made by the tests.
#include "ProjectIntegration/ProjectInspector.hpp"
#include "ProjectIntegration/ReadinessTexts.hpp"

#include "Platform/Files/Files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

namespace qm {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary that closes at the end of the statement, so the text is on disk before
// the caller goes on. Binary mode keeps line ends and byte counts exactly as given, which the icon
// sizes below depend on.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The body goes in as raw XML, so callers supply whole key and value elements and do their own
// escaping.
std::string plist(const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)" + body + "</dict></plist>";
}

// A value counts as a reference only when it is nothing but one reference, apart from blanks
// around it. The brackets must match, the name can't be empty or begin with a digit, and a
// modifier such as :lower rules it out.
TEST(Detection, SettingReferences) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"$(MARKETING_VERSION)", "MARKETING_VERSION"},
        {" \t${_X1}\t ", "_X1"},
        {"$(A:lower)", std::nullopt},
        {"v$(A)", std::nullopt},
        {"$(A).1", std::nullopt},
        {"$()", std::nullopt},
        {"${A)", std::nullopt},
        {"$(1A)", std::nullopt},
        {"1.2", std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(ProjectInspector::settingReference(value), expected) << value;
}

// Tool output may print notes before its JSON. The text is cut at whichever of { or [ comes first,
// and comes back unchanged when there is neither.
TEST(Detection, JsonPayloadStartsAtTheFirstBracket) {
    EXPECT_EQ(ProjectInspector::jsonPayload("warning: x\n{\"a\": [1]}"), "{\"a\": [1]}");
    EXPECT_EQ(ProjectInspector::jsonPayload("note\n[1]"), "[1]");
    EXPECT_EQ(ProjectInspector::jsonPayload("no json"), "no json");
}

TEST(Detection, GeneratorsAndEntitlements) {
    TemporaryFolder folder;
    const fs::path container = folder.path() / "App.xcodeproj";
    // The container itself is never created: the generator is recognised from files next to it in
    // the same folder.
    EXPECT_FALSE(ProjectInspector::projectGenerator(container));
    write(folder.path() / "project.yml", "name: App");
    EXPECT_EQ(ProjectInspector::projectGenerator(container), "XcodeGen");
    // project.yml is still there, so this also fixes the order: Tuist wins when the traces of both
    // generators are present.
    fs::create_directories(folder.path() / "Tuist");
    EXPECT_EQ(ProjectInspector::projectGenerator(container), "Tuist");

    // An absolute path is kept as it is and a relative one is joined to the source root. A
    // reference with no known setting stays in the path as written, and an empty setting counts as
    // having no entitlements file.
    EXPECT_EQ(ProjectInspector::entitlementsPath({{"CODE_SIGN_ENTITLEMENTS", "/abs/A.entitlements"}}, "/src"),
              "/abs/A.entitlements");
    EXPECT_EQ(ProjectInspector::entitlementsPath({{"CODE_SIGN_ENTITLEMENTS", "$(TARGET_NAME)/A.entitlements"}}, "/src"),
              "/src/$(TARGET_NAME)/A.entitlements");
    EXPECT_FALSE(ProjectInspector::entitlementsPath({{"CODE_SIGN_ENTITLEMENTS", ""}}, "/src"));
}

TEST(Detection, InfoPlistFlagsExpandKnownSettings) {
    AppTargetInfo app;
    app.settings = {{"ON", "YES"}, {"OFF", "NO"}};
    // Covers the kinds of value a flag can have. Text is expanded first and then has to say YES, a
    // boolean counts as itself, and the integer 0 is off. An unknown reference stays unexpanded
    // and so is off, like a missing key.
    const auto info = PlistNode::fromPlistValue(PlistDict{
        {"a", "$(ON)"}, {"b", "$(ON:upper)"}, {"c", "$(UNKNOWN)"}, {"d", true}, {"e", std::int64_t{0}}, {"f", "$(OFF)"}});
    const auto& dict = *info.dict();
    EXPECT_TRUE(ProjectInspector::infoPlistFlag("a", dict, app));
    EXPECT_TRUE(ProjectInspector::infoPlistFlag("b", dict, app));
    EXPECT_FALSE(ProjectInspector::infoPlistFlag("c", dict, app));
    EXPECT_TRUE(ProjectInspector::infoPlistFlag("d", dict, app));
    EXPECT_FALSE(ProjectInspector::infoPlistFlag("e", dict, app));
    EXPECT_FALSE(ProjectInspector::infoPlistFlag("f", dict, app));
    EXPECT_FALSE(ProjectInspector::infoPlistFlag("missing", dict, app));
}

TEST(Detection, ReferencesExpandOnceFromTheTextAsRead) {
    // A setting that names itself, referred to many times, once made the text double per reference until memory
    // ran out (a fuzzer's find).
    TemporaryFolder folder;
    AppTargetInfo app;
    app.sourceRoot = folder.path().string();
    // X names itself twice, so expanding the result again would never settle. The replacement text
    // must not be scanned a second time.
    app.settings = {{"CODE_SIGN_ENTITLEMENTS", "App.entitlements"}, {"X", "$(X)$(X)"}, {"ID", "com.example.App"}};
    std::string repeated;
    for (int i = 0; i < 40; ++i)
        repeated += "$(X)";
    // The second string mixes both bracket styles, a modifier and an unknown name. The expected
    // com.example.App keeps its capital A, so :lower is accepted but not applied, and $(NONE)
    // stays as written.
    write(folder.path() / "App.entitlements",
          plist("<key>com.apple.security.temporary-exception.mach-lookup.global-name</key><array><string>" + repeated +
                "</string><string>${ID}-spki $(ID) $(ID:lower) $(NONE)</string></array>"));
    const auto sandbox = ProjectInspector::sandboxInspection(app, {});
    // Each of the 40 references turns into two, giving 80 in all. Replacing every occurrence again
    // at each step would double the text 40 times instead.
    std::string once;
    for (int i = 0; i < 40; ++i)
        once += "$(X)$(X)";
    EXPECT_EQ(sandbox.state.lookupNames,
              (std::vector<std::string>{once, "com.example.App-spki com.example.App com.example.App $(NONE)"}));
}

// The older layout keeps its pins under "object" and names them by "package", while the newer ones
// have them at the top level under "identity". Both have to be understood, and the name is
// compared without regard to case.
TEST(Detection, PackageResolvedInBothLayouts) {
    TemporaryFolder folder;
    // The two paths are searched in this order. A workspace has the file directly under
    // xcshareddata, while a project has it inside its embedded project.xcworkspace.
    const fs::path container = folder.path() / "W.xcworkspace", project = folder.path() / "App.xcodeproj";
    EXPECT_FALSE(ProjectInspector::resolvedSparkleVersion(container, project));
    write(container / "xcshareddata/swiftpm/Package.resolved",
          R"({"pins": [{"identity": "sparkle", "state": {"revision": "x"}}], "version": 2})");
    write(project / "project.xcworkspace/xcshareddata/swiftpm/Package.resolved",
          R"({"object": {"pins": [{"package": "Other", "state": {"version": "9"}},
              {"package": "Sparkle", "state": {"version": "2.6.4"}}]}, "version": 1})");
    // The first file's Sparkle pin has no version, so the search goes on to the second.
    EXPECT_EQ(ProjectInspector::resolvedSparkleVersion(container, project), "2.6.4");
    // Now both files give a version, 2.7.0 and 2.6.4, and the container's is the one reported.
    write(container / "xcshareddata/swiftpm/Package.resolved",
          R"({"pins": [{"identity": "SPARKLE", "state": {"version": "2.7.0"}}], "version": 3})");
    EXPECT_EQ(ProjectInspector::resolvedSparkleVersion(container, project), "2.7.0");
}

TEST(Detection, SparklePresenceInEveryForm) {
    TemporaryFolder folder;
    AppTargetInfo app;
    app.sourceRoot = folder.path().string();
    app.projectFilePath = (folder.path() / "App.xcodeproj").string();
    // The repository address is in capitals and the product name in lower case, so both must be
    // matched without regard to case. The version reported is the requirement's minimum, 2.3.0.
    const auto withPackage = PBXProj::parse(R"({ objects = {
        R = {isa = PBXProject; packageReferences = (P); targets = (T); };
        P = {isa = XCRemoteSwiftPackageReference; repositoryURL = "HTTPS://GITHUB.COM/SPARKLE-PROJECT/SPARKLE";
             requirement = {kind = upToNextMajorVersion; minimumVersion = 2.3.0;}; };
        T = {isa = PBXNativeTarget; name = App; packageProductDependencies = (D); };
        D = {isa = XCSwiftPackageProductDependency; productName = sparkle; package = P; };
    }; rootObject = R; })");
    EXPECT_EQ(ProjectInspector::sparklePresence(withPackage, withPackage.target("App"), app, folder.path()),
              SparklePresence::swiftPackage("2.3.0", std::nullopt, false));

    // No target is passed in this case: a file reference that ends in Sparkle.framework is enough.
    // Nothing exists on disk yet, so the version stays empty.
    const auto withFramework = PBXProj::parse(R"({ objects = {
        R = {isa = PBXProject; mainGroup = M; };
        M = {isa = PBXGroup; children = (F); };
        F = {isa = PBXFileReference; path = Vendor/Sparkle.framework; sourceTree = "<group>"; };
    }; rootObject = R; })");
    EXPECT_EQ(ProjectInspector::sparklePresence(withFramework, std::nullopt, app, folder.path()),
              SparklePresence::framework(std::nullopt));
    // This file has a build number but no short version string, and a build number isn't taken as
    // the version.
    write(folder.path() / "Vendor/Sparkle.framework/Resources/Info.plist", plist("<key>CFBundleVersion</key><string>1</string>"));
    write(folder.path() / "Vendor/Sparkle.framework/Versions/B/Resources/Info.plist",
          plist("<key>CFBundleShortVersionString</key><string>2.6.0</string>"));
    // The first place that holds a dictionary decides, even without a version.
    EXPECT_EQ(ProjectInspector::sparklePresence(withFramework, std::nullopt, app, folder.path()),
              SparklePresence::framework(std::nullopt));
    // With the first place gone, the search reaches Versions/B and finds 2.6.0.
    fs::remove(folder.path() / "Vendor/Sparkle.framework/Resources/Info.plist");
    EXPECT_EQ(ProjectInspector::frameworkVersion(folder.path() / "Vendor/Sparkle.framework"), "2.6.0");

    // A project with neither a package nor a framework, so the dependency files in the folder have
    // to decide.
    const auto plain = PBXProj::parse("{ objects = { R = {isa = PBXProject;}; }; rootObject = R; }");
    // The pod name is matched with its exact case, so this lower-case line doesn't count and the
    // Cartfile decides.
    write(folder.path() / "Podfile", "pod 'sparkle'");
    write(folder.path() / "Cartfile", "github \"sparkle-project/Sparkle\"");
    EXPECT_EQ(ProjectInspector::sparklePresence(plain, std::nullopt, app, folder.path()), SparklePresence::carthage());
    // The Cartfile is still there, so once the Podfile names the pod properly it takes precedence.
    write(folder.path() / "Podfile", "pod 'Sparkle'");
    EXPECT_EQ(ProjectInspector::sparklePresence(plain, std::nullopt, app, folder.path()), SparklePresence::cocoaPods());
}

// The first half has an entitlements file that declares the sandbox, the second leaves only build
// settings, and the declaration reported must name the source that was used.
TEST(Detection, SandboxStateFromInfoPlistEntitlementsAndSettings) {
    TemporaryFolder folder;
    AppTargetInfo app;
    app.sourceRoot = folder.path().string();
    app.bundleIdentifier = "com.example.App";
    app.settings = {{"CODE_SIGN_ENTITLEMENTS", "App.entitlements"},
                    {"ENABLE_APP_SANDBOX", "yes"},
                    {"PRODUCT_BUNDLE_IDENTIFIER", "com.example.App"}};
    // Of the two lookup names, the first expands to the app's own identifier and the second keeps
    // an unknown reference. The second is therefore reported as text but doesn't meet the
    // requirement it looks like.
    write(folder.path() / "App.entitlements",
          plist("<key>com.apple.security.app-sandbox</key><true/>"
                "<key>com.apple.security.temporary-exception.mach-lookup.global-name</key>"
                "<array><string>$(PRODUCT_BUNDLE_IDENTIFIER)-spki</string><string>$(MISSING)-spks</string></array>"));
    const auto info = PlistNode::fromPlistValue(PlistDict{{"SUEnableInstallerLauncherService", true}});
    const auto sandbox = ProjectInspector::sandboxInspection(app, *info.dict());
    EXPECT_EQ(sandbox.declaration, SandboxInspection::Declaration::entitlementsFile);
    EXPECT_EQ(sandbox.state.lookupNames, (std::vector<std::string>{"com.example.App-spki", "$(MISSING)-spks"}));
    EXPECT_FALSE(sandbox.state.outgoingNetwork);
    // The -spki name is present and the launcher service is on, so those parts are met. No usable
    // -spks name leaves the installer status missing, and without outgoing network or a downloader
    // service the downloader is missing too.
    EXPECT_EQ(sandbox.missing, (std::vector<SparkleSandboxRequirement>{SparkleSandboxRequirement::installerStatus,
                                                                       SparkleSandboxRequirement::downloader}));
    app.settings["ENABLE_OUTGOING_NETWORK_CONNECTIONS"] = "YES";
    // The setting now points to a file that doesn't exist, so the sandbox and network answers come
    // from the build settings. Lookup names can't be given that way here, which is why the list
    // ends up empty.
    app.settings["CODE_SIGN_ENTITLEMENTS"] = "Missing.entitlements";
    app.settings["ENABLE_APP_SANDBOX"] = "YES";
    const auto bare = ProjectInspector::sandboxInspection(app, *info.dict());
    EXPECT_EQ(bare.declaration, SandboxInspection::Declaration::buildSetting);
    EXPECT_TRUE(bare.state.outgoingNetwork);
    EXPECT_TRUE(bare.state.lookupNames.empty());
}

TEST(Detection, SourcesLifecycleUpdaterAndIcon) {
    TemporaryFolder folder;
    const fs::path root = folder.path();
    // Sorts before Main.swift and has an app delegate, so it checks that an @main app wins over a
    // delegate found earlier.
    write(root / "App/AAA.swift", "class D: NSObject, NSApplicationDelegate {}");
    // A second attribute, a line break and another protocol stand between @main and App, and the
    // type must still be recognised as Shop.
    write(root / "App/Main.swift", "@main\n@MainActor\nstruct Shop: Scene, App {\n}");
    write(root / "App/Public.swift", "@main public struct Other: App {}");
    // This file, the one with the added-by header and the one in the hidden folder all mention the
    // updater, yet none may count: they are a dependency, a file put there by the tool, and a
    // folder that isn't searched.
    write(root / "Pods/Sparkle/Updater.swift", "SPUUpdater");
    write(root / "App/Updater.swift", "// Added by Quillmark.\nSPUStandardUpdaterController");
    write(root / ".hidden/x.swift", "SPUUpdaterX");
    // The icon is chosen by file size, 30 bytes over 10. same.PNG ties with big.png and loses, and
    // the 99-byte loose.png is out because it lies outside the icon set.
    write(root / "App/Assets.xcassets/AppIcon.appiconset/small.png", std::string(10, 'x'));
    write(root / "App/Assets.xcassets/AppIcon.appiconset/big.png", std::string(30, 'x'));
    write(root / "App/Assets.xcassets/AppIcon.appiconset/same.PNG", std::string(30, 'x'));
    write(root / "App/loose.png", std::string(99, 'x'));

    const auto location = SourceLocation::synchronizedFolder((root / "App").string());
    EXPECT_EQ(ProjectInspector::appLifecycle(location), AppLifecycle::swiftUI("Shop", (root / "App/Main.swift").string()));
    EXPECT_EQ(ProjectInspector::appIconPath(location, root),
              (root / "App/Assets.xcassets/AppIcon.appiconset/big.png").string());
    EXPECT_FALSE(ProjectInspector::startsUpdater(root));
    // An ordinary source file that mentions the updater is enough. The name goes on after
    // SPUUpdater, so the match isn't limited to that exact word.
    write(root / "App/Late.m", "[SPUUpdaterDelegate self];");
    EXPECT_TRUE(ProjectInspector::startsUpdater(root));

    // Public.swift remains, but its @main public struct form isn't taken as the app's entry point,
    // so the result falls back to the delegate in AAA.swift.
    fs::remove(root / "App/Main.swift");
    EXPECT_EQ(ProjectInspector::appLifecycle(location), AppLifecycle::appKit((root / "App/AAA.swift").string()));
    // Without a known location there is nothing to search, and the answer is AppKit with no file.
    EXPECT_EQ(ProjectInspector::appLifecycle(SourceLocation::unknown()), AppLifecycle::appKit());
    // Three Swift files are left under App, so the second argument is what stops the list at two.
    EXPECT_EQ(ProjectInspector::swiftFiles(location, 2).size(), 2u);

    // A Swift file straight in the main group (no path) stands for the source root.
    const auto project = PBXProj::parse(R"({ objects = {
        R = {isa = PBXProject; mainGroup = M; targets = (T); };
        M = {isa = PBXGroup; children = (F); sourceTree = "<group>"; };
        F = {isa = PBXFileReference; path = Loose.swift; sourceTree = "<group>"; };
        B = {isa = PBXBuildFile; fileRef = F; };
        S = {isa = PBXSourcesBuildPhase; files = (B); };
        T = {isa = PBXNativeTarget; name = App; buildPhases = (S); };
    }; rootObject = R; })");
    // The group is found by going from the target's sources phase through the build file to the
    // file reference, and from there to the group that lists it. M has no path of its own, so its
    // folder is the root passed in.
    EXPECT_EQ(ProjectInspector::sourceLocation(project, *project.target("App"), root),
              SourceLocation::group("M", root.string()));
}

/// Runs the evaluation on a project file and Info.plist written by the test.
struct Evaluation {
    TemporaryFolder folder;
    AppTargetInfo app;
    ProjectInspection inspection;

    // The targets text is pasted into the objects section and must define X, because the project's
    // target list names it. X needn't be a target: one test makes it a file reference. The info
    // text is the body of the Info.plist dictionary.
    Evaluation(const std::string& targets, const std::string& info) {
        const fs::path project = folder.path() / "App.xcodeproj";
        write(project / "project.pbxproj", "{ objects = { R = {isa = PBXProject; targets = (T, X); }; "
                                           "T = {isa = PBXNativeTarget; name = App; buildConfigurationList = L; "
                                           "productType = \"com.apple.product-type.application\"; }; "
                                           "L = {isa = XCConfigurationList; buildConfigurations = (C1, C2); }; "
                                           "C1 = {isa = XCBuildConfiguration; name = Debug; }; "
                                           "C2 = {isa = XCBuildConfiguration; name = Beta; }; " +
                                               targets + " }; rootObject = R; }");
        write(folder.path() / "Info.plist", plist(info));
        app.targetName = "App";
        app.projectFilePath = project.string();
        app.sourceRoot = folder.path().string();
        app.infoPlistPath = (folder.path() / "Info.plist").string();
        // Gives the evaluation one check that passes, so tests can tell a list that was filled
        // from one that was left empty.
        app.hardenedRuntime = true;
        inspection.containerPath = project.string();
    }
    // Kept apart from the constructor so that a test can change the settings, signing style or
    // generator before the evaluation reads them.
    void run() { ProjectInspector::evaluate(app, inspection); }
};

TEST(Detection, TheUpdaterCountsOnlyWhenBothPastedLinesAreCode) {
    // @1 and @2 mark where the two lines to paste belong. Both templates are complete apart from
    // them, so a case differs from the next only in what is pasted.
    const std::string appKit = "final class AppDelegate: NSObject, NSApplicationDelegate {\n"
                               "    @1\n"
                               "    func applicationDidFinishLaunching(_ notification: Notification) {\n"
                               "        @2\n"
                               "    }\n"
                               "}\n";
    const std::string swiftUI = "@main\nstruct ShopApp: App {\n    @1\n    var body: some Scene {\n"
                                "        WindowGroup { ContentView() }\n        @2\n    }\n}\n";
    const std::string start = "private let updater = AppUpdater()";
    const std::string appKitMenu = "updater.installMenuItem()";
    const std::string swiftUIMenu = ".commands { CommandGroup(after: .appInfo) { CheckForUpdatesView(updater: updater) } }";
    struct Case {
        const char* what;
        std::string first;
        std::string second;
        bool starts;
    };
    // Builds the same cases for either menu line, since AppKit and SwiftUI need different code
    // there but must follow the same rules.
    const auto cases = [&](const std::string& menu) {
        return std::vector<Case>{
            {"not pasted", "", "", false},
            {"commented out", "// " + start, "// " + menu, false},
            {"in a block comment", "/* " + start, menu + " */", false},
            {"in a nested block comment", "/* /* */ " + start, menu + " */", false},
            {"in a string", "let a = \"" + start + "\"", "let b = #\"" + menu + "\"#", false},
            {"in a multi-line string", "let a = \"\"\"\n" + start, menu + "\n\"\"\"", false},
            {"only the first line", start, "", false},
            {"only the second line", "", menu, false},
            {"both lines", start, menu, true},
            {"both lines after a comment and a string", "let s = \"/*\" // \"", start + "\n" + menu, true},
        };
    };
    TemporaryFolder folder;
    for (const auto& [name, source, menu] : {std::tuple{"AppKit", appKit, appKitMenu},
                                             std::tuple{"SwiftUI", swiftUI, swiftUIMenu}}) {
        for (const auto& c : cases(menu)) {
            // Every case gets a root of its own, because the search covers the whole folder and a
            // file left from an earlier case would change the answer.
            const auto root = folder.path() / name / c.what;
            auto text = source;
            // The 2 is the length of the marker. @1 is replaced first, which works because none of
            // the pasted first lines contains @2.
            text.replace(text.find("@1"), 2, c.first);
            text.replace(text.find("@2"), 2, c.second);
            write(root / "App" / "Main.swift", text);
            // The helper class is present in every case, including "not pasted". Defining the
            // updater doesn't start it, and this file must not tip the answer.
            write(root / "App" / "CheckForUpdates.swift",
                  "// Added by Quillmark.\nfinal class AppUpdater { func installMenuItem() {} }\n");
            EXPECT_EQ(ProjectInspector::startsUpdater(root), c.starts) << name << ", " << c.what << ":\n" << text;
        }
    }
    // Objective-C: comments don't nest, and a character literal holds no string.
    const std::vector<std::pair<std::string, bool>> objectiveC{
        {"/* [[SPUStandardUpdaterController alloc] init]; */", false},
        {"NSString *s = @\"SPUStandardUpdaterController\";", false},
        {"/* /* */ id c = [SPUStandardUpdaterController new];", true},
        {"char q = '\"'; id c = [SPUStandardUpdaterController new]; // \"", true},
    };
    for (std::size_t i = 0; i < objectiveC.size(); ++i) {
        const auto root = folder.path() / ("objc" + std::to_string(i));
        write(root / "App" / "AppDelegate.m", objectiveC[i].first);
        EXPECT_EQ(ProjectInspector::startsUpdater(root), objectiveC[i].second) << objectiveC[i].first;
    }
}

TEST(Readiness, SignedFeedsAndExtensionsAreUnsupported) {
    // A feed that must be signed overrides the rest: the project is unsupported, and the lists of
    // reasons and checks stay empty even though Sparkle is missing and the hardened runtime is on.
    Evaluation signedFeed("X = {isa = PBXNativeTarget; name = Tool; };",
                          "<key>SURequireSignedFeed</key><string>YES</string>");
    signedFeed.run();
    EXPECT_EQ(signedFeed.inspection.readiness, Readiness::unsupported(std::string(ReadinessTexts::signedFeed)));
    EXPECT_TRUE(signedFeed.inspection.setupReasons.empty());
    EXPECT_TRUE(signedFeed.inspection.passingChecks.empty());

    // Only an exact YES switches the flag on. With "yes" the evaluation carries on and reports the
    // ordinary missing setup.
    Evaluation lowercase("X = {isa = PBXNativeTarget; name = Tool; };", "<key>SURequireSignedFeed</key><string>yes</string>");
    lowercase.run();
    EXPECT_EQ(lowercase.inspection.readiness, Readiness::needsSetup());

    // The extension is a different target from the app, so the evaluation has to look at the
    // project's other targets as well.
    Evaluation extension("X = {isa = PBXNativeTarget; name = Ext; productType = \"com.apple.product-type.system-extension\"; };", "");
    extension.run();
    EXPECT_EQ(extension.inspection.readiness, Readiness::unsupported(std::string(ReadinessTexts::systemExtension)));
    // Configurations come from the project file: no Release, so no "Release build".
    EXPECT_EQ(extension.inspection.app->configurations, (std::vector<std::string>{"Debug", "Beta"}));
}

TEST(Readiness, ReasonsAndChecksFollowTheProject) {
    // Each key is present but gives no usable value: the feed refers to a setting nobody defines,
    // the public key is empty, and the version adds .1 to a reference, which makes it a fixed
    // number rather than a pure reference.
    Evaluation e("X = {isa = PBXNativeTarget; name = Tool; };",
                 "<key>SUFeedURL</key><string>$(FEED)</string><key>SUPublicEDKey</key><string></string>"
                 "<key>CFBundleShortVersionString</key><string>$(MARKETING_VERSION).1</string>");
    // The Info.plist already has this key, though empty, and that entry wins: the location stays
    // in the Info.plist and the generated value isn't used.
    e.app.settings = {{"INFOPLIST_KEY_SUPublicEDKey", "generated"}};
    e.app.codeSignStyle = "Manual";
    e.inspection.generator = "XcodeGen";
    e.run();
    // Where a value is set and what it is are reported separately, so FEED is named as the place
    // to edit even though it has no value yet.
    EXPECT_EQ(e.inspection.sparkle.feedLocation, SettingLocation::buildSetting("FEED"));
    EXPECT_FALSE(e.inspection.sparkle.feedURL);
    EXPECT_EQ(e.inspection.sparkle.publicKeyLocation, SettingLocation::infoPlistLiteral());
    EXPECT_FALSE(e.inspection.sparkle.publicKey);
    EXPECT_TRUE(e.inspection.literalVersionsInInfoPlist);
    // The order is part of what is checked: Sparkle itself, then the address, the key and the
    // version numbers.
    EXPECT_EQ(e.inspection.setupReasons,
              (std::vector<std::string>{"Sparkle isn't added yet", "No update address", "No update key",
                                        "The Info.plist has fixed version numbers"}));
    EXPECT_EQ(e.inspection.passingChecks, std::vector<std::string>{"hardened runtime"});
    EXPECT_EQ(e.inspection.instructionsOnlyReason, ReadinessTexts::generated("XcodeGen"));

    Evaluation generated("X = {isa = PBXNativeTarget; name = Tool; };", "");
    // The Info.plist has no feed key here, so the setting Xcode would generate it from supplies
    // both the value and the location.
    generated.app.settings = {{"INFOPLIST_KEY_SUFeedURL", "https://x/appcast.xml"}};
    generated.run();
    EXPECT_EQ(generated.inspection.sparkle.feedURL, "https://x/appcast.xml");
    EXPECT_EQ(generated.inspection.sparkle.feedLocation, SettingLocation::buildSetting("INFOPLIST_KEY_SUFeedURL"));
}

// An embedded framework below 2.4 gives a setup reason and also a sentence saying the user has to
// replace it, because the tool won't swap it.
TEST(Readiness, AnEmbeddedSparkleTooOldIsTheUsersToReplace) {
    struct Case {
        std::optional<std::string> frameworkVersion; ///< none: the framework's Info.plist has no version
        std::optional<std::string> generator;
        std::vector<std::string> reasons;
        std::optional<std::string> byHand;
    };
    // Written out in full once to pin the wording, while the other rows build their sentence with
    // the same function the evaluation's texts come from.
    const std::string embedded =
        "This project embeds Sparkle 2.3.2 as a framework; Quillmark needs 2.4 or later and doesn't replace "
        "frameworks you added.";
    // 1.27.1 is older although 27 is greater than 4, since the major number decides first. Exactly
    // 2.4 is enough, and an unknown version isn't held against the project.
    const std::vector<Case> cases{
        {"2.3.2", std::nullopt, {"Sparkle 2.3.2 is older than 2.4"}, embedded},
        {"1.27.1", std::nullopt, {"Sparkle 1.27.1 is older than 2.4"},
         ReadinessTexts::embeddedOutdated("1.27.1", "2.4")},
        {"2.4", std::nullopt, {}, std::nullopt},
        {std::nullopt, std::nullopt, {}, std::nullopt},
        // A generator would undo any edit anyway: its sentence says why first.
        {"2.3.2", "Tuist", {"Sparkle 2.3.2 is older than 2.4"}, ReadinessTexts::generated("Tuist")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameworkVersion.value_or("no version"));
        // The feed and the key are both filled in, so the framework's version is the one thing
        // left that can give a reason.
        Evaluation e("X = {isa = PBXFileReference; path = Vendor/Sparkle.framework; sourceTree = \"<group>\"; };",
                     "<key>SUFeedURL</key><string>https://x/appcast.xml</string>"
                     "<key>SUPublicEDKey</key><string>a2V5</string>");
        // Without a version the file is still written with an empty dictionary, so that row tests
        // a framework whose Info.plist lacks the key, not one whose Info.plist is absent.
        write(e.folder.path() / "Vendor/Sparkle.framework/Resources/Info.plist",
              plist(c.frameworkVersion ? "<key>CFBundleShortVersionString</key><string>" + *c.frameworkVersion +
                                             "</string>"
                                       : std::string()));
        e.inspection.generator = c.generator;
        e.run();
        EXPECT_EQ(e.inspection.sparkle.presence, SparklePresence::framework(c.frameworkVersion));
        EXPECT_EQ(e.inspection.setupReasons, c.reasons);
        // Readiness follows from the reasons: an empty list means ready, even when the version
        // couldn't be read.
        EXPECT_EQ(e.inspection.readiness, c.reasons.empty() ? Readiness::ready() : Readiness::needsSetup());
        EXPECT_EQ(e.inspection.instructionsOnlyReason, c.byHand);
    }
}

} // namespace
} // namespace qm
