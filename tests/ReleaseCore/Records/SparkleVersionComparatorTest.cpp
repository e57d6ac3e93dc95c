/*
 * Pins down how two version strings are ranked, with one table of pairs that a single test runs in
 * both directions. The rows cover number size, letters after a number, separators, white space,
 * empty text and text outside ASCII.
 */
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

struct Pair {
    std::string first;
    // The result is that of first against second: -1 when first is older, 0 when they rank the
    // same, 1 when it is newer.
    std::string second;
    int expected;
};

// Number parts go by value, so 1.10 is above 1.2 and "0010" equals "10". Letters after a number
// rank lower, as "1.0b1" does below "1.0", but a further number ranks higher, as "1.0.1" does
// above "1.0". A number too large for 64 bits counts as 0, hence below "1". Some literals are
// split because a hex escape would otherwise take in the digit after it.
const Pair pairs[] = {
    {"1.0", "1.0", 0},
    {"1.2", "1.10", -1},
    {"1.01", "1.1", 0},
    {"1.0", "1.0.1", -1},
    {"1.0", "1.0.0", -1},
    {"1", "1.0", -1},
    {"1.0b1", "1.0", -1},
    {"1.0", "1.0b", 1},
    {"1.0b2", "1.0b10", -1},
    {"1.0a1", "1.0b1", -1},
    {"1.0B1", "1.0a1", -1},
    {"1.0rc1", "1.0beta2", 1},
    {"1.0b1", "1.0beta1", -1},
    {"1.0alpha", "1.0beta", -1},
    {"1.0 1", "1.0.1", 0},
    {"1.0\t1", "1.0.1", 0},
    {"1.0\xC2\xA0"
     "1",
     "1.0.1", 0},
    {"1.0\r\n1", "1.0.1", 0},
    {"1.0\v1", "1.0.1", 0},
    {"1.0\x1F"
     "1",
     "1.0.1", -1}, // a control character that isn't white space is a string part
    {"1.0", "1.0 ", -1},
    {"1.0", "1.0.", -1},
    {"1.0", "1a", 1},
    {"1-2", "1.2", -1},
    {"1..2", "1.2", -1},
    {"2", "1.9", 1},
    {"", "1", -1},
    {"", ".1", -1},
    {"", "b", 1},
    {"", "x1", 1},
    {"", "", 0},
    {"99999999999999999999", "1", -1},
    {"99999999999999999999", "0", 0},
    {"9223372036854775807", "9223372036854775806", 1},
    {"0010", "10", 0},
    {"1.2", "1.2.0", -1},
    // Non-ASCII digits are string parts, not numbers.
    {"1.\xD9\xA3", "1.3", -1},
    // Canonically equivalent strings rank the same: e-acute precomposed and decomposed.
    {"1.0caf\xC3\xA9", "1.0cafe\xCC\x81", 0},
};

TEST(SparkleVersionComparatorTest, OrdersPairsAsTheUpdateFrameworkDoes) {
    for (const auto& pair : pairs) {
        SCOPED_TRACE("\"" + pair.first + "\" vs \"" + pair.second + "\"");
        EXPECT_EQ(SparkleVersionComparator::compare(pair.first, pair.second), pair.expected);
        // Swapping the two sides must flip the sign, which catches a rule that looks at one side
        // only.
        EXPECT_EQ(SparkleVersionComparator::compare(pair.second, pair.first), -pair.expected);
    }
}

} // namespace
} // namespace qm
