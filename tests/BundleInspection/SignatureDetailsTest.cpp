/*
 * Checks how SignatureDetails::parse turns the text of a code signature display, plus an optional
 * entitlements plist, into fields. The inputs are literals, so no signing tool is run. One test
 * reads a whole display; two tables then take the line rules and the entitlement rules one small
 * input at a time. The display tests pass no entitlements and the entitlement tests pass an empty
 * display, so a wrong field points to one half of the parser.
 */
#include "BundleInspection/SignatureDetails.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

// Copies by length and not up to a terminator, so zero bytes within the view are kept.
Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Puts the body inside the plist's top dictionary, so a case spells out just its keys and values.
// The body isn't escaped: it has to be XML already.
std::string entitlements(std::string_view body) {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>)") +
           std::string(body) + "</dict></plist>\n";
}

// A Developer ID display as the tool prints it for a notarizable build.
constexpr std::string_view developerIDDisplay = R"(Executable=/tmp/Example.app/Contents/MacOS/Example
Identifier=com.example.app
Format=app bundle with Mach-O universal (x86_64 arm64)
CodeDirectory v=20500 size=1234 flags=0x10000(runtime) hashes=27+7 location=embedded
Hash type=sha256 size=32
CDHash=0123456789abcdef0123456789abcdef01234567
Signature size=9046
Authority=Developer ID Application: Example Maker (ABCDE12345)
Authority=Developer ID Certification Authority
Authority=Apple Root CA
Timestamp=Dec 16, 2026 at 4:06:23 AM
Info.plist entries=24
TeamIdentifier=ABCDE12345
Runtime Version=14.0.0
Sealed Resources version=2 rules=13 files=12
Internal requirements count=1 size=180
)";

TEST(SignatureDetailsTest, ParsesADeveloperIDDisplay) {
    const auto details = SignatureDetails::parse(developerIDDisplay, std::nullopt);
    EXPECT_EQ(details.identifier, "com.example.app");
    EXPECT_FALSE(details.isAdHoc);
    // Authorities keep the order of the display, with the signer's own certificate first and the
    // root last.
    EXPECT_EQ(details.authorities, (std::vector<std::string>{"Developer ID Application: Example Maker (ABCDE12345)",
                                                             "Developer ID Certification Authority", "Apple Root CA"}));
    // Two of the three authorities begin with "Developer ID", so a match on those words alone
    // isn't enough to tell the signer's certificate from the certification authority above it.
    EXPECT_EQ(details.developerIDAuthority(), "Developer ID Application: Example Maker (ABCDE12345)");
    EXPECT_EQ(details.teamID, "ABCDE12345");
    EXPECT_TRUE(details.hasSecureTimestamp);
    EXPECT_TRUE(details.hardenedRuntime);
    // The input is kept whole, including lines that fill no field and the final line break.
    EXPECT_EQ(details.rawOutput, developerIDDisplay);
}

// Each case holds the few lines that one rule needs. A repeated Identifier or TeamIdentifier
// replaces the earlier value, and "not set" replaces it with nothing, whereas Authority lines add
// up.
TEST(SignatureDetailsTest, LineRules) {
    struct Case {
        std::string display;
        // A function and not an expected value, since each case looks at a different field and
        // leaves the others alone.
        std::function<void(const SignatureDetails&)> check;
    };
    const std::vector<Case> cases{
        {"TeamIdentifier=not set\n", [](const auto& d) { EXPECT_EQ(d.teamID, std::nullopt); }},
        {"TeamIdentifier=ABCDE12345\nTeamIdentifier=not set\n",
         [](const auto& d) { EXPECT_EQ(d.teamID, std::nullopt) << "a later line replaces"; }},
        {"Authority=\nAuthority=Apple Root CA",
         [](const auto& d) {
             // An empty value still makes an entry, so positions in the chain don't shift. The
             // last line counts although no line break ends it.
             EXPECT_EQ(d.authorities, (std::vector<std::string>{"", "Apple Root CA"}));
         }},
        {"CodeDirectory v=20400 size=300 flags=0x2(adhoc) hashes=3+2 location=embedded\n",
         [](const auto& d) {
             // There is no Signature line in this case, so the answer comes from the flag name in
             // the parentheses alone.
             EXPECT_TRUE(d.isAdHoc);
             EXPECT_FALSE(d.hardenedRuntime);
         }},
        {"CodeDirectory v=20500 size=300 flags=0x10002(adhoc,runtime) hashes=3+2\n",
         [](const auto& d) {
             // Both names are found in one list split by a comma, and without a Runtime Version
             // line, so the flag alone decides on the hardened runtime.
             EXPECT_TRUE(d.isAdHoc);
             EXPECT_TRUE(d.hardenedRuntime);
         }},
        {"CodeDirectory v=20500 size=300 hashes=3+2 runtime\n",
         [](const auto& d) { EXPECT_FALSE(d.hardenedRuntime) << "no flags= part"; }},
        {"Signature=adhoc\n", [](const auto& d) { EXPECT_TRUE(d.isAdHoc); }},
        {"Signature=adhoc-ish\n", [](const auto& d) { EXPECT_FALSE(d.isAdHoc); }},
        {"Signed Time=Dec 16, 2026 at 4:06:23 AM\n", [](const auto& d) { EXPECT_FALSE(d.hasSecureTimestamp); }},
        {"Identifier=first\r\nIdentifier=second", [](const auto& d) { EXPECT_EQ(d.identifier, "second"); }},
        {"Authority=Apple Development: Someone (ABCDE12345)\n",
         [](const auto& d) { EXPECT_EQ(d.developerIDAuthority(), std::nullopt); }},
        {"", [](const auto& d) { EXPECT_EQ(d, SignatureDetails{}); }},
    };
    for (const auto& c : cases) {
        // Adds the display to failure messages; otherwise a failure within a lambda wouldn't tell
        // which input was parsed.
        SCOPED_TRACE(c.display);
        c.check(SignatureDetails::parse(c.display, std::nullopt));
    }
}

// A flag is on for a true element or the integer 1; the string "true" and the integer 2 leave it
// off. Lookup names may be a single string or an array. Input that is no XML, breaks off, or has
// an array at the top gives the defaults and doesn't throw.
TEST(SignatureDetailsTest, EntitlementRules) {
    struct Case {
        // No value means that parse is given no entitlements at all, which must end in the same
        // defaults as unreadable ones.
        std::optional<std::string> bytes;
        bool getTaskAllow, sandboxed, networkClient;
        // Compared as a list, so the order of the plist's array has to be kept.
        std::vector<std::string> lookupNames;
    };
    const std::vector<Case> cases{
        {entitlements("<key>com.apple.security.get-task-allow</key><true/>"
                      "<key>com.apple.security.app-sandbox</key><integer>1</integer>"
                      "<key>com.apple.security.network.client</key><false/>"),
         true,
         true,
         false,
         {}},
        {entitlements("<key>com.apple.security.get-task-allow</key><string>true</string>"
                      "<key>com.apple.security.app-sandbox</key><integer>2</integer>"),
         false,
         false,
         false,
         {}},
        // Older tools put a blob header before the XML.
        {"\xfa\xde\x71\x71\x00\x00\x01\x2c" +
             entitlements("<key>com.apple.security.app-sandbox</key><true/>"
                          "<key>com.apple.security.temporary-exception.mach-lookup.global-name</key>"
                          "<string>com.example.app-spks</string>"),
         false,
         true,
         false,
         {"com.example.app-spks"}},
        {entitlements("<key>com.apple.security.temporary-exception.mach-lookup.global-name</key>"
                      "<array><string>com.example.app-spki</string><string>com.example.app-spks</string></array>"
                      "<key>com.apple.security.network.client</key><true/>"),
         false,
         false,
         true,
         {"com.example.app-spki", "com.example.app-spks"}},
        {std::string("no xml here"), false, false, false, {}},
        {std::string("<plist><broken"), false, false, false, {}},
        {R"(<?xml version="1.0"?><plist version="1.0"><array><true/></array></plist>)", false, false, false, {}},
        {std::nullopt, false, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.value_or("(none)"));
        // The conversion to Bytes is made only when the case has text; a missing value is passed
        // on as missing and not as empty bytes.
        const auto details =
            SignatureDetails::parse("", c.bytes ? std::optional<Bytes>(bytes(*c.bytes)) : std::nullopt);
        EXPECT_EQ(details.getTaskAllow, c.getTaskAllow);
        EXPECT_EQ(details.sandboxed, c.sandboxed);
        EXPECT_EQ(details.networkClient, c.networkClient);
        EXPECT_EQ(details.machLookupNames, c.lookupNames);
    }
}

} // namespace
} // namespace qm
