/*
 * Checks how the next version number is suggested. A purely numeric version can be raised in three
 * ways, and a version with other text still gives its leading numeric part. The suggestion
 * combines the two and falls back in steps until it reaches "1.0". The last test ties the kinds of
 * bump to their titles and stored names.
 */
#include "ReleaseCore/Records/VersionSuggester.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

using Opt = std::optional<std::string>;

TEST(VersionSuggesterTest, BumpsInEachWay) {
    struct Row {
        std::string version;
        // An unset value means that this bump gives no suggestion.
        Opt bugFix, newFeatures, major;
    };
    const Row rows[] = {
        {"1.2.3", "1.2.4", "1.3.0", "2.0.0"},
        {"1.2", "1.3", "1.3", "2.0"},
        {"3", "4", "3.1", "4"},
        {"1.2.3.4", "1.2.3.5", "1.3.0.0", "2.0.0.0"},
        {"1.09.3", "1.9.4", "1.10.0", "2.0.0"},
        {"2.0b1", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {" 1.2", std::nullopt, std::nullopt, std::nullopt},
        {"1.2.", std::nullopt, std::nullopt, std::nullopt},
        // A group too large to read gives no suggestion rather than a version with a group dropped.
        {"1.99999999999999999999.3", std::nullopt, std::nullopt, std::nullopt},
        // Raising the largest group would overflow: no suggestion for that bump only.
        {"9223372036854775807.1.9223372036854775807", std::nullopt, "9223372036854775807.2.0", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.version);
        EXPECT_EQ(VersionSuggester::bump(row.version, VersionBump::bugFix), row.bugFix);
        EXPECT_EQ(VersionSuggester::bump(row.version, VersionBump::newFeatures), row.newFeatures);
        EXPECT_EQ(VersionSuggester::bump(row.version, VersionBump::major), row.major);
    }
}

TEST(VersionSuggesterTest, NumericVersionsAndPrefixes) {
    // Each row holds the version, whether all of it is numeric, and its numeric prefix. A dot
    // belongs to the prefix only when a digit follows, so "1." and "1..2" both give "1". A closing
    // line break makes "1.2" not numeric but leaves its prefix intact.
    const std::tuple<std::string, bool, Opt> rows[] = {
        {"1.2.3", true, "1.2.3"},
        {"12", true, "12"},
        {"2.1b3", false, "2.1"},
        {"2.1.x", false, "2.1"},
        {"1.", false, "1"},
        {"x2", false, std::nullopt},
        {".5", false, std::nullopt},
        {"", false, std::nullopt},
        {"1..2", false, "1"},
        {"1.2\n", false, "1.2"},
        {"\xD9\xA3", false, std::nullopt},
    };
    for (const auto& [version, numeric, prefix] : rows) {
        SCOPED_TRACE(version);
        EXPECT_EQ(VersionSuggester::isNumeric(version), numeric);
        EXPECT_EQ(VersionSuggester::numericPrefix(version), prefix);
    }
}

TEST(VersionSuggesterTest, SuggestionFallsBackStepByStep) {
    // Each row holds the last release's version, the project's version and the result. The last
    // version is raised as a bug fix if it can be; failing that its prefix is used, so "2.0b1"
    // gives "2.0". Only then does the project's prefix count, and "1.0" comes last.
    const std::tuple<Opt, Opt, std::string> rows[] = {
        {std::nullopt, std::nullopt, "1.0"}, {"1.2.3", "9.9", "1.2.4"},      {"2.0b1", std::nullopt, "2.0"},
        {"beta", " \t3.4 (old)\t", "3.4"},   {std::nullopt, "\n3.4", "1.0"}, // only blanks are trimmed, not line breaks
        {std::nullopt, "v2", "1.0"},
    };
    for (const auto& [last, project, expected] : rows)
        EXPECT_EQ(VersionSuggester::suggestion(last, project), expected);
}

TEST(VersionSuggesterTest, BumpTitlesAndRawValues) {
    const std::tuple<VersionBump, std::string_view, std::string_view> rows[] = {
        {VersionBump::bugFix, "Bug fix", "bugFix"},
        {VersionBump::newFeatures, "New features", "newFeatures"},
        {VersionBump::major, "Major", "major"},
    };
    // Must hold before the loop, which uses one index for both lists. It also fails when a bump is
    // added without a row here.
    ASSERT_EQ(allVersionBumps.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& [bump, text, raw] = rows[i];
        EXPECT_EQ(allVersionBumps[i], bump);
        EXPECT_EQ(title(bump), text);
        EXPECT_EQ(json::decode<VersionBump>(json::encode(bump)), bump);
        EXPECT_EQ(json::encode(bump), json::Json(raw));
    }
    // Stored names are matched with case, so renaming one would make values already saved
    // unreadable.
    EXPECT_THROW(json::decode<VersionBump>(json::Json("BugFix")), JsonError);
}

} // namespace
} // namespace qm
