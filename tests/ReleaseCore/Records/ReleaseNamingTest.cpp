#include "RecordSamples.hpp"

#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(ReleaseNamingTest, Sanitize) {
    const std::string seventy(70, 'a');
    const std::string sixtyThree(63, 'b');
    const std::vector<std::pair<std::string, std::string>> cases{
        {"My App 2.0", "My-App-2.0"},
        {"  My   App  ", "My-App"},
        {"---..App..---", "App"},
        {"Ünïcödé", "ncd"},
        {"日本語", ""},
        {"Word\tWord", "WordWord"},
        {"a/b:c(d)+e", "abcde"},
        {"e\xCC\x81z", "z"}, // a letter with a combining accent is one non-ASCII character
        {"A\r\nB", "AB"},
        {"x\xFFy", "xy"},
        {seventy, std::string(64, 'a')},
        {sixtyThree + " more", sixtyThree + "-"},
        {"..", ""},
        {".", ""},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ReleaseNaming::sanitize(name), expected) << name;
}

TEST(ReleaseNamingTest, FileNames) {
    EXPECT_EQ(ReleaseNaming::archiveName("日本語"), "App");
    EXPECT_EQ(ReleaseNaming::versionedFilename("", "", ArchiveFormat::dmg), "App-0.dmg");
    EXPECT_EQ(ReleaseNaming::versionedFilename("My App", "1.2 beta", ArchiveFormat::zip), "My-App-1.2-beta.zip");
    EXPECT_EQ(ReleaseNaming::versionedFilename("..", "../..", ArchiveFormat::zip), "App-0.zip");
    EXPECT_EQ(ReleaseNaming::latestFilename("My App", ArchiveFormat::zip, std::nullopt), "My-App-latest.zip");
    EXPECT_EQ(ReleaseNaming::latestFilename("My App", ArchiveFormat::dmg, records::channelTrack("Beta Testers")),
              "My-App-beta-testers-latest.dmg");
    EXPECT_EQ(ReleaseNaming::latestFilename("My App", ArchiveFormat::zip, records::channelTrack("Ää")),
              "My-App-track-latest.zip");
}

TEST(ReleaseNamingTest, AFileNamedAfterAnAppIsOneFileWhateverTheNameHolds) {
    const std::string ending = " Update Key Backup.txt";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"AC/DC Player", "AC-DC Player"},
        {"Notes", "Notes"},
        {"", "App"},
        {" \t ", "App"},
        {"..", "App"},
        {".hidden", "hidden"},
        {"../../etc/passwd", "-..-etc-passwd"},
        {"a\\b:c*d?e\"f<g>h|i", "a-b-c-d-e-f-g-h-i"},
        {"Line\r\nBreak\x7f", "Line-Break-"},
        {"  Ünïcödé 日本語  ", "Ünïcödé 日本語"},
        // A direction control would turn the ending around: "Tal" then "txt.pukcaB yeK etadpU 2 yl".
        {"Tal\u202Ely 2", "Tally 2"},
        {"\u2067Notes\u2069 \u202A\u202B\u202C\u202D\u2066\u2068", "Notes"},
        {"\u202E", "App"},
    };
    for (const auto& [name, start] : cases)
        EXPECT_EQ(ReleaseNaming::fileName(name, ending), start + ending) << ::testing::PrintToString(name);

    // A long name is cut, whole characters at a time, so the whole fits in 255 bytes.
    std::string accents;
    for (int i = 0; i < 300; ++i)
        accents += "é";
    const std::string cut = ReleaseNaming::fileName(accents, ending);
    EXPECT_LE(cut.size(), 255u);
    EXPECT_GE(cut.size(), 254u);
    EXPECT_TRUE(cut.ends_with(ending));
    EXPECT_TRUE(text::isValidUtf8(cut));
}

TEST(ReleaseNamingTest, UrlComponent) {
    EXPECT_EQ(ReleaseNaming::urlComponent("a b/c?d#e%f"), "a%20b%2Fc%3Fd%23e%25f");
    EXPECT_EQ(ReleaseNaming::urlComponent("-._~!$&'()*+,;=:@"), "-._~!$&'()*+,;=:@");
    EXPECT_EQ(ReleaseNaming::urlComponent("é"), "%C3%A9");
}

TEST(ReleaseNamingTest, ReleaseFolders) {
    EXPECT_EQ(ReleaseNaming::releaseFolderName("A/B:C  D", "1.2", "45"), "A-B-C  D 1.2 (45)");
    EXPECT_EQ(ReleaseNaming::releaseFolderName("App", "1/2", "4:5"), "App 1-2 (4-5)");

    const std::filesystem::path root = "/home/dev/Releases";
    struct Case {
        std::string name;
        std::filesystem::path expected;
    };
    const std::vector<Case> cases{
        {"My App", "/home/dev/Releases/My App/My App 1.0 (7)/"},
        {"A/B:C", "/home/dev/Releases/A-B-C/A-B-C 1.0 (7)/"},
        {"..", "/home/dev/Releases/App/.. 1.0 (7)/"},
        {".", "/home/dev/Releases/App/. 1.0 (7)/"},
        {"", "/home/dev/Releases/App/ 1.0 (7)/"},
        {"../..", "/home/dev/Releases/..-../..-.. 1.0 (7)/"},
        // The system reads a path only up to a NUL: "..\0x" must not reach the parent as "..".
        {std::string("..\0x", 4), "/home/dev/Releases/..-x/..-x 1.0 (7)/"},
        // Nor does a folder show its name turned around, or come out as ".." once the controls are gone.
        {"Tal\u202Ely", "/home/dev/Releases/Tally/Tally 1.0 (7)/"},
        {"\u202E..", "/home/dev/Releases/App/.. 1.0 (7)/"},
    };
    for (const auto& c : cases) {
        const auto folder = ReleaseNaming::releaseFolder(root, c.name, "1.0", "7");
        EXPECT_EQ(folder, c.expected) << c.name;
        // Whatever the name, the folder stays two levels below the root.
        EXPECT_EQ(folder.lexically_normal().parent_path().parent_path().parent_path(), root) << c.name;
    }
}

} // namespace
} // namespace qm
