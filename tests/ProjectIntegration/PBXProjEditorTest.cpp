/*
 * Exercises line-level edits of an Xcode project text: build settings, list entries, whole
 * objects, attributes, nested values and quoting. The larger edits start from one fixture and are
 * checked twice. A line diff shows which original lines went, and a separate Python reader shows
 * what the new text means as data. The two complement each other, since the reader can't see a
 * moved line and the diff can't see that a value landed in the wrong object. Refused edits are
 * checked by the error thrown and by the editor's text staying equal to its input.
 */
#include "EditingTestSupport.hpp"

#include "Platform/Json/Json.hpp"
#include "ProjectIntegration/LineDiff.hpp"
#include "ProjectIntegration/PBXProjEditor.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

using EditError = PBXProjEditor::EditError;

std::string tiny() {
    // The path is joined by literal concatenation, so QM_TEST_DATA_DIR has to expand to a string
    // literal.
    return readFile(QM_TEST_DATA_DIR "/fixtures/Tiny.pbxproj");
}

/// The object table python3-openstep-plist reads from a project text.
json::Json openstepObjects(const std::string& text) {
    TemporaryFolder folder("qm-pbx-");
    writeFile(folder.path() / "project.pbxproj", text);
    const auto output = runPython("read_pbxproj.py", {(folder.path() / "project.pbxproj").string()});
    EXPECT_EQ(output.exitCode, 0) << output.combinedText();
    // EXPECT_EQ doesn't leave the function, so the exit code is tested again here; without that,
    // the output of a failed run would go to the JSON parser.
    return output.exitCode == 0 ? json::parse(output.stdoutText())["objects"] : json::Json();
}

/// The lines an edit removed from the old text (each changed line shows as removed and added).
std::vector<std::string> removedLines(const std::string& oldText, const std::string& newText) {
    std::vector<std::string> out;
    // Kept and added lines are skipped, so an edit that only inserts gives an empty list. Changing
    // MARKETING_VERSION from 1.0 to 2.0 gives one entry, the old line.
    for (const auto& line : LineDiff::editScript(LineDiff::lines(oldText), LineDiff::lines(newText)))
        if (line.kind == LineDiff::Line::Kind::removed)
            out.push_back(line.text);
    return out;
}

// Runs the edit and hands back a copy of the EditError it threw, or nothing when it went through.
// Other exception types aren't caught here and fail the test that called it.
template <class F> std::optional<EditError> editError(F&& edit) {
    try {
        edit();
    } catch (const EditError& e) {
        return e;
    }
    return std::nullopt;
}

TEST(PBXProjEditorTest, GivesBackTheTextItWasMadeFrom) {
    // The texts differ in how they end: no line at all, a lone line feed, no final line feed,
    // carriage returns before a blank line, and the fixture. Splitting into lines and joining
    // again must lose none of these differences.
    for (const std::string& text : {std::string(), std::string("\n"), std::string("a\nb"), std::string("a\r\nb\r\n\n"),
                                   tiny()}) {
        PBXProjEditor editor(text);
        EXPECT_EQ(editor.text(), text);
    }
    // Empty text is held as one empty line without a trailing newline, not as zero lines.
    EXPECT_EQ(PBXProjEditor("").lines, std::vector<std::string>{""});
    EXPECT_FALSE(PBXProjEditor("").trailingNewline);
}

TEST(PBXProjEditorTest, SetsBuildSettingsInPlace) {
    struct Case {
        std::string name;
        std::string configuration;
        std::string key;
        PBXValue value;
        std::vector<std::string> removed; ///< original lines the edit replaces
        std::string expectedLine;         ///< a line the new text must hold
    };
    // New keys go in by name order: ENABLE_HARDENED_RUNTIME lands directly above
    // MARKETING_VERSION, while SPARKLE_FEED_URL sorts after PRODUCT_BUNDLE_IDENTIFIER and so
    // stands right before the closing brace. Where the expected line spans several lines, it pins
    // that position too. Replacing a list removes its opening line, its entries and its closing
    // line, four lines for LD_RUNPATH_SEARCH_PATHS.
    const std::vector<Case> cases{
        {"same value", debugID, "MARKETING_VERSION", PBXValue::string("1.0"), {}, "\t\t\t\tMARKETING_VERSION = 1.0;"},
        {"new value", debugID, "MARKETING_VERSION", PBXValue::string("1.1 beta"),
         {"\t\t\t\tMARKETING_VERSION = 1.0;"}, "\t\t\t\tMARKETING_VERSION = \"1.1 beta\";"},
        {"quoted conditional key found without quotes", debugID, "CODE_SIGN_IDENTITY[sdk=macosx*]",
         PBXValue::string("Apple Development"), {"\t\t\t\t\"CODE_SIGN_IDENTITY[sdk=macosx*]\" = \"-\";"},
         "\t\t\t\t\"CODE_SIGN_IDENTITY[sdk=macosx*]\" = \"Apple Development\";"},
        {"list replaced by one line", releaseID, "LD_RUNPATH_SEARCH_PATHS", PBXValue::string("$(inherited)"),
         {"\t\t\t\tLD_RUNPATH_SEARCH_PATHS = (", "\t\t\t\t\t\"$(inherited)\",",
          "\t\t\t\t\t\"@executable_path/../Frameworks\",", "\t\t\t\t);"},
         "\t\t\t\tLD_RUNPATH_SEARCH_PATHS = \"$(inherited)\";"},
        {"one line replaced by a list", releaseID, "MARKETING_VERSION", PBXValue::list({"a b", "c"}),
         {"\t\t\t\tMARKETING_VERSION = 1.0;"}, "\t\t\t\t\t\"a b\","},
        {"new key between its neighbours", debugID, "ENABLE_HARDENED_RUNTIME", PBXValue::string("YES"), {},
         "\t\t\t\tENABLE_HARDENED_RUNTIME = YES;\n\t\t\t\tMARKETING_VERSION = 1.0;"},
        {"new key after the last", debugID, "SPARKLE_FEED_URL", PBXValue::string("https://a.example/appcast.xml"), {},
         "\t\t\t\tPRODUCT_BUNDLE_IDENTIFIER = dev.example.Tiny;\n\t\t\t\tSPARKLE_FEED_URL = "
         "\"https://a.example/appcast.xml\";\n\t\t\t};"},
        {"empty block", projectDebugID, "MARKETING_VERSION", PBXValue::string("2.0"), {},
         "\t\t\tbuildSettings = {\n\t\t\t\tMARKETING_VERSION = 2.0;\n\t\t\t};"},
        {"new key with a bracket is quoted", debugID, "OTHER[arch=arm64]", PBXValue::string("x"), {},
         "\t\t\t\t\"OTHER[arch=arm64]\" = x;"},
    };
    const std::string original = tiny();
    const auto originalObjects = openstepObjects(original);
    for (const auto& c : cases) {
        // Each case gets its own editor, so the diff against the original shows this one edit and
        // not the sum of those before it.
        PBXProjEditor editor(original);
        editor.setBuildSetting(c.configuration, c.key, c.value);
        const std::string edited = editor.text();
        EXPECT_EQ(removedLines(original, edited), c.removed) << c.name;
        EXPECT_NE(edited.find(c.expectedLine), std::string::npos) << c.name << "\n" << edited;

        // The independent reader sees the intended value at the intended place, and nothing else changed.
        auto expected = originalObjects;
        // The key is used here without quotes even where the file quotes it, as with
        // CODE_SIGN_IDENTITY[sdk=macosx*]: quotes are syntax, and the reader drops them.
        auto& settings = expected[c.configuration]["buildSettings"];
        if (const auto* text = std::get_if<std::string>(&c.value.value))
            settings[c.key] = *text;
        else
            settings[c.key] = std::get<std::vector<std::string>>(c.value.value);
        // Comparing the whole object table, not just the one setting, catches an edit that also
        // disturbs another object.
        EXPECT_EQ(openstepObjects(edited), expected) << c.name;
    }
}

TEST(PBXProjEditorTest, FailedEditsNameTheObjectAndChangeNothing) {
    const std::string original = tiny();
    PBXProjEditor editor(original);
    // The target's ID occurs in other objects' lines but the configuration list's own line opens no object.
    auto error = editError([&] { editor.setBuildSetting("A1000000000000000000000D0", "X", PBXValue::string("1")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), EditError::Kind::noObject);
    EXPECT_STREQ(error->what(), "The project file has no object A1000000000000000000000D0.");

    // This ID does open an object, unlike the one above, but the object holds no buildSettings
    // block, so the error differs.
    error = editError([&] { editor.setBuildSetting("A10000000000000000000002", "X", PBXValue::string("1")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, EditError::noBuildSettings("A10000000000000000000002"));
    EXPECT_STREQ(error->what(), "Configuration A10000000000000000000002 has no build settings.");

    error = editError([&] { editor.setBuildSetting(projectReleaseID, "X", PBXValue::string("1")); });
    EXPECT_EQ(error, EditError::noBuildSettings(projectReleaseID));

    // A build file is written on a single line, so there is no place between its lines for a list
    // entry; the editor refuses instead of splitting the line.
    error = editError([&] { editor.appendToList(buildFileID, "files", "X"); });
    EXPECT_EQ(error, EditError::singleLineObject(buildFileID));
    EXPECT_STREQ(error->what(), ("Object " + buildFileID + " can't take that edit.").c_str());

    // A nested dictionary that can't be found is reported with the same error as a missing
    // settings block.
    error = editError([&] { editor.setNestedValue(projectID, "requirement", "kind", "x"); });
    EXPECT_EQ(error, EditError::noBuildSettings(projectID));
    // The same editor took the five refused edits in turn, so this one comparison covers them
    // together.
    EXPECT_EQ(editor.text(), original);

    // A settings block that lost its closing line must not borrow the next object's.
    std::string broken = original;
    const std::string releaseClose = "\t\t\t\tMARKETING_VERSION = 1.0;\n\t\t\t};\n\t\t\tname = Release;";
    // Drops the line that closes buildSettings and leaves the rest. If the fixture no longer held
    // these lines, find would return npos and replace would throw std::out_of_range, so the test
    // can't pass by accident on undamaged text.
    broken.replace(broken.find(releaseClose), releaseClose.size(), "\t\t\t\tMARKETING_VERSION = 1.0;\n\t\t\tname = Release;");
    PBXProjEditor damaged(broken);
    EXPECT_EQ(editError([&] { damaged.setBuildSetting(releaseID, "X", PBXValue::string("1")); }),
              EditError::noBuildSettings(releaseID));
    EXPECT_EQ(damaged.text(), broken);

    // This is a valid property list, but with neither section markers nor an objects table there
    // is nowhere to start a new section.
    PBXProjEditor noObjects("// !$*UTF8*$!\n{\n}\n");
    error = editError([&] { noObjects.insertObject({"\t\tX = {isa = PBXBuildFile; };"}, "X", "PBXBuildFile"); });
    EXPECT_EQ(error, EditError::noSection());
    EXPECT_STREQ(error->what(), "The project file has no objects section.");

    // A section that begins and never ends takes nothing.
    PBXProjEditor unended("/* Begin PBXBuildFile section */\n\t\tA = {isa = PBXBuildFile; };\n");
    error = editError([&] { unended.insertObject({"\t\tB = {isa = PBXBuildFile; };"}, "B", "PBXBuildFile"); });
    EXPECT_EQ(error, EditError::noSection());
}

TEST(PBXProjEditorTest, CarriageReturnFilesAreRefusedUntouched) {
    std::string crlf;
    for (const auto& line : LineDiff::lines(tiny()))
        crlf += line + "\r\n";
    // For a text "a\n" the lines are "a" and "", the loop builds "a\r\n\r\n", and cutting two
    // characters leaves "a\r\n".
    crlf.resize(crlf.size() - 2); // the fixture's final line feed made an empty last line
    PBXProjEditor editor(crlf);
    // The refusal comes from the object lookup: the object is in the text, yet it is reported as
    // not found, and that happens before a line is changed.
    EXPECT_EQ(editError([&] { editor.setBuildSetting(debugID, "X", PBXValue::string("1")); }),
              EditError::noObject(debugID));
    EXPECT_EQ(editor.text(), crlf);
}

TEST(PBXProjEditorTest, AppendsToListsAndAddsObjects) {
    const std::string original = tiny();
    PBXProjEditor editor(original);
    // A new ID must have the 24 uppercase hexadecimal digits checked below and must not occur in
    // the text yet, or two objects could share one key.
    const std::string packageID = editor.newObjectID();
    EXPECT_EQ(packageID.size(), 24u);
    EXPECT_EQ(packageID.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(original.find(packageID), std::string::npos);

    const std::string comment = "XCRemoteSwiftPackageReference \"Sparkle\"";
    // The package object has to go in first, because setNestedValue below looks it up by its ID in
    // the text as edited so far.
    editor.insertObject({"\t\t" + packageID + " /* " + comment + " */ = {",
                         "\t\t\tisa = XCRemoteSwiftPackageReference;",
                         "\t\t\trepositoryURL = " + PBXProjEditor::quote("https://github.com/sparkle-project/Sparkle") + ";",
                         "\t\t\trequirement = {", "\t\t\t\tkind = upToNextMajorVersion;",
                         "\t\t\t\tminimumVersion = 2.10.0;", "\t\t\t};", "\t\t};"},
                        packageID, "XCRemoteSwiftPackageReference");
    editor.appendToList(projectID, "packageReferences", packageID + " /* " + comment + " */");
    // Changes a line that this same editor inserted, so lookups must see earlier edits. The 2.10.0
    // line isn't in the original text and therefore doesn't count as removed in the diff below.
    editor.setNestedValue(packageID, "requirement", "minimumVersion", "2.11.0");
    editor.appendToList(frameworksID, "files", "B00000000000000000000001 /* Sparkle in Frameworks */");
    editor.appendToList(targetID, "packageProductDependencies", "D00000000000000000000001 /* Sparkle */");
    editor.insertObject({"\t\tA10000000000000000000001A /* x */ = {isa = PBXBuildFile; fileRef = A10000000000000000000002 /* "
                         "main.swift */; };"},
                        "A10000000000000000000001A", "PBXBuildFile");
    editor.insertObject({"\t\tA10000000000000000000005A = {", "\t\t\tisa = PBXGroup;", "\t\t\tchildren = (", "\t\t\t);",
                         "\t\t};"},
                        "A10000000000000000000005A", "PBXGroup");
    // The last argument becomes the comment after the value, outside the quotes that the space in
    // "Xcode 14.0" makes necessary.
    editor.setAttribute(projectID, "compatibilityVersion", "Xcode 14.0", std::string("note"));
    const std::string edited = editor.text();

    // The new section stands between its neighbours in name order, with one empty line before the next one.
    EXPECT_NE(edited.find("/* End XCConfigurationList section */\n\n/* Begin XCRemoteSwiftPackageReference section "
                          "*/\n\t\t" +
                          packageID),
              std::string::npos);
    // The isa line stays first in an object, although buildConfigurationList would come before it
    // in name order; the other attributes are sorted after it.
    EXPECT_NE(edited.find("\t\t\tisa = PBXNativeTarget;\n\t\t\tbuildConfigurationList"), std::string::npos);
    // The list stands between name and productName, again in name order, with its entry one tab
    // deeper than the attribute.
    EXPECT_NE(edited.find("\t\t\tname = Tiny;\n\t\t\tpackageProductDependencies = (\n\t\t\t\tD00000000000000000000001 "
                          "/* Sparkle */,\n\t\t\t);\n\t\t\tproductName = Tiny;"),
              std::string::npos);
    EXPECT_NE(edited.find("\t\t\tisa = PBXProject;\n\t\t\tbuildConfigurationList"), std::string::npos);
    EXPECT_NE(edited.find("\t\t\tbuildConfigurationList = A1000000000000000000000E /* Build configuration list for "
                          "PBXProject \"Tiny\" */;\n\t\t\tcompatibilityVersion = \"Xcode 14.0\" /* note */;"),
              std::string::npos);
    // A multi-line object is never split: the new group goes after the closing line of the one before it.
    EXPECT_NE(edited.find("\t\t};\n\t\tA10000000000000000000005A = {"), std::string::npos);
    // Nothing was removed, so this whole run of edits only added lines to the original.
    EXPECT_EQ(removedLines(original, edited), std::vector<std::string>{});

    auto expected = openstepObjects(original);
    expected[packageID] = {{"isa", "XCRemoteSwiftPackageReference"},
                           {"repositoryURL", "https://github.com/sparkle-project/Sparkle"},
                           {"requirement", {{"kind", "upToNextMajorVersion"}, {"minimumVersion", "2.11.0"}}}};
    expected[projectID]["packageReferences"] = {packageID};
    expected[projectID]["compatibilityVersion"] = "Xcode 14.0";
    expected[frameworksID]["files"] = {"B00000000000000000000001"};
    expected[targetID]["packageProductDependencies"] = {"D00000000000000000000001"};
    expected["A10000000000000000000001A"] = {{"isa", "PBXBuildFile"}, {"fileRef", "A10000000000000000000002"}};
    expected["A10000000000000000000005A"] = {{"isa", "PBXGroup"}, {"children", json::Json::array()}};
    EXPECT_EQ(openstepObjects(edited), expected);

    // The last section in name order gets its new neighbour after it.
    PBXProjEditor last(edited);
    // ZZZ sorts after the existing sections, so its section ends right before the brace that
    // closes the objects table, with no empty line after it.
    last.insertObject({"\t\tF0 = {isa = ZZZ; };"}, "F0", "ZZZ");
    EXPECT_NE(last.text().find("/* End XCRemoteSwiftPackageReference section */\n\n/* Begin ZZZ section */\n\t\tF0 = "
                               "{isa = ZZZ; };\n/* End ZZZ section */\n\t};"),
              std::string::npos);
}

TEST(PBXProjEditorTest, AnEmptyListOnOneLineBecomesThreeLines) {
    // A lone object without section markers or an objects table is enough here: appending finds
    // the object by its own opening line.
    PBXProjEditor editor("\t\tX = {\n\t\t\tisa = PBXGroup;\n\t\t\tchildren = ();\n\t\t};\n");
    editor.appendToList("X", "children", "Y /* y */");
    EXPECT_EQ(editor.text(), "\t\tX = {\n\t\t\tisa = PBXGroup;\n\t\t\tchildren = (\n\t\t\t\tY /* y */,\n\t\t\t);\n\t\t};\n");
    // Appending the same entry again keeps both copies, so a caller that wants an entry only once
    // has to check before calling.
    editor.appendToList("X", "children", "Y /* y */");
    EXPECT_NE(editor.text().find("\t\t\t\tY /* y */,\n\t\t\t\tY /* y */,\n"), std::string::npos);
}

TEST(PBXProjEditorTest, QuotesLikeXcode) {
    // Letters, digits, dots and single slashes stay bare, and the empty string needs quotes to be
    // visible at all. Some sequences force quotes although a shorter run wouldn't:
    // "Tiny/Info.plist" stays bare, but in "a//b" the double slash would open a comment. Inside
    // quotes, a tab and a line feed become \t and \n, while é is kept as it is.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "\"\""},
        {"Sparkle", "Sparkle"},
        {"2.10.0", "2.10.0"},
        {"$(inherited)", "\"$(inherited)\""},
        {"a//b", "\"a//b\""},
        {"a___b", "\"a___b\""},
        {"Tiny/Info.plist", "Tiny/Info.plist"},
        {"x-y", "\"x-y\""},
        {"say \"hi\"\\\t\n", "\"say \\\"hi\\\"\\\\\\t\\n\""},
        {"é:[]", "\"é:[]\""},
    };
    for (const auto& [text, quoted] : cases)
        EXPECT_EQ(PBXProjEditor::quote(text), quoted) << text;
}

} // namespace
} // namespace qm::testing
