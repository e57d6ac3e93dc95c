/*
 * Tables of text and expected results pin down what counts as a build number, how two of them rank
 * and which one comes next. A valid build is one to four groups of one to nine ASCII digits joined
 * by dots, and the numeric functions work on those groups. The last test ties both ends together,
 * since a suggested build must itself pass the validity check.
 */
#include "ReleaseCore/Records/BuildNumber.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

using Builds = std::vector<std::string>;

TEST(BuildNumberTest, ValidityIsTheWholeTextAgainstThePattern) {
    const std::pair<std::string, bool> rows[] = {
        {"1", true},          {"1.2.3.4", true},     {"123456789.0", true}, {"007", true},
        {"1.2.3.4.5", false}, {"1234567890", false}, {"1.", false},         {".1", false},
        {"1..2", false},      {"", false},           {" 1", false},         {"1 ", false},
        {"1\n", false},       {"a1", false},         {"1a", false},         {"\xD9\xA3", false},
    };
    for (const auto& [build, valid] : rows)
        EXPECT_EQ(BuildNumber::isValid(build), valid) << "\"" << build << "\"";
}

TEST(BuildNumberTest, ComponentsOfValidBuildsOnly) {
    // Leading zeros carry no value, so "01" reads as 1. The extra parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(BuildNumber::components("2024.01.7"), (std::vector<std::int64_t>{2024, 1, 7}));
    EXPECT_EQ(BuildNumber::components("999999999.0"), (std::vector<std::int64_t>{999999999, 0}));
    EXPECT_EQ(BuildNumber::components("1.2.3.4.5"), std::nullopt);
    EXPECT_EQ(BuildNumber::components("beta"), std::nullopt);
}

TEST(BuildNumberTest, CompareComponentsPadsWithZeros) {
    using V = std::vector<std::int64_t>;
    EXPECT_EQ(BuildNumber::compareComponents(V{1, 2}, V{1, 2, 0}), 0);
    EXPECT_EQ(BuildNumber::compareComponents(V{1, 2}, V{1, 2, 1}), -1);
    EXPECT_EQ(BuildNumber::compareComponents(V{2}, V{1, 9}), 1);
    EXPECT_EQ(BuildNumber::compareComponents(V{}, V{}), 0);
}

TEST(BuildNumberTest, HighestKeepsTheEarliestOfEqualRanks) {
    // "10" and "010" both read as 10, so list order decides between them: here "10" comes first,
    // and on the next line "010" does.
    EXPECT_EQ(BuildNumber::highest(Builds{"9", "10", "010"}), "10");
    EXPECT_EQ(BuildNumber::highest(Builds{"010", "10"}), "010");
    EXPECT_EQ(BuildNumber::highest(Builds{"1", "beta", "1.0"}), "1.0");
    EXPECT_EQ(BuildNumber::highest(Builds{}), std::nullopt);
}

TEST(BuildNumberTest, NextBuildAfterTheFeed) {
    // A valid build has its last group raised by one, so 1.09 gives 1.10. Text that isn't a valid
    // build falls back to its first run of digits: 2024.1.2.3.4 has five groups, so 2024 becomes
    // 2025.
    const std::pair<Builds, std::optional<std::string>> rows[] = {
        {{}, "1"},
        {{"41"}, "42"},
        {{"1.2.3"}, "1.2.4"},
        {{"1.09"}, "1.10"},
        {{"007"}, "8"},
        {{"9", "10", "9.5"}, "11"},
        {{"999999998"}, "999999999"},
        {{"1.999999999"}, std::nullopt}, // a group of ten digits fails the build check: no suggestion
        {{"999999999"}, std::nullopt},
        {{"2024.1.2.3.4"}, "2025"},
        {{"12345678901"}, std::nullopt}, // its successor is too long for a build number
        {{"45a"}, "46"},
        {{"beta"}, "1"},
        {{"\xD9\xA3"}, "1"},               // a numeric run that isn't ASCII digits
        {{"99999999999999999999"}, "1"},   // does not fit in 64 bits
        {{"9223372036854775807"}, std::nullopt},
        {{"9223372036854775807x"}, std::nullopt},
    };
    for (const auto& [builds, expected] : rows) {
        SCOPED_TRACE(builds.empty() ? "(none)" : builds.front());
        const auto suggestion = BuildNumber::next(builds);
        EXPECT_EQ(suggestion, expected);
        if (suggestion) {
            EXPECT_TRUE(BuildNumber::isValid(*suggestion)) << *suggestion;
        }
    }
}

} // namespace
} // namespace qm
