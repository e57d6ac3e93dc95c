/*
 * Checks how guideMarkdown turns a line of the guide into plain, bold and code runs. Markup is
 * read from the pattern alone, and the values for %1 and %2 go in as they are, so a name can't
 * start a run or be taken for a placeholder. The three helpers build the expected runs, and whole
 * run lists are compared, which also catches text split into more runs than needed.
 */
#include "Quillmark/UI/CloudflareSetup/HostingGuideText.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

HostingGuideRun plain(std::string text) {
    return {std::move(text), false, false};
}
HostingGuideRun bold(std::string text) {
    return {std::move(text), true, false};
}
HostingGuideRun code(std::string text) {
    return {std::move(text), false, true};
}

TEST(HostingGuideText, TheGuidesMarkdownBecomesBoldAndCodeRuns) {
    struct Case {
        std::string pattern;
        std::vector<std::string> values;
        HostingGuideText runs;
    };
    // Placeholders go by number, not by position, and may repeat: "%2" comes first in one pattern,
    // and "%1" appears there twice. A number without a value, such as %9 with one value given,
    // stays as text, and a line break becomes a space.
    const std::vector<Case> cases{
        {"In R2, click **Create bucket**.", {}, {plain("In R2, click "), bold("Create bucket"), plain(".")}},
        {"Name it `%1`, keep the other settings.",
         {"updates-example-org"},
         {plain("Name it "), code("updates-example-org"), plain(", keep the other settings.")}},
        {"right after `https://`.", {}, {plain("right after "), code("https://"), plain(".")}},
        {"Under **Permissions**, choose **Object Read & Write**.",
         {},
         {plain("Under "), bold("Permissions"), plain(", choose "), bold("Object Read & Write"), plain(".")}},
        {"Makes `%2`, attaches %1 to it and %1 again.",
         {"a.example.org", "bucket"},
         {plain("Makes "), code("bucket"), plain(", attaches a.example.org to it and a.example.org again.")}},
        {"100% done, %9 stays", {"x"}, {plain("100% done, %9 stays")}},
        {"line one\nline two", {}, {plain("line one line two")}},
    };
    for (const auto& c : cases) {
        const auto& v = c.values;
        // The values are passed as a braced list, whose length is fixed where it is written, hence
        // one branch for each length. A row with three values would end up in the last branch and
        // lose them, so it needs a branch of its own.
        const HostingGuideText runs = v.size() == 2   ? guideMarkdown(c.pattern, {v[0], v[1]})
                                      : v.size() == 1 ? guideMarkdown(c.pattern, {v[0]})
                                                      : guideMarkdown(c.pattern);
        EXPECT_EQ(runs, c.runs) << c.pattern;
    }
}

TEST(HostingGuideText, ValuesGoInExactlyAsTheyAreWhateverTheyHold) {
    const std::vector<std::string> hostile{
        "**Bold** App",
        "`code`",
        "<b>not bold</b>",
        "[link](https://example.com)",
        "%1 %2",
        "Tab\tand\nnewline",
        "\xEE\x80\x80 private",
        "&amp; & \\* _under_",
        "Pebble ✦ Pro",
    };
    // Each name is tried inside a code run and in plain text, since both places must leave it
    // alone.
    for (const auto& name : hostile) {
        SCOPED_TRACE(name);
        EXPECT_EQ(guideMarkdown("Click **Create**, and name it `Quillmark %1`.", {name}),
                  (HostingGuideText{plain("Click "), bold("Create"), plain(", and name it "), code("Quillmark " + name),
                                    plain(".")}));
        EXPECT_EQ(guideMarkdown("Every copy of %1 checks it.", {name}),
                  (HostingGuideText{plain("Every copy of " + name + " checks it.")}));
    }
}

TEST(HostingGuideText, PlainTextKeepsTheWords) {
    EXPECT_EQ(plainText(guideMarkdown("Click **Check Again** on `%1`.", {"a*b"})), "Click Check Again on a*b.");
    EXPECT_TRUE(plainGuideText("").empty());
}

} // namespace
} // namespace qm
