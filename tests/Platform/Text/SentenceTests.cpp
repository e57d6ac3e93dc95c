// Our sentences take a user's texts through one formatter: each text is set apart where it could reorder the
// sentence, and the words around it stay ours.
#include "Platform/Text/Sentence.hpp"
#include "fakes/VisualOrder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

const std::string sentenceHebrew = "\u05E2\u05D5\u05E8\u05DA \u05D8\u05E7\u05E1\u05D8";
// The override stands in the middle of the word with nothing to close it, so without isolation it
// would also reverse the words that follow.
const std::string sentenceOverride = "Tal\u202Ely 2";

TEST(Sentence, EveryTextGoesInSetApartAndTheWordsStayAsWritten) {
    EXPECT_EQ(text::sentence("{} {} is live", std::string("Tally"), "2.4"), "Tally 2.4 is live");
    // Only the Hebrew argument gets the isolates U+2068 and U+2069; "2.4" goes in bare.
    EXPECT_EQ(text::sentence("{} {} is live", sentenceHebrew, "2.4"), "\u2068" + sentenceHebrew + "\u2069 2.4 is live");
    EXPECT_EQ(text::sentence("Remove {}\u2026", sentenceOverride), "Remove \u2068" + sentenceOverride + "\u2069\u2026");
    EXPECT_EQ(text::sentence("{} files in {}", 3, std::string_view("{}")), "3 files in {}")
        << "a text holding braces is a text, not a place for another";
    EXPECT_EQ(text::sentence("No names here."), "No names here.");
}

TEST(Sentence, ANameAtEitherEndKeepsTheSentenceInOrder) {
    // A name that opens the sentence could set the direction of the whole line, and one just
    // before digits could draw them to its other side, so both places are checked.
    const auto ready = [](const std::string& name) { return text::sentence("{} 2.3 is ready to upload", name); };
    const auto remove = [](const std::string& name) { return text::sentence("Remove {} 2.3\u2026", name); };
    // The expected order comes from the same sentence built around the Latin text NAME, which
    // needs no isolates.
    for (const std::string& name : {sentenceHebrew, sentenceOverride}) {
        EXPECT_EQ(testing::visualOrder(ready(name)), testing::expectedOrder(ready("NAME"), "NAME", name)) << name;
        EXPECT_EQ(testing::visualOrder(remove(name)), testing::expectedOrder(remove("NAME"), "NAME", name)) << name;
    }
}

} // namespace
} // namespace qm
