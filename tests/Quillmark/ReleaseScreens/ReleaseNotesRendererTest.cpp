/*
 * Checks how release notes turn into lines of styled runs, at a base size of 12 points. One test
 * compares line texts with their spacing and indents, another the fonts and links of the runs
 * within a single line. The rest cover input that must stay as written, and the line breaks of a
 * whole document. Layout numbers scale from the base size, so they are compared with a small
 * tolerance, while runs are compared exactly.
 */
#include "Quillmark/ReleaseScreens/ReleaseNotesRenderer.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace qm {

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of NotesRun
// and outside the unnamed one. The text goes through PrintToString so that tabs and bytes that
// aren't valid text stay readable in a failure message.
void PrintTo(const NotesRun& run, std::ostream* out) {
    *out << ::testing::PrintToString(run.text) << " face " << static_cast<int>(run.font.face) << " size "
         << run.font.size << (run.font.bold ? " bold" : "") << (run.font.italic ? " italic" : "")
         << (run.strikethrough ? " struck" : "") << (run.link ? " link " + *run.link : "");
}

namespace {

using Face = NotesFont::Face;

// At a base size of 12 points a tab stop is 16.56 points.
constexpr double base = 12;
// 12 * 1.38. List and code indents are multiples of it: 33.12 is two stops and 49.68 is three.
constexpr double tab = 16.56;

/// What one rendered line must be: its text and its geometry.
struct ExpectedLine {
    std::string text;
    // These numbers default to zero, so a case that gives only a text still demands zero spacing
    // and indents. The empty lines of the table case rely on that.
    double before = 0;
    double after = 0;
    double firstIndent = 0;
    double headIndent = 0;
};

struct LayoutCase {
    std::string name;
    std::string markdown;
    std::vector<ExpectedLine> lines;
};

// Compares line by line, with the traces naming the case and the line that failed.
void expectLayout(const RenderedNotes& rendered, const LayoutCase& c) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(rendered.plain);
    // A wrong count leaves only this helper, before the loop can index past the end; the caller
    // goes on with its next case. The rendered text is printed to show where the lines diverged.
    ASSERT_EQ(rendered.lines.size(), c.lines.size()) << rendered.text();
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        const NotesLine& line = rendered.lines[i];
        const ExpectedLine& want = c.lines[i];
        SCOPED_TRACE("line " + std::to_string(i));
        EXPECT_EQ(line.text(), want.text);
        EXPECT_NEAR(line.style.spacingBefore, want.before, 1e-9);
        EXPECT_NEAR(line.style.spacingAfter, want.after, 1e-9);
        EXPECT_NEAR(line.style.firstLineHeadIndent, want.firstIndent, 1e-9);
        EXPECT_NEAR(line.style.headIndent, want.headIndent, 1e-9);
        // Checked on every line, even where the text has no tab.
        EXPECT_NEAR(line.style.defaultTabInterval, tab, 1e-9);
    }
}

TEST(ReleaseNotesRendererTest, BlocksBecomeLinesWithTheirSpacingAndIndents) {
    const std::vector<LayoutCase> cases{
        {"level-1 header", "# Title", {{"Title", 14.4, 14.4}}},
        {"level-2 header", "## Title", {{"Title", 12.48, 12.48}}},
        {"level-3 header", "### Title", {{"Title", 11.52, 11.52}}},
        {"level-4 header", "#### Title", {{"Title", 10.56, 10.56}}},
        {"level-6 header", "###### Title", {{"Title", 10.56, 10.56}}},
        {"setext header", "Title\n=====", {{"Title", 14.4, 14.4}}},
        {"paragraphs", "One.\n\nTwo.", {{"One.", 6, 6}, {"Two.", 6, 6}}},
        {"a soft break is a space", "One\ntwo", {{"One two", 6, 6}}},
        {"hard breaks start lines", "One  \ntwo\\\nthree", {{"One", 6, 6}, {"two", 6, 6}, {"three", 6, 6}}},
        {"unordered list", "- one\n- two", {{"\u2022\tone", 0, 3.6, 18, 33.12}, {"\u2022\ttwo", 0, 3.6, 18, 33.12}}},
        {"ordered list", "1. one\n2. two", {{"1.\tone", 0, 3.6, 18, 33.12}, {"2.\ttwo", 0, 3.6, 18, 33.12}}},
        {"ordered list counts from its first number",
         "3. three\n4. four",
         {{"3.\tthree", 0, 3.6, 18, 33.12}, {"4.\tfour", 0, 3.6, 18, 33.12}}},
        {"nested item: one marker per line",
         "- outer\n  - inner",
         {{"\u2022\touter", 0, 3.6, 18, 33.12}, {"\u2022\tinner", 0, 3.6, 36, 49.68}}},
        {"an item's later lines start with a tab",
         "- first\\\n  second",
         {{"\u2022\tfirst", 0, 3.6, 18, 33.12}, {"\tsecond", 0, 3.6, 18, 33.12}}},
        {"an item's second paragraph has no marker",
         "- first\n\n  second",
         {{"\u2022\tfirst", 0, 3.6, 18, 33.12}, {"\tsecond", 0, 3.6, 18, 33.12}}},
        {"fenced code keeps blank lines and drops its language",
         "```swift\nlet a = 1\n\nlet b = 2\n```",
         {{"\tlet a = 1", 0, 3, 0, tab}, {"\t", 0, 3, 0, tab}, {"\tlet b = 2", 0, 3, 0, tab}}},
        {"block quote", "> Quoted\n> still", {{"Quoted still", 6, 6, tab, tab}}},
        {"table cells leave empty lines", "| a | b |\n|---|---|\n| c | d |", {{""}, {""}, {""}, {""}}},
        {"thematic breaks and HTML blocks show nothing",
         "One\n\n---\n\n<div>\nx\n</div>\n\nTwo",
         {{"One", 6, 6}, {"Two", 6, 6}}},
        {"bare addresses are text", "See https://example.com/a.", {{"See https://example.com/a.", 6, 6}}},
    };
    for (const LayoutCase& c : cases)
        expectLayout(renderReleaseNotes(c.markdown, NotesFormat::markdown, base), c);
}

TEST(ReleaseNotesRendererTest, InlineStylesPickTheFont) {
    struct Case {
        std::string markdown;
        std::vector<NotesRun> runs;
    };
    const NotesFont system{Face::system, base};
    const NotesFont bold{Face::system, base, true, false};
    const NotesFont italic{Face::system, base, false, true};
    const NotesFont boldItalic{Face::system, base, true, true};
    const NotesFont mono{Face::monospaced, base};
    const NotesFont monoBold{Face::monospaced, base, true, false};
    // Styles add up: emphasis inside a header keeps the header's bold and its size of 12 * 1.3 =
    // 15.6. The bullet is a run in its own face, with the tab after it belonging to the item's
    // text; in a code block the leading tab stays in the system font.
    const std::vector<Case> cases{
        {"**b**", {{"b", bold}}},
        {"*i*", {{"i", italic}}},
        {"***bi***", {{"bi", boldItalic}}},
        {"`c`", {{"c", mono}}},
        {"**`c`**", {{"c", monoBold}}},
        {"~~gone~~ here", {{"gone", system, true}, {" here", system}}},
        {"a [link](https://example.com/x) b",
         {{"a ", system}, {"link", system, false, "https://example.com/x"}, {" b", system}}},
        {"## A *b*",
         {{"A ", NotesFont{Face::system, base * 1.3, true, false}},
          {"b", NotesFont{Face::system, base * 1.3, true, true}}}},
        {"- item", {{"\u2022", NotesFont{Face::bullet, base}}, {"\titem", system}}},
        {"```\ncode\n```", {{"\t", system}, {"code", mono}}},
    };
    for (const Case& c : cases) {
        const RenderedNotes rendered = renderReleaseNotes(c.markdown, NotesFormat::markdown, base);
        ASSERT_EQ(rendered.lines.size(), 1u) << c.markdown;
        EXPECT_EQ(rendered.lines[0].runs, c.runs) << c.markdown;
    }
}

TEST(ReleaseNotesRendererTest, PlainTextAndUnreadableMarkdownStayAsWritten) {
    // The NUL case passes its length, 12, because a string built from the bare literal would end
    // at the NUL.
    const std::vector<std::pair<std::string, NotesFormat>> cases{
        {"#  Not a header\n- nor a list", NotesFormat::plainText},
        {"**bold** \xff\xfe bytes", NotesFormat::markdown},         // not UTF-8
        {"cut off \xe2\x82", NotesFormat::markdown},                // a character cut in half
        {std::string("nul \0 inside", 12), NotesFormat::plainText}, // kept whole
    };
    for (const auto& [notes, format] : cases) {
        const RenderedNotes rendered = renderReleaseNotes(notes, format, base);
        EXPECT_TRUE(rendered.plain) << ::testing::PrintToString(notes);
        // One line even for notes that contain a newline: plain text isn't split, and its single
        // run holds the input byte for byte.
        ASSERT_EQ(rendered.lines.size(), 1u);
        EXPECT_EQ(rendered.lines[0].style, NotesParagraphStyle{});
        ASSERT_EQ(rendered.lines[0].runs.size(), 1u);
        EXPECT_EQ(rendered.lines[0].runs[0], (NotesRun{notes, NotesFont{Face::system, base}}));
    }
}

TEST(ReleaseNotesRendererTest, NeverStartsWithAnEmptyLineAndHasOneLinePerBreak) {
    const RenderedNotes rendered =
        renderReleaseNotes("\n\n# Notes\n\n* one\n* two\n\n```\na\n```\n", NotesFormat::markdown, base);
    // Leading blank lines and the final newline leave no trace, and the "*" markers give the same
    // bullet as "-".
    EXPECT_EQ(rendered.text(), "Notes\n\u2022\tone\n\u2022\ttwo\n\ta");
    EXPECT_TRUE(renderReleaseNotes("", NotesFormat::markdown, base).lines.empty());
    // The same notes give the same lines, so the view can tell that nothing changed.
    EXPECT_EQ(renderReleaseNotes("- a\n- b", NotesFormat::markdown, 12),
              renderReleaseNotes("- a\n- b", NotesFormat::markdown, 12));
}

} // namespace
} // namespace qm
