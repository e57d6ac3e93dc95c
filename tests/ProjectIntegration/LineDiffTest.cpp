/*
 * Checks line diffs in three ways: against diffs written out by hand, by applying the hunks to the
 * old text and comparing with the new one, and against the hunks of GNU diff. The last comparison
 * uses generated edits with a single best alignment, since two correct diffs may otherwise differ;
 * both outputs are first brought to one form, without file headers. Random texts come from fixed
 * seeds, so a failing round returns when the same build runs again. The GNU comparison needs
 * /usr/bin/diff and writes its inputs to a temporary folder.
 */
#include "EditingTestSupport.hpp"

#include "ProjectIntegration/LineDiff.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace qm::testing {
namespace {

using LineDiff::Line;

// Line feeds go between lines only, so the text ends without one unless the last line is empty.
std::string linesJoined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += (i ? "\n" : "") + lines[i];
    return out;
}

std::string numbered(int from, int to) {
    std::vector<std::string> lines;
    for (int i = from; i <= to; ++i)
        lines.push_back("line " + std::to_string(i));
    return linesJoined(lines);
}

struct DiffCase {
    std::string name;
    std::string oldText;
    std::string newText;
    std::string diff;
};

TEST(LineDiffTest, RendersTheUnifiedDiffOfEachCase) {
    const std::string twenty = numbered(1, 20) + "\n";
    std::string twentyChanged = twenty;
    twentyChanged.replace(twentyChanged.find("line 10\n"), 8, "line ten\n");
    // A final line feed counts as a further, empty line: "one\ntwo\n" has three lines, hence +1,3
    // and the bare "+" at the end. An empty text has no lines and gives 0,0. Only an empty old
    // text is shown as /dev/null; an emptied new text keeps its b/ name.
    const std::vector<DiffCase> cases{
        {"equal texts", "a\nb\n", "a\nb\n", ""},
        {"two empty texts", "", "", ""},
        {"new file of two lines", "", "one\ntwo\n", "--- /dev/null\n+++ b/Dir/File.txt\n@@ -0,0 +1,3 @@\n+one\n+two\n+\n"},
        {"only line removed", "solo", "", "--- a/Dir/File.txt\n+++ b/Dir/File.txt\n@@ -1,1 +0,0 @@\n-solo\n"},
        {"final line feed added", "solo", "solo\n",
         "--- a/Dir/File.txt\n+++ b/Dir/File.txt\n@@ -1,1 +1,2 @@\n solo\n+\n"},
        {"line 10 of 20 changed", twenty, twentyChanged,
         "--- a/Dir/File.txt\n+++ b/Dir/File.txt\n@@ -7,7 +7,7 @@\n line 7\n line 8\n line 9\n-line 10\n+line ten\n"
         " line 11\n line 12\n line 13\n"},
        {"replacement lists removal first", "a\nold\nc", "a\nnew\nc",
         "--- a/Dir/File.txt\n+++ b/Dir/File.txt\n@@ -1,3 +1,3 @@\n a\n-old\n+new\n c\n"},
        {"carriage returns count", "a\r\nb\r\n", "a\nb\n",
         "--- a/Dir/File.txt\n+++ b/Dir/File.txt\n@@ -1,3 +1,3 @@\n-a\r\n-b\r\n+a\n+b\n \n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineDiff::unifiedDiff(c.oldText, c.newText, "Dir/File.txt"), c.diff) << c.name;
}

TEST(LineDiffTest, ChangesSixLinesApartShareAHunkAndSevenApartDoNot) {
    const std::string base = numbered(1, 30);
    // Takes line numbers counted from 1 and changes those two lines of the base.
    auto changed = [&](int first, int second) {
        auto lines = LineDiff::lines(base);
        lines[static_cast<std::size_t>(first - 1)] += " changed";
        lines[static_cast<std::size_t>(second - 1)] += " changed";
        return linesJoined(lines);
    };
    EXPECT_EQ(LineDiff::hunks(base, changed(10, 17), 3).size(), 1u);
    const auto apart = LineDiff::hunks(base, changed(10, 18), 3);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_EQ(apart[0].header(), "@@ -7,7 +7,7 @@");
    EXPECT_EQ(apart[1].header(), "@@ -15,7 +15,7 @@");
}

/// Applies hunks to the old lines the way patch would.
std::vector<std::string> applied(const std::vector<std::string>& oldLines, const std::vector<LineDiff::Hunk>& hunks) {
    std::vector<std::string> out;
    std::size_t next = 0; // index into oldLines
    for (const auto& hunk : hunks) {
        const std::size_t start = static_cast<std::size_t>(hunk.oldCount == 0 ? hunk.oldStart : hunk.oldStart - 1);
        while (next < start)
            out.push_back(oldLines[next++]);
        for (const auto& line : hunk.lines) {
            // An added line uses up no old line, so next stays where it is.
            if (line.kind == Line::Kind::added) {
                out.push_back(line.text);
                continue;
            }
            EXPECT_LT(next, oldLines.size());
            // Context and removed lines must both equal the old text, so a wrong hunk position is
            // reported here and not only in the final comparison.
            EXPECT_EQ(oldLines[next], line.text);
            if (line.kind == Line::Kind::context)
                out.push_back(line.text);
            ++next;
        }
    }
    while (next < oldLines.size())
        out.push_back(oldLines[next++]);
    return out;
}

TEST(LineDiffTest, ApplyingTheHunksToTheOldTextGivesTheNewText) {
    std::mt19937 random(12);
    // So few different lines make repeats frequent, which gives the diff many possible alignments.
    // Any correct one passes, because only the applied result is compared.
    const std::vector<std::string> alphabet{"a", "b", "c", "", "}", "\t\t};"};
    for (int round = 0; round < 400; ++round) {
        auto text = [&] {
            std::string out;
            const int count = static_cast<int>(random() % 14);
            for (int i = 0; i < count; ++i)
                out += alphabet[random() % alphabet.size()] + (random() % 5 ? "\n" : "");
            return out;
        };
        const std::string oldText = text();
        const std::string newText = text();
        // The context varies from 0 to 3 lines; with 0, a plain insertion gives an old count of 0,
        // the special case in applied().
        const auto hunks = LineDiff::hunks(oldText, newText, static_cast<int>(random() % 4));
        EXPECT_EQ(applied(LineDiff::lines(oldText), hunks), LineDiff::lines(newText))
            << "old:\n" << oldText << "\nnew:\n" << newText;
    }
}

/// Old lines all distinct; the new text drops, keeps and inserts fresh lines, so exactly one alignment is best.
std::pair<std::string, std::string> unambiguousEdit(std::mt19937& random, int lines, int changePercent) {
    std::vector<std::string> oldLines;
    std::vector<std::string> newLines;
    // Numbers replaced and inserted lines from one counter, so no new line equals another or an
    // old one.
    int fresh = 0;
    for (int i = 0; i < lines; ++i) {
        oldLines.push_back("old " + std::to_string(i));
        // With changePercent 30, rolls 0 to 14 remove the line, 15 to 29 replace it and the rest
        // keep it. A line that wasn't removed is then followed by an insertion in 10 of 100 cases.
        const int roll = static_cast<int>(random() % 100);
        if (roll < changePercent / 2) {
            continue; // removed
        } else if (roll < changePercent) {
            newLines.push_back("new " + std::to_string(fresh++)); // replaced
        } else {
            newLines.push_back(oldLines.back());
        }
        if (random() % 100 < static_cast<unsigned>(changePercent / 3))
            newLines.push_back("new " + std::to_string(fresh++)); // inserted
    }
    // Both end with the same line and no line feed, which GNU diff and this diff read alike.
    oldLines.push_back("end");
    newLines.push_back("end");
    return {linesJoined(oldLines), linesJoined(newLines)};
}

/// GNU diff -U3's hunks, as header numbers and prefixed lines (its "no newline" markers left out).
std::vector<std::string> gnuHunks(const fs::path& folder, const std::string& oldText, const std::string& newText) {
    writeFile(folder / "old", oldText);
    writeFile(folder / "new", newText);
    const auto output = runTool("/usr/bin/diff", {"-U3", (folder / "old").string(), (folder / "new").string()});
    // diff exits with 1 when the files differ and with 0 when they are equal, so callers must pass
    // texts that differ.
    EXPECT_EQ(output.exitCode, 1) << output.combinedText();
    std::vector<std::string> out;
    std::istringstream lines(output.stdoutText());
    std::string line;
    int index = 0;
    while (std::getline(lines, line)) {
        // The first two lines are the --- and +++ headers.
        if (index++ < 2 || line.starts_with("\\"))
            continue;
        if (line.starts_with("@@")) {
            // "@@ -a[,b] +c[,d] @@": GNU leaves out a count of 1.
            long a = 0, b = 1, c = 0, d = 1;
            // The four header shapes are tried in turn, and a format counts only if all its
            // numbers were read. For "@@ -7,3 +9 @@" the first try stops after three numbers,
            // having already set b, so b and d go back to 1; the third format then reads 7, 3 and
            // 9, and d stays 1.
            if (std::sscanf(line.c_str(), "@@ -%ld,%ld +%ld,%ld @@", &a, &b, &c, &d) != 4) {
                b = d = 1;
                if (std::sscanf(line.c_str(), "@@ -%ld +%ld,%ld @@", &a, &c, &d) != 3 &&
                    std::sscanf(line.c_str(), "@@ -%ld,%ld +%ld @@", &a, &b, &c) != 3)
                    std::sscanf(line.c_str(), "@@ -%ld +%ld @@", &a, &c);
            }
            line = "@@ -" + std::to_string(a) + "," + std::to_string(b) + " +" + std::to_string(c) + "," +
                   std::to_string(d) + " @@";
        }
        out.push_back(line);
    }
    return out;
}

// The file name appears only in the two header lines, which are skipped here as in gnuHunks, so
// any name will do.
std::vector<std::string> ourHunks(const std::string& oldText, const std::string& newText) {
    std::vector<std::string> out;
    const std::string diff = LineDiff::unifiedDiff(oldText, newText, "f");
    std::istringstream lines(diff);
    std::string line;
    int index = 0;
    while (std::getline(lines, line))
        if (index++ >= 2)
            out.push_back(line);
    return out;
}

TEST(LineDiffTest, HunksMatchGnuDiffWhereTheEditIsUnambiguous) {
    TemporaryFolder folder("qm-linediff-");
    std::mt19937 random(21);
    for (int round = 0; round < 60; ++round) {
        const auto [oldText, newText] = unambiguousEdit(random, 1 + static_cast<int>(random() % 25), 30);
        // Equal texts would make GNU diff exit with 0 and fail the check in gnuHunks.
        if (oldText == newText)
            continue;
        EXPECT_EQ(ourHunks(oldText, newText), gnuHunks(folder.path(), oldText, newText))
            << "old:\n" << oldText << "\nnew:\n" << newText;
    }
    // A long text with hundreds of changes walks back through many replayed blocks of passes.
    const auto [oldText, newText] = unambiguousEdit(random, 3000, 20);
    EXPECT_EQ(ourHunks(oldText, newText), gnuHunks(folder.path(), oldText, newText));
}

TEST(LineDiffTest, PastTheEditLimitOneHunkReplacesTheWholeText) {
    std::vector<std::string> oldLines;
    std::vector<std::string> newLines;
    // No line is shared, so the edit takes 5001 removals and 5001 additions.
    for (int i = 0; i < 5001; ++i) {
        oldLines.push_back("old " + std::to_string(i));
        newLines.push_back("new " + std::to_string(i));
    }
    const auto hunks = LineDiff::hunks(linesJoined(oldLines), linesJoined(newLines), 3);
    ASSERT_EQ(hunks.size(), 1u);
    EXPECT_EQ(hunks[0].header(), "@@ -1,5001 +1,5001 @@");
    EXPECT_EQ(hunks[0].lines.front(), (Line{Line::Kind::removed, "old 0"}));
    // Indexes 0 to 5000 hold the removals, so the additions begin at 5001.
    EXPECT_EQ(hunks[0].lines[5001], (Line{Line::Kind::added, "new 0"}));
    EXPECT_EQ(applied(oldLines, hunks), newLines);
}

} // namespace
} // namespace qm::testing
