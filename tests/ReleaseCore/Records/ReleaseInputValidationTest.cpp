/*
 * Pins how release notes, versions and build numbers are cleaned, accepted or refused, and the
 * wording of the refusals. Notes and version rows hold either the cleaned text or the expected
 * problem, while build rows also list the builds already in the feed. A refusal is thrown, so
 * problemOf turns it into a value that a row can compare, with nullopt standing for accepted
 * input. Several rows break two rules at once, which fixes the order in which the rules are
 * checked.
 */
#include "ReleaseCore/Records/ReleaseInputValidation.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

using Builds = std::vector<std::string>;

// Counts pieces, not bytes: 4000 times the two-byte \xC3\xA9 is 8000 bytes but 4000 characters. A
// count of zero gives an empty string.
std::string repeated(std::string_view piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Catches InputProblem only; another exception passes through and fails the running test.
std::optional<InputProblem> problemOf(const std::function<void()>& check) {
    try {
        check();
    } catch (const InputProblem& problem) {
        return problem;
    }
    return std::nullopt;
}

TEST(InputProblemTest, EveryText) {
    const std::pair<InputProblem, std::string_view> rows[] = {
        {InputProblem::notesTooLong(4001), "The notes are 4001 characters; the limit is 4000."},
        {InputProblem::versionNotNumeric("1.2-beta"),
         "Version 1.2-beta has more than numbers. Use numbers and dots only, like 1.2.3; the build tells releases "
         "apart."},
        {InputProblem::buildInvalid(" 7"), "Build  7 isn't a valid build number."},
        {InputProblem::buildNotHigher("2", "10"), "Build 2 isn't higher than build 10, already in the feed."},
        {InputProblem::notesControlCharacters(), "The notes contain characters Sparkle can't show."},
        {InputProblem::versionEmpty(), "The version can't be empty."},
        {InputProblem::versionTooLong(), "The version is longer than 64 characters."},
        {InputProblem::versionControlCharacters(), "The version contains characters that aren't allowed."},
    };
    for (const auto& [problem, text] : rows) {
        EXPECT_EQ(problem.description(), text);
        // what() must carry the same sentence, so a handler that reads nothing else still shows
        // the full text.
        EXPECT_EQ(std::string_view(problem.what()), text);
    }
    EXPECT_EQ(InputProblem::buildNotHigher("2", "10"), InputProblem::buildNotHigher("2", "10"));
    // Same kind, different carried build: the values take part in equality. The next line keeps
    // the value and changes the kind, which must differ as well.
    EXPECT_NE(InputProblem::buildNotHigher("2", "10"), InputProblem::buildNotHigher("2", "11"));
    EXPECT_NE(InputProblem::buildInvalid("x"), InputProblem::versionNotNumeric("x"));
}

TEST(ReleaseInputValidationTest, Notes) {
    const std::string fourThousand = repeated("a", 4000);
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"; // two people joined by a ZWJ
    struct Row {
        std::string_view name;
        std::string input;
        std::optional<std::string> cleaned;
        std::optional<InputProblem> problem;
    };
    // Blanks around the text are trimmed before counting, and the length is checked before control
    // characters. The CRLF row has 1999 + 2 + 2000 = 4001 bytes, yet the pair counts as one
    // character, so it meets the limit of 4000 exactly.
    const Row rows[] = {
        {"exactly the limit", fourThousand, fourThousand, std::nullopt},
        {"blank lines around do not count", "\r\n\n" + fourThousand + "\n\t \r\n", fourThousand, std::nullopt},
        {"one over the limit", fourThousand + "b", std::nullopt, InputProblem::notesTooLong(4001)},
        {"a CRLF pair counts once", repeated("a", 1999) + "\r\n" + repeated("a", 2000),
         repeated("a", 1999) + "\n" + repeated("a", 2000), std::nullopt},
        {"characters, not bytes", repeated("\xC3\xA9", 4000), repeated("\xC3\xA9", 4000), std::nullopt},
        {"tabs and line breaks pass", "- one\n\t- two\r\n- three", "- one\n\t- two\n- three", std::nullopt},
        {"a lone carriage return becomes a line feed", "one\rtwo", "one\ntwo", std::nullopt},
        {"a zero-width joiner", family, std::nullopt, InputProblem::notesControlCharacters()},
        {"a byte-order mark", "\xEF\xBB\xBFhello", std::nullopt, InputProblem::notesControlCharacters()},
        {"a bell", "ring\x07", std::nullopt, InputProblem::notesControlCharacters()},
        {"too long is reported before control characters", fourThousand + "\x07", std::nullopt,
         InputProblem::notesTooLong(4001)},
        {"empty notes pass", "  \n", "", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Tests whether a text is expected, not whether it is empty: the row for blank notes
        // expects "" and still takes this branch.
        if (row.cleaned) {
            // A throw here fails the test and skips the remaining rows.
            EXPECT_EQ(ReleaseInputValidation::notes(row.input), *row.cleaned);
        } else {
            EXPECT_EQ(problemOf([&] { ReleaseInputValidation::notes(row.input); }), row.problem);
        }
    }
}

// The rows fix the order of checks: trim, empty, length, control characters, then numbers and
// dots. Seventy letters are therefore too long rather than not numeric, and a tab inside is a
// control character although it isn't numeric either.
TEST(ReleaseInputValidationTest, Version) {
    struct Row {
        std::string_view name;
        std::string input;
        std::optional<std::string> cleaned;
        std::optional<InputProblem> problem;
    };
    // 2 + 62 = 64 characters, the longest version accepted; the row that appends "3" is the first
    // length refused.
    const std::string sixtyFour = "1." + repeated("2", 62);
    // Groups are kept as text: 0001 keeps its zeros, and the twenty nines exceed a 64-bit integer.
    // The soft hyphen literal is split because a hex escape would otherwise take the following 2
    // as another digit.
    const Row rows[] = {
        {"plain", "1.2.3", "1.2.3", std::nullopt},
        {"blanks around", "  1.2 \n", "1.2", std::nullopt},
        {"many long groups", "2024.0001.99999999999999999999", "2024.0001.99999999999999999999", std::nullopt},
        {"exactly 64 characters", sixtyFour, sixtyFour, std::nullopt},
        {"empty", "", std::nullopt, InputProblem::versionEmpty()},
        {"only blanks", " \t\n\xE2\x80\xA8", std::nullopt, InputProblem::versionEmpty()},
        {"65 characters", sixtyFour + "3", std::nullopt, InputProblem::versionTooLong()},
        {"70 letters are too long before not numeric", repeated("x", 70), std::nullopt, InputProblem::versionTooLong()},
        {"a tab inside", "1.\t2", std::nullopt, InputProblem::versionControlCharacters()},
        {"a soft hyphen inside",
         "1.\xC2\xAD"
         "2",
         std::nullopt, InputProblem::versionControlCharacters()},
        {"letters", "1.2-beta", std::nullopt, InputProblem::versionNotNumeric("1.2-beta")},
        {"trimmed text is carried", " v1 ", std::nullopt, InputProblem::versionNotNumeric("v1")},
        {"trailing dot", "1.", std::nullopt, InputProblem::versionNotNumeric("1.")},
        {"blank inside", "1. 2", std::nullopt, InputProblem::versionNotNumeric("1. 2")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.cleaned) {
            EXPECT_EQ(ReleaseInputValidation::version(row.input), *row.cleaned);
        } else {
            // The problem carries the trimmed text, so " v1 " is reported as v1.
            EXPECT_EQ(problemOf([&] { ReleaseInputValidation::version(row.input); }), row.problem);
        }
    }
}

TEST(ReleaseInputValidationTest, Build) {
    struct Row {
        std::string_view name;
        std::string build;
        Builds existing;
        std::optional<InputProblem> problem;
    };
    // Builds rank by number, not as text: 11 passes above 9. Spelling doesn't matter for rank, so
    // 10 ties with 010, but the problem quotes the feed's own spelling. A feed build such as 7beta
    // still blocks 5 and lets 8 through. Unlike a version, a build isn't trimmed, so " 7" is
    // refused.
    const Row rows[] = {
        {"first build", "1", {}, std::nullopt},
        {"higher", "11", {"9", "10"}, std::nullopt},
        {"1.0 ranks above 1", "1.0", {"1"}, std::nullopt},
        {"leading blank", " 7", {}, InputProblem::buildInvalid(" 7")},
        {"five groups", "1.2.3.4.5", {}, InputProblem::buildInvalid("1.2.3.4.5")},
        {"empty", "", {}, InputProblem::buildInvalid("")},
        {"equal to the highest", "10", {"9", "10"}, InputProblem::buildNotHigher("10", "10")},
        {"equal rank with another spelling", "10", {"010"}, InputProblem::buildNotHigher("10", "010")},
        {"lower", "2", {"10"}, InputProblem::buildNotHigher("2", "10")},
        {"invalid feed builds take part", "5", {"3", "7beta"}, InputProblem::buildNotHigher("5", "7beta")},
        {"above an invalid feed build", "8", {"7beta"}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Accepted rows hold nullopt, so one comparison covers both outcomes.
        EXPECT_EQ(problemOf([&] { ReleaseInputValidation::build(row.build, row.existing); }), row.problem);
    }
}

} // namespace
} // namespace qm
