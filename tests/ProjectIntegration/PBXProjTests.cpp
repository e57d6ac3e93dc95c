/*
 * Checks how a project text is read into a model and queried. Parsing is strict about the outer
 * shape, an objects table and a rootObject string, but lenient inside it: dangling IDs and
 * attributes of an unexpected type lead to empty or shortened answers instead of errors. Most
 * tests write a small object table in place, parse it and follow references down from the root
 * object to targets, phases, packages and configurations, or up from a file through its groups to
 * a path. Generated and sample projects cover cyclic groups, carriage returns and real layouts.
 */
#include "ProjectIntegration/PBXProj.hpp"

#include "fakes/GeneratedXcodeProject.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qm {
namespace {

namespace fs = std::filesystem;

// Wraps an object table in the least a project file needs. The root defaults to ROOT, so the table
// has to define an object of that name unless a dangling root is wanted.
std::string file(const std::string& objects, const std::string& root = "ROOT") {
    return "// !$*UTF8*$!\n{ archiveVersion = 1; objectVersion = 77; objects = {" + objects + "}; rootObject = " + root +
           "; }";
}

TEST(PBXProj, RefusesWhatIsNoProjectFile) {
    struct Case {
        const char* name;
        std::string text;
        PBXProjError::Kind kind;
    };
    // The kinds split by stage: unreadable means the text isn't a property list, malformed means
    // it was read but has the wrong shape. An object that is a list, as in A = (x), makes the
    // whole file malformed instead of being skipped.
    const std::vector<Case> cases{
        {"not a property list", "{ objects = ", PBXProjError::Kind::unreadable},
        {"a list at the top", "( a, b )", PBXProjError::Kind::malformed},
        {"no objects", "{ rootObject = R; }", PBXProjError::Kind::malformed},
        {"no root", "{ objects = {}; }", PBXProjError::Kind::malformed},
        {"root not a string", "{ objects = {}; rootObject = (R); }", PBXProjError::Kind::malformed},
        {"an object that is no dictionary", file("A = (x);"), PBXProjError::Kind::malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            PBXProj::parse(c.text);
            // Reached only when parse returns without throwing; the failure is recorded and the
            // loop goes on to the next case.
            ADD_FAILURE() << "parsed";
        } catch (const PBXProjError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            // Malformed files share one fixed message, while an unreadable one ends in details
            // that vary, so only its beginning is compared.
            if (c.kind == PBXProjError::Kind::malformed)
                EXPECT_STREQ(e.what(), "The project file has an unexpected shape: no objects or rootObject");
            else
                EXPECT_TRUE(std::string(e.what()).starts_with("The project file couldn't be read: ")) << e.what();
        }
    }
    EXPECT_EQ(PBXProjError::missingObject("ABC").what(), std::string("The project file has no object ABC."));
}

TEST(PBXProj, LoadRefusesMissingAndNonUtf8Files) {
    // A file that isn't there must surface as PBXProjError too, so that callers have a single type
    // to catch.
    EXPECT_THROW(PBXProj::load("/nonexistent/project.pbxproj"), PBXProjError);
    const fs::path scratch = fs::temp_directory_path() / "qm-pbxproj-latin1.pbxproj";
    // The byte E9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence, and the quote
    // after it can't continue one. The stream is a temporary, destroyed at the end of this
    // statement, so the bytes are on disk before load reads them.
    std::ofstream(scratch, std::ios::binary) << file("A = {isa = PBXGroup; name = \"Caf\xE9\";};");
    try {
        PBXProj::load(scratch);
        ADD_FAILURE();
    } catch (const PBXProjError& e) {
        EXPECT_EQ(e.kind(), PBXProjError::Kind::unreadable);
    }
    fs::remove(scratch);
}

TEST(PBXProj, MissingObjectsAndOddAttributesGiveEmptyAnswers) {
    // NOWHERE is a string, which satisfies the shape check, but it names no object. Parsing
    // accepts that, and each query that starts at the root then finds nothing.
    const auto p = PBXProj::parse(file("X = {isa = PBXGroup;};", "NOWHERE"));
    EXPECT_TRUE(p.rootObject().empty());
    EXPECT_TRUE(p.targets().empty());
    EXPECT_TRUE(p.remotePackages().empty());
    EXPECT_TRUE(p.projectBuildConfigurations().empty());
    EXPECT_FALSE(p.mainGroupID());
    EXPECT_EQ(p.objectVersion(), "77");

    // GONE is defined nowhere and stands for a dangling reference in several lists. The other
    // objects each leave something out or give it an odd type.
    const auto q = PBXProj::parse(file(R"(
        ROOT = {isa = PBXProject; targets = (T1, GONE, T2, T3, T4); mainGroup = MAIN;
                packageReferences = (P1, P2, P3, P4); buildConfigurationList = L; };
        T1 = {isa = PBXNativeTarget; name = App; productType = "com.apple.product-type.application";
              buildPhases = (S1, (x)); packageProductDependencies = (D1, GONE); };
        T2 = {isa = PBXAggregateTarget; name = Other; productType = "com.apple.product-type.application"; };
        T3 = {isa = PBXNativeTarget; productType = "com.apple.product-type.framework"; };
        T4 = {isa = PBXNativeTarget; name = Helper; productType = "com.apple.product-type.application"; };
        P1 = {isa = XCRemoteSwiftPackageReference; repositoryURL = "https://x/sparkle-project/Sparkle";
              requirement = {kind = exactVersion; version = 2.6.4;}; };
        P2 = {isa = XCLocalSwiftPackageReference; relativePath = Local; };
        P3 = {isa = XCRemoteSwiftPackageReference; };
        P4 = {isa = XCRemoteSwiftPackageReference; repositoryURL = u; requirement = {kind = upToNextMajorVersion;
              minimumVersion = 1.0; version = 9;}; };
        D1 = {isa = XCSwiftPackageProductDependency; productName = Sparkle; package = P1; };
        L = {isa = XCConfigurationList; buildConfigurations = (C1, GONE); };
        C1 = {isa = XCBuildConfiguration; name = Release; baseConfigurationReference = F;
              buildSettings = {ONE = a; LIST = (x, y); DICT = {k = v;}; MIXED = (x, (y)); }; };
    )"));
    const auto targets = q.targets();
    // Five IDs are listed and four targets come back: GONE is dropped and the order of the rest is
    // kept.
    ASSERT_EQ(targets.size(), 4u);
    EXPECT_EQ(targets[0].buildPhaseIDs, std::vector<std::string>{}); // one non-string element empties the list
    // The target keeps the raw IDs, dangling ones included; GONE falls away only when
    // productDependencies looks the objects up.
    EXPECT_EQ(targets[0].packageProductDependencyIDs, (std::vector<std::string>{"D1", "GONE"}));
    EXPECT_FALSE(targets[1].isNative);
    // A target without a name is kept, with an empty name.
    EXPECT_EQ(targets[2].name, "");
    // An app target must be native and have the application product type. T2 has the type but is
    // an aggregate, and T3 is native but a framework, which leaves T1 and T4.
    const auto apps = q.appTargets();
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].name, "App");
    EXPECT_EQ(apps[1].name, "Helper");
    EXPECT_TRUE(q.target("App"));
    EXPECT_FALSE(q.target("app"));

    const auto packages = q.remotePackages();
    // The local package P2 is left out, while P3 counts as remote even though it has neither a URL
    // nor a requirement.
    ASSERT_EQ(packages.size(), 3u);
    EXPECT_EQ(packages[0], (PBXProj::RemotePackage{"P1", "https://x/sparkle-project/Sparkle", "exactVersion", "2.6.4"}));
    EXPECT_EQ(packages[1], (PBXProj::RemotePackage{"P3", "", std::nullopt, std::nullopt}));
    // P4 gives both minimumVersion and version, and minimumVersion wins. With version alone, as in
    // P1, that value fills the same field.
    EXPECT_EQ(packages[2].minimumVersion, "1.0");

    const auto dependencies = q.productDependencies(targets[0]);
    ASSERT_EQ(dependencies.size(), 1u);
    EXPECT_EQ(dependencies[0], (PBXProj::ProductDependency{"D1", "Sparkle", "P1"}));

    const auto configurations = q.projectBuildConfigurations();
    ASSERT_EQ(configurations.size(), 1u);
    EXPECT_EQ(configurations[0].baseConfigurationReferenceID, "F");
    EXPECT_EQ(configurations[0].stringSetting("ONE"), "a");
    // A list of strings is joined with single spaces. A dictionary has no such text form, and one
    // nested list makes MIXED give nothing instead of a partial "x".
    EXPECT_EQ(configurations[0].stringSetting("LIST"), "x y");
    EXPECT_FALSE(configurations[0].stringSetting("DICT"));
    EXPECT_FALSE(configurations[0].stringSetting("MIXED"));
    EXPECT_FALSE(configurations[0].stringSetting("NONE"));
    // No list ID at all and an ID that names no object both give an empty result.
    EXPECT_TRUE(q.buildConfigurations(std::optional<std::string>()).empty());
    EXPECT_TRUE(q.buildConfigurations(std::optional<std::string>("GONE")).empty());
}

TEST(PBXProj, FileLocationsFollowTheGroupChain) {
    const auto p = PBXProj::parse(file(R"(
        ROOT = {isa = PBXProject; mainGroup = MAIN; };
        MAIN = {isa = PBXGroup; children = (G1, ROOTED, ABS, SDK, LOOSE); sourceTree = "<group>"; };
        G1 = {isa = PBXGroup; children = (G2); path = App; sourceTree = "<group>"; };
        G2 = {isa = PBXGroup; children = (F1, NOPATH); name = Named; sourceTree = "<group>"; };
        NOPATH = {isa = PBXGroup; children = (F2); sourceTree = "<group>"; };
        F1 = {isa = PBXFileReference; path = Sources/Main.swift; sourceTree = "<group>"; };
        F2 = {isa = PBXFileReference; path = Sparkle.framework; };
        ROOTED = {isa = PBXGroup; children = (F3); path = Vendor; sourceTree = SOURCE_ROOT; };
        F3 = {isa = PBXFileReference; path = Frameworks/Sparkle.framework; sourceTree = "<group>"; };
        ABS = {isa = PBXFileReference; path = /Library/Frameworks/X.framework; sourceTree = "<absolute>"; };
        SDK = {isa = PBXFileReference; path = System/Library/Frameworks/AppKit.framework; sourceTree = SDKROOT; };
        LOOSE = {isa = PBXFileReference; path = notes.txt; sourceTree = "<group>"; };
        SYNC = {isa = PBXFileSystemSynchronizedRootGroup; children = (LOOSE); path = Synced; };
    )"));
    const fs::path base = "/base";
    // F1 lies in G2, which has only a name and adds no folder, and G2 lies in G1 with path App, so
    // the parts are /base, App and Sources/Main.swift.
    EXPECT_EQ(p.fileURL("F1", base), fs::path("/base/App/Sources/Main.swift"));
    // F2 has no sourceTree and is still placed relative to its group.
    EXPECT_EQ(p.fileURL("F2", base), fs::path("/base/App/Sparkle.framework"));
    EXPECT_EQ(p.fileURL("F3", base), fs::path("/base/Vendor/Frameworks/Sparkle.framework"));
    EXPECT_EQ(p.fileURL("ABS", base), fs::path("/Library/Frameworks/X.framework"));
    // A path under the SDK can't be resolved from the project folder, so there is no answer
    // instead of a wrong one.
    EXPECT_FALSE(p.fileURL("SDK", base));
    // An unknown ID gives the base folder, not an empty result, so the answer can't be used to
    // test whether a file reference exists.
    EXPECT_EQ(p.fileURL("GONE", base), base);
    EXPECT_EQ(p.fileURL("MAIN", base), base);
    // A synchronized folder is no parent.
    EXPECT_EQ(p.fileURL("LOOSE", base), fs::path("/base/notes.txt"));

    // The match is on the last path component: F3 is found although its path is
    // Frameworks/Sparkle.framework.
    auto refs = p.fileReferences("Sparkle.framework");
    EXPECT_EQ(refs, (std::vector<std::string>{"F2", "F3"}));
    // No group lists SYNC, so its mere presence in the object table is enough.
    EXPECT_TRUE(p.usesSynchronizedGroups());
}

TEST(PBXProj, AGroupCycleEndsTheWalk) {
    const auto text = fakes::generatedProjectText({.name = "Loops", .sourceFiles = 3, .cyclicGroups = true});
    const auto p = PBXProj::parse(text);
    const auto main = p.mainGroupID();
    ASSERT_TRUE(main);
    std::string loop;
    // The group is found by its path, so the test doesn't depend on the generated IDs. Each child
    // ID is dereferenced, which requires every child of the main group to exist.
    for (const auto& id : PBXProj::stringArray(p.object(*main)->find("children")))
        if (PBXProj::textAttribute(*p.object(id), "path") == "Loop")
            loop = id;
    ASSERT_FALSE(loop.empty());
    // Loop and Back list each other; the walk stops at the first group seen twice instead of running forever.
    const auto location = p.fileURL(loop, "/base");
    ASSERT_TRUE(location);
    // Only the last component is pinned, not how many folders of the loop come before it.
    EXPECT_EQ(location->filename(), "Loop");
}

TEST(PBXProj, ReadsBuildPhasesAndSynchronizedFolders) {
    const auto p = PBXProj::parse(file(R"(
        ROOT = {isa = PBXProject; targets = (T); };
        T = {isa = PBXNativeTarget; name = App; buildPhases = (R, S, S2); fileSystemSynchronizedGroups = (Y1, GONE, Y2); };
        R = {isa = PBXResourcesBuildPhase; files = (); };
        S = {isa = PBXSourcesBuildPhase; files = (B1, B2, B3); };
        S2 = {isa = PBXSourcesBuildPhase; files = (); };
        B1 = {isa = PBXBuildFile; fileRef = F1; };
        B2 = {isa = PBXBuildFile; productRef = X; };
        Y1 = {isa = PBXFileSystemSynchronizedRootGroup; path = App; };
        Y2 = {isa = PBXFileSystemSynchronizedRootGroup; name = NoPath; };
    )"));
    const auto target = *p.target("App");
    // S and S2 are both sources phases; the first in the target's order is taken.
    EXPECT_EQ(p.buildPhaseID(target, "PBXSourcesBuildPhase"), "S");
    EXPECT_FALSE(p.buildPhaseID(target, "PBXFrameworksBuildPhase"));
    // The IDs come back as listed, including B3, which has no object.
    EXPECT_EQ(p.buildPhaseFiles("S"), (std::vector<std::string>{"B1", "B2", "B3"}));
    EXPECT_TRUE(p.buildPhaseFiles("GONE").empty());
    // B2 refers to a product instead of a file and B3 doesn't exist, so only the file behind B1
    // remains.
    EXPECT_EQ(p.sourceFileReferenceIDs("S"), std::vector<std::string>{"F1"});
    // GONE has no object and Y2 has a name but no path; both are left out.
    EXPECT_EQ(p.synchronizedFolderPaths(target), (std::vector<std::pair<std::string, std::string>>{{"Y1", "App"}}));
}

TEST(PBXProj, ReadsTheSampleProjectsAndKeepsTheirText) {
    const fs::path root = fs::path(QM_SOURCE_DIR) / "tests/data/projects";
    const auto pebble = PBXProj::load(root / "Pebble/Pebble.xcodeproj/project.pbxproj");
    ASSERT_EQ(pebble.appTargets().size(), 1u);
    EXPECT_TRUE(pebble.text().starts_with("// !$*UTF8*$!\n"));
    EXPECT_EQ(pebble.appTargets()[0].name, "Pebble");
    EXPECT_EQ(pebble.objectVersion(), "77");
    EXPECT_TRUE(pebble.usesSynchronizedGroups());

    // With carriage returns in the text, parsing must succeed and text() must still return the
    // input byte for byte, without normalized line ends.
    const auto text = fakes::generatedProjectText({.name = "Twins", .sourceFiles = 5, .appTargets = 2, .crlf = true});
    const auto twins = PBXProj::parse(text);
    EXPECT_EQ(twins.text(), text);
    ASSERT_EQ(twins.appTargets().size(), 2u);
    EXPECT_EQ(twins.appTargets()[1].name, "Twins2");
    EXPECT_EQ(twins.buildConfigurations(twins.appTargets()[0]).size(), 2u);
}

} // namespace
} // namespace qm
