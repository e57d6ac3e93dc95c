/*
 * Pins down how PackagingError turns a tool's name and raw output into its one-line description,
 * while tool() and output() give both back unchanged.
 */
#include "Packaging/PackagingError.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(PackagingErrorTest, DescriptionEndsWithTheLastThreeNonEmptyLines) {
    // In the first case the blank line isn't counted and one and two drop out; without text the
    // space after the colon stays.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"hdiutil", "one\ntwo\n\nthree\nfour\nfive\n", "hdiutil failed: three four five"},
        {"ditto", "only line", "ditto failed: only line"},
        {"codesign", "a\n\n\nb\n", "codesign failed: a b"},
        {"hdiutil attach", "", "hdiutil attach failed: "},
        {"ditto", "\n\n", "ditto failed: "},
    };
    for (const auto& [tool, output, description] : cases) {
        const PackagingError error(tool, output);
        EXPECT_EQ(std::string(error.what()), description);
        EXPECT_EQ(error.tool(), tool);
        EXPECT_EQ(error.output(), output);
    }
}

} // namespace
} // namespace qm
