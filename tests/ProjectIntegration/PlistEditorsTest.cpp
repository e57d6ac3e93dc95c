/*
 * Checks the functions that edit Info.plist, entitlements and xcconfig text, which take the whole
 * text and return it changed. Most cases compare complete texts, so a lost tab, comment or line
 * end fails as surely as a wrong value. Because exact text alone doesn't prove a plist is well
 * formed, some results are also written to a temporary file and read back through Python's
 * plistlib. The outline tests come first, since they fix which keys and closing tag count as top
 * level.
 */
#include "EditingTestSupport.hpp"

#include "Platform/Json/Json.hpp"
#include "ProjectIntegration/EntitlementsEditor.hpp"
#include "ProjectIntegration/InfoPlistEditor.hpp"
#include "ProjectIntegration/PlistOutline.hpp"
#include "ProjectIntegration/SetupPlanner.hpp"
#include "ProjectIntegration/Xcconfig.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

// Holds the shapes that could mislead a search of the text: a key inside a comment, a dictionary
// nested in an array, a Boolean, and an empty string in its short form. The nested dictionary also
// means that the first closing dict tag isn't the one that ends the root.
const std::string xcodeInfoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleName</key>
	<string>Quill Demo</string>
	<!-- <key>Commented</key> -->
	<key>NSServices</key>
	<array>
		<dict>
			<key>Nested</key>
			<string>inside</string>
		</dict>
	</array>
	<key>LSUIElement</key>
	<false/>
	<key>SUFeedURL</key>
	<string/>
</dict>
</plist>
)";

/// What plistlib makes of a text.
json::Json readBack(const std::string& text) {
    TemporaryFolder folder("qm-plist-");
    writeFile(folder.path() / "Info.plist", text);
    const auto output = runPython("read_plist.py", {(folder.path() / "Info.plist").string()});
    EXPECT_EQ(output.exitCode, 0) << output.combinedText() << "\n" << text;
    // A failed script has already been reported by the line above; parsing its output as JSON
    // would only hide that message behind a second error.
    return output.exitCode == 0 ? json::parse(output.stdoutText()) : json::Json();
}

TEST(PlistOutlineTest, OutlinesOnlyTheTopLevelKeys) {
    const auto outline = PlistOutline::parse(xcodeInfoPlist);
    ASSERT_TRUE(outline);
    std::vector<std::string> keys;
    for (const auto& entry : outline->entries)
        keys.push_back(entry.key);
    // Neither Commented nor Nested may appear here, and the order is that of the text. SUFeedURL
    // shows that an entry with an empty value still counts.
    EXPECT_EQ(keys, (std::vector<std::string>{"CFBundleName", "NSServices", "LSUIElement", "SUFeedURL"}));
    EXPECT_EQ(outline->entry("LSUIElement")->value.of(xcodeInfoPlist), "<false/>");
    // The whole value spans several lines, so only its opening tag, seven characters long, is
    // compared.
    EXPECT_EQ(outline->entry("NSServices")->value.of(xcodeInfoPlist).substr(0, 7), "<array>");
    EXPECT_EQ(outline->close->of(xcodeInfoPlist), "</dict>");
    EXPECT_FALSE(outline->emptyRoot);
}

TEST(PlistOutlineTest, TextsWithoutACompleteTopLevelContainerHaveNoOutline) {
    // These are a binary plist, a root that is never closed, an open comment, a cut-off tag, a
    // string without its end and an empty text. The binary one is given its length, 8 letters and
    // digits plus 2 control bytes.
    for (const std::string& text : {std::string("bplist00\x01\x02", 10), std::string("<plist><dict><key>A</key>"),
                                   std::string("<dict><!-- never closed"), std::string("<dict"),
                                   std::string("<dict><key>A</key><string>x</dict>"), std::string()}) {
        EXPECT_FALSE(PlistOutline::parse(text)) << text;
        // An editor that finds no outline must hand back the text untouched, since a key put into
        // a damaged file could land in the wrong place.
        EXPECT_EQ(InfoPlistEditor::setBool(text, "K", true), text);
        EXPECT_EQ(InfoPlistEditor::setString(text, "K", "v"), text);
        EXPECT_EQ(EntitlementsEditor::addArrayItems(text, "K", {"a"}), text);
    }
}

// The field before holds what the editor returned, not its input, and after holds the text
// expected. The editors run while the table is being built, so an exception in one case ends the
// test before any case is compared.
struct EditCase {
    std::string name;
    std::string before;
    std::string after;
};

TEST(InfoPlistEditorTest, EditsInPlace) {
    // The two spaces before the tag matter: when the tag is opened up, its keys get those two
    // spaces and then a tab, and the closing tag gets the two spaces alone.
    const std::string emptyDict = "<plist version=\"1.0\">\n  <dict/>\n</plist>\n";
    // The two setters treat an existing value differently. setBool replaces even a string, as key
    // A shows, while setString changes only strings and leaves a Boolean or an array as it was.
    // The first case looks for the closing dict tag together with the closing plist tag, because a
    // search for the dict tag alone would stop at the nested dictionary. The replaced lengths, 9
    // and 6, are those of the empty string tag and of the word inside.
    const std::vector<EditCase> cases{
        {"new Boolean key above </dict>", InfoPlistEditor::setBool(xcodeInfoPlist, "SUEnableDownloaderService", true),
         xcodeInfoPlist.substr(0, xcodeInfoPlist.find("</dict>\n</plist>")) +
             "\t<key>SUEnableDownloaderService</key>\n\t<true/>\n</dict>\n</plist>\n"},
        {"existing Boolean replaced", InfoPlistEditor::setBool("<dict><key>A</key><string>x</string></dict>", "A", false),
         "<dict><key>A</key><false/></dict>"},
        {"closing tag after text on its line", InfoPlistEditor::setBool("<dict><key>A</key><true/></dict>", "B", true),
         "<dict><key>A</key><true/>\n\t<key>B</key>\n\t<true/>\n</dict>"},
        {"empty document takes keys between its two lines",
         InfoPlistEditor::setString(std::string(SetupPlanner::emptyInfoPlist), "SUFeedURL", "$(SPARKLE_FEED_URL)"),
         std::string(SetupPlanner::emptyInfoPlist)
             .replace(SetupPlanner::emptyInfoPlist.find("</dict>"), 0,
                      "\t<key>SUFeedURL</key>\n\t<string>$(SPARKLE_FEED_URL)</string>\n")},
        {"self-closing dictionary opened up", InfoPlistEditor::setBool(emptyDict, "K", true),
         "<plist version=\"1.0\">\n  <dict>\n  \t<key>K</key>\n  \t<true/>\n  </dict>\n</plist>\n"},
        {"empty string filled", InfoPlistEditor::setString(xcodeInfoPlist, "SUFeedURL", "https://a.example/f?x=1&y=<2>"),
         std::string(xcodeInfoPlist).replace(xcodeInfoPlist.find("<string/>"), 9,
                                             "<string>https://a.example/f?x=1&amp;y=&lt;2&gt;</string>")},
        {"same value leaves the text", InfoPlistEditor::setString(xcodeInfoPlist, "CFBundleName", "Quill Demo"),
         xcodeInfoPlist},
        {"a key whose value is not a string is left", InfoPlistEditor::setString(xcodeInfoPlist, "LSUIElement", "x"),
         xcodeInfoPlist},
        {"an array value is left", InfoPlistEditor::setString(xcodeInfoPlist, "NSServices", "x"), xcodeInfoPlist},
        {"the first key tag anywhere counts, nested too", InfoPlistEditor::setString(xcodeInfoPlist, "Nested", "v"),
         std::string(xcodeInfoPlist).replace(xcodeInfoPlist.find("inside"), 6, "v")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.before, c.after) << c.name;
}

// Each edit works on the result of the one before, so this also shows that an edited text can be
// edited again. It covers an empty string filled, two new keys and a Boolean switched from false
// to true.
TEST(InfoPlistEditorTest, EditedPlistsReadBackWithPlistlib) {
    std::string text = InfoPlistEditor::setString(xcodeInfoPlist, "SUFeedURL", "https://a.example/f?x=1&y=2");
    text = InfoPlistEditor::setString(text, "SUPublicEDKey", "$(SPARKLE_PUBLIC_ED_KEY)");
    text = InfoPlistEditor::setBool(text, "SUEnableInstallerLauncherService", true);
    text = InfoPlistEditor::setBool(text, "LSUIElement", true);
    const auto read = readBack(text);
    // The ampersand is written as an entity and must come back as a plain character; a value
    // escaped twice would read back with the entity still in it.
    EXPECT_EQ(read["SUFeedURL"], "https://a.example/f?x=1&y=2");
    EXPECT_EQ(read["SUPublicEDKey"], "$(SPARKLE_PUBLIC_ED_KEY)");
    EXPECT_EQ(read["SUEnableInstallerLauncherService"], true);
    EXPECT_EQ(read["LSUIElement"], true);
    // This value and the nested one below weren't edited, so they show that the edits left their
    // neighbours alone.
    EXPECT_EQ(read["CFBundleName"], "Quill Demo");
    EXPECT_EQ(read["NSServices"][0]["Nested"], "inside");
}

const std::string machLookupKey = "com.apple.security.temporary-exception.mach-lookup.global-name";
const std::string statusService = "$(PRODUCT_BUNDLE_IDENTIFIER)-statusService";
const std::string installerService = "$(PRODUCT_BUNDLE_IDENTIFIER)-installerService";

// The body goes directly before the closing dict tag, so it has to end with a line break, and its
// keys need one tab to line up with the sandbox key. An empty body gives a file with that key
// alone.
std::string entitlements(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>com.apple.security.app-sandbox</key>\n\t<true/>\n" +
           body + "</dict>\n</plist>\n";
}

TEST(EntitlementsEditorTest, AddsOnlyTheMissingItems) {
    // The layout already in the file decides the layout of the result. An array over several lines
    // gets the new item on a line of its own, while one on a single line stays on that line. A
    // lone string is wrapped in an array with its old value first, so nothing that was already
    // allowed is lost.
    const std::vector<EditCase> cases{
        {"no key yet", EntitlementsEditor::addArrayItems(entitlements(""), machLookupKey, {statusService, installerService}),
         entitlements("\t<key>" + machLookupKey + "</key>\n\t<array>\n\t\t<string>" + statusService + "</string>\n\t\t<string>" +
                      installerService + "</string>\n\t</array>\n")},
        {"multi-line array takes the missing item above </array>",
         EntitlementsEditor::addArrayItems(
             entitlements("\t<key>" + machLookupKey + "</key>\n\t<array>\n\t\t<string>" + statusService + "</string>\n\t</array>\n"),
             machLookupKey, {statusService, installerService}),
         entitlements("\t<key>" + machLookupKey + "</key>\n\t<array>\n\t\t<string>" + statusService + "</string>\n\t\t<string>" +
                      installerService + "</string>\n\t</array>\n")},
        {"empty array tag becomes a multi-line array",
         EntitlementsEditor::addArrayItems(entitlements("\t<key>" + machLookupKey + "</key>\n\t<array/>\n"), machLookupKey,
                                           {installerService}),
         entitlements("\t<key>" + machLookupKey + "</key>\n\t<array>\n\t\t<string>" + installerService + "</string>\n\t</array>\n")},
        {"a lone string stays as the first item",
         EntitlementsEditor::addArrayItems(entitlements("\t<key>" + machLookupKey + "</key>\n\t<string>other</string>\n"),
                                           machLookupKey, {installerService}),
         entitlements("\t<key>" + machLookupKey + "</key>\n\t<array>\n\t\t<string>other</string>\n\t\t<string>" + installerService +
                      "</string>\n\t</array>\n")},
        {"array on one line", EntitlementsEditor::addArrayItems(
                                  entitlements("\t<key>" + machLookupKey + "</key><array><string>a</string></array>\n"),
                                  machLookupKey, {"b"}),
         entitlements("\t<key>" + machLookupKey + "</key><array><string>a</string><string>b</string></array>\n")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.before, c.after) << c.name;
    const std::string once = EntitlementsEditor::addArrayItems(entitlements(""), machLookupKey, {statusService, installerService});
    // Adding the same items again must return the identical text; otherwise each repeated setup
    // would add duplicates.
    EXPECT_EQ(EntitlementsEditor::addArrayItems(once, machLookupKey, {statusService, installerService}), once);

    const auto read = readBack(once);
    // JSON arrays compare in order, so the items must also stand in the order they were passed.
    EXPECT_EQ(read[machLookupKey], json::Json::array({statusService, installerService}));
    EXPECT_EQ(read["com.apple.security.app-sandbox"], true);
}

TEST(XcconfigTest, RewritesEveryLineThatAssignsTheKey) {
    struct Case {
        std::string name;
        std::string text;
        std::optional<std::string> result;
    };
    // The result is empty when no line assigns the key, which is different from a text returned
    // unchanged. In a rewritten line the indentation and the trailing comment stay, while the
    // spacing around the equals sign becomes one space on each side. In the http case the comment
    // starts at the two slashes, so the old value is only "http:" and "//x" is carried over after
    // 2.0.
    const std::vector<Case> cases{
        {"two assignments and a comment",
         "MARKETING_VERSION=1.0\n  MARKETING_VERSION  =  1.0 // shipped\n#include \"Base.xcconfig\"\n",
         "MARKETING_VERSION = 2.0\n  MARKETING_VERSION = 2.0 // shipped\n#include \"Base.xcconfig\"\n"},
        {"an old value holding // carries the rest as a comment", "MARKETING_VERSION = http://x",
         "MARKETING_VERSION = 2.0 //x"},
        {"longer keys, conditions and comments don't assign",
         "MARKETING_VERSION_EXTRA = 1\nMARKETING_VERSION[sdk=macosx*] = 1\n// MARKETING_VERSION = 1\n", std::nullopt},
        {"carriage return dropped only from the rewritten line", "A = 1\r\nMARKETING_VERSION = 1.0\r\nB = 2\r\n",
         "A = 1\r\nMARKETING_VERSION = 2.0\nB = 2\r\n"},
        {"a value ended with ';' keeps its ';'", "MARKETING_VERSION = 1.0; // shipped\nMARKETING_VERSION = 1.0 ;\n",
         "MARKETING_VERSION = 2.0; // shipped\nMARKETING_VERSION = 2.0;\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Xcconfig::setValue(c.text, "MARKETING_VERSION", "2.0"), c.result) << c.name;
}

TEST(XcconfigTest, ReadsTheFirstAssignedValue) {
    // The first assignment wins, so 2.1 is read and the later 3 is ignored. The leading tab and
    // the trailing comment are not part of the value.
    EXPECT_EQ(Xcconfig::value("\t MARKETING_VERSION = 2.1 // note\nMARKETING_VERSION = 3\n", "MARKETING_VERSION"),
              "2.1");
    // A longer name or a condition in brackets makes it a different setting, so neither line may
    // answer for the plain key.
    EXPECT_EQ(Xcconfig::value("MARKETING_VERSION_X = 1\nMARKETING_VERSION[arch=x] = 2\n", "MARKETING_VERSION"),
              std::nullopt);
    // Xcode ends a value before a last ";".
    EXPECT_EQ(Xcconfig::value("MARKETING_VERSION = 2.1 ; // note\n", "MARKETING_VERSION"), "2.1");
}

} // namespace
} // namespace qm::testing
