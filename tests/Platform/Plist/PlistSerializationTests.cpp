/*
 * Checks that property lists survive writing and reading in both the XML and the binary form, and
 * that unreadable input ends in PlistError. One sample value, mixing scalars, text, bytes, a date
 * and nested containers, feeds the round-trip and truncation tests; the others build small inputs
 * of their own. Both writers take a PlistValue and both results go back through the same read,
 * which gets no hint of the form and has to tell it from the bytes.
 */
#include "Platform/Plist/PlistSerialization.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace qm {
namespace {

using namespace std::chrono_literals;

PlistValue sample() {
    // The 535 ms matter: the binary round trip compares the date whole, so a writer that dropped
    // the fraction there would fail.
    const Timestamp date{std::chrono::sys_days{std::chrono::year{2026} / 3 / 14} + 15h + 9min + 26s + 535ms};
    return PlistDict{
        {"flag", true},
        {"off", false},
        {"count", std::int64_t{42}},
        {"negative", std::int64_t{-7}},
        {"large", std::int64_t{1} << 40},
        {"ratio", 0.25},
        {"text", "Fish & chips <3 \"quoted\" — café ✓"},
        {"empty", ""},
        {"data", Bytes{0x00, 0xff, 0x10, 0x80}},
        {"date", date},
        {"list", PlistArray{"a", std::int64_t{1}, PlistArray{}, PlistDict{}}},
        {"nested", PlistDict{{"inner", PlistDict{{"deep", "yes"}}}}},
    };
}

TEST(PlistSerialization, RoundTripsEveryTypeInBothForms) {
    const PlistValue value = sample();
    PlistValue fromBinary = PlistSerialization::read(PlistSerialization::binary(value));
    EXPECT_EQ(fromBinary, value);

    // The XML form keeps whole seconds of dates only; everything else is exact.
    PlistValue fromXml = PlistSerialization::read(PlistSerialization::xml(value));
    // These are copies, because the date has to come out of both sides before the rest can be
    // compared and value is const.
    auto expected = std::get<PlistDict>(value.value);
    auto got = std::get<PlistDict>(fromXml.value);
    // Flooring both sides turns 26.535 s into 26 s, so the check holds for a form that drops the
    // fraction.
    EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(*got.at("date").get<Timestamp>()),
              std::chrono::floor<std::chrono::seconds>(*expected.at("date").get<Timestamp>()));
    got.erase("date");
    expected.erase("date");
    EXPECT_EQ(got, expected);
}

TEST(PlistSerialization, XmlIsWellFormedAndEscapesText) {
    const std::string xml = PlistSerialization::xml(PlistDict{{"a&b", "<tag> & \"q\""}});
    // rfind with position 0 can match only at index 0, which makes this a test for how the text
    // starts.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_NE(xml.find("<plist version=\"1.0\">"), std::string::npos);
    // The search stops before the quotes, so it holds whether the writer escapes them or not.
    EXPECT_NE(xml.find("&lt;tag&gt; &amp;"), std::string::npos);
    EXPECT_NE(xml.find("<key>a&amp;b</key>"), std::string::npos);
}

TEST(PlistSerialization, BinaryFormStartsWithItsMagic) {
    const Bytes bytes = PlistSerialization::binary(PlistDict{{"k", "v"}});
    // This has to stop the test on failure, since the next line reads eight bytes without checking
    // the size.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");
}

TEST(PlistSerialization, ReadsAnInfoPlistFile) {
    const PlistValue info = PlistSerialization::readFile(std::filesystem::path(QM_TEST_DATA_DIR) / "Info.plist");
    // The lines below dereference what find returns without a check, so the data file must hold
    // each of these keys with the type asked for.
    ASSERT_NE(info.dict(), nullptr);
    EXPECT_EQ(*info.find("CFBundleIdentifier")->string(), "com.example.Sample");
    EXPECT_EQ(*info.find("SUEnableInstallerLauncherService")->get<bool>(), true);
    EXPECT_EQ(*info.find("Notes")->string(), "Fish & chips <3 — café");
    EXPECT_EQ(*info.find("Count")->get<std::int64_t>(), -7);
    EXPECT_EQ(*info.find("Architectures")->array(), (PlistArray{"arm64", "x86_64"}));
}

TEST(PlistSerialization, RefusesWhatIsNoPropertyList) {
    using namespace std::string_literals;
    // The s suffix keeps the literal's full length. Without it the string would end at the first
    // NUL and the parser would get a merely cut-off document.
    const std::string cases[] = {
        "",
        "not a plist at all",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>",
        "bplist00garbage-that-is-not-a-trailer",
        "{\"json\": true}",
        // XML may not hold NUL; libplist kept it in a string and then failed its own length assertion (a crash).
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>42\0\0</string></plist>"s,
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a\0b</key><true/></dict></plist>"s,
    };
    for (const auto& bytes : cases) {
        EXPECT_THROW(PlistSerialization::read(std::string_view(bytes)), PlistError) << bytes;
    }
}

TEST(PlistSerialization, TruncatedBinaryIsRefused) {
    Bytes bytes = PlistSerialization::binary(sample());
    // A binary property list has its trailer at the end, so halving removes it while the leading
    // "bplist00" stays. The refusal therefore can't come from a missing magic.
    bytes.resize(bytes.size() / 2);
    EXPECT_THROW(PlistSerialization::read(bytes), PlistError);
}

TEST(PlistSerialization, MissingFileNamesThePath) {
    try {
        PlistSerialization::readFile("/nonexistent/Info.plist");
        // Reached only when nothing was thrown. The exception is caught by hand because its
        // message is checked too.
        FAIL() << "expected an error";
    } catch (const PlistError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/Info.plist"), std::string::npos);
    }
}

TEST(PlistSerialization, TextWithNulIsRefusedInsteadOfCut) {
    // The explicit length 3 carries the NUL into the string; built from the bare literal it would
    // be just "a". One call has the NUL in a value, the other in a key.
    EXPECT_THROW(PlistSerialization::xml(PlistDict{{"k", std::string("a\0b", 3)}}), PlistError);
    EXPECT_THROW(PlistSerialization::binary(PlistDict{{std::string("k\0x", 3), "v"}}), PlistError);
}

TEST(PlistSerialization, HostileNestingIsRefusedNotCrashed) {
    // 600 arrays are opened and 600 closed, so the document is well formed and depth alone is the
    // reason to refuse it. The test doesn't fix where the limit lies, only that 600 is beyond it.
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 600; ++i)
        xml += "<array>";
    for (int i = 0; i < 600; ++i)
        xml += "</array>";
    xml += "</plist>";
    EXPECT_THROW(PlistSerialization::read(std::string_view(xml)), PlistError);
}

} // namespace
} // namespace qm
