// A user's text inside one of our sentences keeps to itself on screen: right-to-left names, Arabic digits and
// direction controls neither reorder the sentence's words nor take over its direction.
#include "Platform/Text/Isolation.hpp"
#include "fakes/VisualOrder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

const std::string hebrew = "\u05E2\u05D5\u05E8\u05DA \u05D8\u05E7\u05E1\u05D8"; // two words
const std::string arabic = "\u0627\u0644\u0645\u062D\u0631\u0631";
const std::string mixed = "Tally \u05E2\u05D1\u05E8\u05D9\u05EA 2";
const std::string arabicDigits = "\u062A\u0637\u0628\u064A\u0642 \u0663";
const std::string override_ = "\u202Edrawn backwards";

TEST(Isolation, OnlyTextThatCouldReorderASentenceIsSetApart) {
    struct Case {
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {"Tally", "Tally"},
        {"Notes & Co (2)", "Notes & Co (2)"},
        {"", ""},
        {hebrew, "\u2068" + hebrew + "\u2069"},
        {arabicDigits, "\u2068" + arabicDigits + "\u2069"},
        {override_, "\u2068" + override_ + "\u2069"},
        // A closing isolate of its own would end ours early: it is left out.
        {hebrew + "\u2069 x", "\u2068" + hebrew + " x\u2069"},
        {"\u2067" + hebrew + "\u2069", "\u2068\u2067" + hebrew + "\u2069\u2069"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::isolated(c.name), c.expected) << c.name;
}

TEST(Isolation, EachNameInAPathIsSetApart) {
    EXPECT_EQ(text::isolatedPath("~/Releases/Tally/Tally 1.0 (5)/"), "~/Releases/Tally/Tally 1.0 (5)/");
    EXPECT_EQ(text::isolatedPath("/Releases/" + hebrew + "/" + hebrew + " 1.0 (5)"),
              "/Releases/\u2068" + hebrew + "\u2069/\u2068" + hebrew + " 1.0 (5)\u2069");
    const std::string path = "~/Releases/" + hebrew + "/2.0";
    EXPECT_EQ(testing::visualOrder(text::isolatedPath(path)),
              testing::expectedOrder("~/Releases/NAME/2.0", "NAME", hebrew));
}

TEST(Isolation, TheSentenceAroundANameKeepsItsOrder) {
    const auto cancel = [](const std::string& name) { return "Cancel " + text::isolated(name) + " 1.0 (5)?"; };
    const auto possessive = [](const std::string& name) { return text::isolated(name) + " 3.0 is being released."; };
    for (const std::string& name : {hebrew, arabic, mixed, arabicDigits, override_}) {
        EXPECT_EQ(testing::visualOrder(cancel(name)), testing::expectedOrder(cancel("NAME"), "NAME", name)) << name;
        EXPECT_EQ(testing::visualOrder(possessive(name)), testing::expectedOrder(possessive("NAME"), "NAME", name))
            << name;
    }
    // Without isolation the version is drawn before a Hebrew name: what the check above would catch.
    EXPECT_NE(testing::visualOrder("Cancel " + hebrew + " 1.0 (5)?"),
              testing::expectedOrder("Cancel NAME 1.0 (5)?", "NAME", hebrew));
}

} // namespace
} // namespace qm
