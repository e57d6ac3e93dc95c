#include "Diagnostics/SecretSearch.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace qm;

namespace {

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

/// Every occurrence found by trying every position, sorted and merged: what the search must give.
Ranges naiveRanges(std::string_view text, const std::vector<std::string>& secrets) {
    Ranges found;
    for (std::size_t at = 0; at < text.size(); ++at)
        for (const auto& s : secrets)
            if (!s.empty() && text.substr(at, s.size()) == s)
                found.emplace_back(at, at + s.size());
    std::sort(found.begin(), found.end());
    Ranges merged;
    for (const auto& r : found) {
        if (!merged.empty() && r.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    return merged;
}

TEST(SecretSearch, FindsWhatTryingEveryPositionFinds) {
    struct Case {
        std::vector<std::string> secrets;
        std::string text;
        Ranges expected;
    };
    const Case cases[] = {
        {{"abcabc"}, "xabcabcabcx", {{1, 10}}}, // overlapping itself
        {{"abc", "bcdefg"}, "abcdefg", {{0, 7}}},
        {{"abc", "cdx"}, "abcdx", {{0, 5}}},
        {{"abc"}, "abcabc", {{0, 6}}}, // touching
        {{"longer-one", "one"}, "a longer-one", {{2, 12}}},
        {{"\xFF\xFE\x80", "\x80\x81"}, std::string("\x01\xFF\xFE\x80\x81\x00", 6), {{1, 5}}},
        {{"abc"}, "ab", {}},
        {{""}, "anything", {}},
        {{}, "anything", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SecretSearch(c.secrets).ranges(c.text), c.expected);
    }
}

// Texts over a small alphabet are full of near misses and overlaps, where a wrong move of the window would
// step over an occurrence.
TEST(SecretSearch, AgreesWithTryingEveryPositionOnRandomTexts) {
    std::mt19937 random(20);
    const auto word = [&](std::size_t length) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i)
            s += static_cast<char>('a' + random() % 3);
        return s;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> secrets;
        for (std::size_t n = 1 + random() % 4; n > 0; --n)
            secrets.push_back(word(1 + random() % 7));
        const std::string text = word(random() % 200);
        SCOPED_TRACE(text);
        EXPECT_EQ(SecretSearch(secrets).ranges(text), naiveRanges(text, secrets));
    }
}

} // namespace
