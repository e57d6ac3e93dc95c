/*
 * Makes the same change to sample Xcode projects twice, once in the project text through the
 * editor and once in a JSON copy of its parsed content, and requires the two to agree. The edited
 * text is read back by two parsers, one of them in Python, so a mistake shared by the editor and
 * the C++ parser still shows. A line diff then covers what parsed values can't show, such as lost
 * comments or layout. The last test feeds in CRLF text, where setting a build setting must throw
 * and leave the text alone.
 */
#include "EditingTestSupport.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Plist/OldStylePlist.hpp"
#include "ProjectIntegration/LineDiff.hpp"
#include "ProjectIntegration/PBXProjEditor.hpp"
#include "fakes/GeneratedXcodeProject.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

// Recurses through lists and dictionaries. Scalars stay strings, so YES and 2.10.0 compare as
// text. If a key occurs twice in a dictionary, the last value wins; a node of no known kind
// becomes null.
json::Json asJson(const PlistNode& node) {
    if (const auto* text = node.string())
        return *text;
    if (const auto* array = node.array()) {
        json::Json out = json::Json::array();
        for (const auto& item : *array)
            out.push_back(asJson(item));
        return out;
    }
    if (const auto* dict = node.dict()) {
        json::Json out = json::Json::object();
        for (const auto& entry : dict->entries)
            out[entry.key] = asJson(entry.value);
        return out;
    }
    return nullptr;
}

// A failed script is recorded as a test failure and gives null instead of parsing its output, so
// the caller's comparison fails too but the remaining samples still run.
json::Json openstepRead(const std::string& text) {
    TemporaryFolder folder("qm-sample-");
    writeFile(folder.path() / "project.pbxproj", text);
    const auto output = runPython("read_pbxproj.py", {(folder.path() / "project.pbxproj").string()});
    EXPECT_EQ(output.exitCode, 0) << output.combinedText();
    return output.exitCode == 0 ? json::parse(output.stdoutText()) : json::Json();
}

struct Sample {
    std::string name;
    std::string text;
};

std::vector<Sample> samples() {
    const fs::path root = fs::path(QM_SOURCE_DIR) / "tests/data/projects";
    std::vector<Sample> out;
    for (const char* relative :
         {"Tally/Tally.xcodeproj", "Pebble/Pebble.xcodeproj", "Inkwell/Inkwell.xcodeproj", "Pocket/Pocket.xcodeproj",
          "Beacon/Beacon.xcodeproj", "Studio/Studio/Studio.xcodeproj", "Studio/StudioKit/StudioKit.xcodeproj"})
        out.push_back({relative, readFile(root / relative / "project.pbxproj")});
    out.push_back({"generated, 600 files", fakes::generatedProjectText({.name = "Big", .sourceFiles = 600})});
    return out;
}

// The "//" would start a comment in an unquoted plist value, so this address also tests quoting.
const std::string sampleFeed = "https://updates.example.com/app/appcast.xml";

/// Sets two build settings in every configuration and adds a package reference to the root object, then checks
/// the result with our reader and python3-openstep-plist: the same object table, the intended values at the
/// intended places, and every line that was not meant to change still there byte for byte.
TEST(SampleProjectEditsTest, EditedProjectFilesReadBackAsIntended) {
    for (const auto& sample : samples()) {
        SCOPED_TRACE(sample.name);
        const json::Json before = asJson(OldStylePlist::parse(sample.text));
        const std::string rootID = before["rootObject"];
        PBXProjEditor editor(sample.text);
        json::Json expected = before;
                // Only values inside existing objects change here; the new package object is added
                // after the loop, so the iteration stays valid.
                for (auto& [id, object] : expected["objects"].items()) {
            if (object["isa"] != "XCBuildConfiguration" || !object.contains("buildSettings"))
                continue;
            editor.setBuildSetting(id, "SPARKLE_FEED_URL", PBXValue::string(sampleFeed));
            editor.setBuildSetting(id, "ENABLE_HARDENED_RUNTIME", PBXValue::string("YES"));
            object["buildSettings"]["SPARKLE_FEED_URL"] = sampleFeed;
            object["buildSettings"]["ENABLE_HARDENED_RUNTIME"] = "YES";
        }
        const std::string packageID = editor.newObjectID();
        editor.insertObject({"\t\t" + packageID + " /* XCRemoteSwiftPackageReference \"Sparkle\" */ = {",
                             "\t\t\tisa = XCRemoteSwiftPackageReference;",
                             "\t\t\trepositoryURL = \"https://github.com/sparkle-project/Sparkle\";",
                             "\t\t\trequirement = {", "\t\t\t\tkind = upToNextMajorVersion;",
                             "\t\t\t\tminimumVersion = 2.10.0;", "\t\t\t};", "\t\t};"},
                            packageID, "XCRemoteSwiftPackageReference");
        // The comment after the ID is for human readers: parsers drop it, so the expected list
        // below gets the bare ID.
        editor.appendToList(rootID, "packageReferences", packageID + " /* XCRemoteSwiftPackageReference \"Sparkle\" */");
        expected["objects"][packageID] = {{"isa", "XCRemoteSwiftPackageReference"},
                                          {"repositoryURL", "https://github.com/sparkle-project/Sparkle"},
                                          {"requirement",
                                           {{"kind", "upToNextMajorVersion"}, {"minimumVersion", "2.10.0"}}}};
        // Indexing a missing key creates a null, so a project without packages starts from an
        // empty list. Otherwise the new ID must come last, as arrays compare in order.
        auto& references = expected["objects"][rootID]["packageReferences"];
        if (references.is_null())
            references = json::Json::array();
        references.push_back(packageID);

        const std::string edited = editor.text();
        EXPECT_EQ(asJson(OldStylePlist::parse(edited)), expected);
        EXPECT_EQ(openstepRead(edited), expected);

        // Only lines that set one of the two settings to something else were replaced.
        for (const auto& line : LineDiff::editScript(LineDiff::lines(sample.text), LineDiff::lines(edited))) {
            // A replaced line shows up as one removed and one added: changing NO to YES removes
            // the NO line. Pure additions need no check here, since the comparisons above cover
            // their content.
            if (line.kind != LineDiff::Line::Kind::removed)
                continue;
            EXPECT_TRUE(line.text.starts_with("\t\t\t\tENABLE_HARDENED_RUNTIME = ") ||
                        line.text.starts_with("\t\t\t\tSPARKLE_FEED_URL = "))
                << line.text;
        }
    }
}

TEST(SampleProjectEditsTest, ACarriageReturnProjectIsRefusedAndStaysAsItWas) {
    const std::string text = fakes::generatedProjectText({.name = "Windows", .sourceFiles = 5, .crlf = true});
    const json::Json objects = asJson(OldStylePlist::parse(text))["objects"];
    PBXProjEditor editor(text);
    for (const auto& [id, object] : objects.items()) {
        if (object["isa"] != "XCBuildConfiguration")
            continue;
        EXPECT_THROW(editor.setBuildSetting(id, "SPARKLE_FEED_URL", PBXValue::string(sampleFeed)), PBXProjEditor::EditError);
    }
    // Compares the raw text, so a converted line ending or a half-made edit would fail here.
    EXPECT_EQ(editor.text(), text);
}

} // namespace
} // namespace qm::testing
