/*
 * Pins down how Regex matches, searches and replaces. A match carries begin and end as byte
 * offsets into the subject and a list of optional groups with the whole match at index 0, so a
 * caller can cut the subject or pass end back to search to go on. Invalid patterns, templates that
 * name an absent group and runaway matches end in RegexError.
 */
#include "Platform/Text/Regex.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qm {
namespace {

TEST(Regex, WholeMatch) {
    struct Case {
        const char* pattern;
        const char* subject;
        bool matches;
    };
    const Case cases[] = {
        {"^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$", "1.2.3.4", true},
        {"^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$", "1.2.3.4.5", false},
        {"^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$", "1234567890", false},
        {"^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$", "١٢", false}, // [0-9] is ASCII only
        {"[0-9]+", "12a", false},                          // whole subject, not a prefix
        {"(?i)release", "RELEASE", true},
        {"release", "RELEASE", false},
        {"a.c", "a\nc", false},
        {"(?s)a.c", "a\nc", true},
        {"ü+", "üü", true},
        {"", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.subject);
        EXPECT_EQ(Regex(c.pattern).matchesWhole(c.subject), c.matches);
    }
}

TEST(Regex, PrefixMatch) {
    const Regex r("([a-z]+)-(\\d+)?");
    // The letters take "build", the dash follows, and the optional digits find "x" and match
    // nothing, so the match ends at byte 6.
    const auto m = r.matchPrefix("build-x rest");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->begin, 0u);
    EXPECT_EQ(m->end, 6u);
    // Two groups in the pattern plus the whole match make three; a group that took no part still
    // has its place in the list.
    ASSERT_EQ(m->groups.size(), 3u);
    EXPECT_EQ(m->groups[0], "build-");
    EXPECT_EQ(m->groups[1], "build");
    EXPECT_FALSE(m->groups[2]); // unmatched group is none, not empty
    // The leading space is enough to fail: a prefix match doesn't look further on for a start.
    EXPECT_FALSE(r.matchPrefix(" build-1"));
}

TEST(Regex, SearchReportsByteOffsets) {
    const Regex r("(\\d+)");
    const std::string subject = "é→1 ü22";
    const auto first = r.search(subject);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->begin, 5u); // "é" is 2 bytes, "→" 3
    EXPECT_EQ(first->end, 6u);
    // Going on from byte 6 skips the "1" already found; the next match covers bytes 9 to 11, after
    // the space and the two bytes of "ü".
    const auto second = r.search(subject, first->end);
    ASSERT_TRUE(second);
    EXPECT_EQ(subject.substr(second->begin, second->end - second->begin), "22");
    EXPECT_EQ(second->groups[1], "22");
    EXPECT_FALSE(r.search(subject, subject.size()));
    // A bad byte reads as one replacement character; offsets still count bytes.
    const auto afterBadByte = r.search("\xff\xfe"
                                       "7");
    ASSERT_TRUE(afterBadByte);
    EXPECT_EQ(afterBadByte->begin, 2u);
    // A start beyond the end finds nothing, just as a start exactly at the end does; neither
    // throws.
    EXPECT_FALSE(r.search(subject, subject.size() + 5));
}

TEST(Regex, MultilineFlagAnchorsEachLine) {
    const std::string subject = "one\nauthorization: Bearer x\nthree";
    // Without the m flag, ^ matches only at the start of the subject, which is "one".
    EXPECT_FALSE(Regex("^authorization:.*$").search(subject));
    const auto m = Regex("(?im)^(AUTHORIZATION:).*$").search(subject);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->begin, 4u);
    EXPECT_EQ(m->end, 27u);
}

TEST(Regex, SearchAllIncludingEmptyMatches) {
    const auto all = Regex("a*").searchAll("baac");
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (const auto& m : all)
        spans.emplace_back(m.begin, m.end);
    // There is an empty match before "b", then "aa" at 1 to 3, then empty ones before "c" and at
    // the end. After an empty match the search has to move on by itself, or it would find the same
    // place forever.
    EXPECT_EQ(spans, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {1, 3}, {3, 3}, {4, 4}}));
    EXPECT_TRUE(Regex("x").searchAll("abc").empty());
}

TEST(Regex, ReplaceAllWithTemplates) {
    struct Case {
        const char* pattern;
        const char* subject;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"(--password)[ =](\\S+)", "tool --password hunter2 -v", "$1 ‹redacted›", "tool --password ‹redacted› -v"},
        {"(\\w+)@(\\w+)", "a@b c@d", "$2@$1", "b@a d@c"},
        {"ü", "düsseldorf über", "ue", "duesseldorf ueber"},
        {"(?i)ü", "ÜBER über", "ue", "ueBER ueber"},
        {"x", "abc", "y", "abc"},
        {"(a)", "a", "\\$1", "$1"}, // a backslash makes the dollar literal
        {"(a)|(b)", "ab", "[$2]", "[][b]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(Regex(c.pattern).replaceAll(c.subject, c.replacement), c.expected);
    }
    // The pattern has no second group at all, which is an error, unlike the "(a)|(b)" case above,
    // where group 2 exists but took no part and is written as nothing.
    EXPECT_THROW(Regex("(a)").replaceAll("a", "$2"), RegexError);
}

TEST(Regex, InvalidPatternThrows) {
    for (const char* p : {"(", "[a-", "a{2,1}", "*x", "(?<name"})
        EXPECT_THROW(Regex{p}, RegexError) << p;
    try {
        Regex("(");
    } catch (const RegexError& e) {
        // The message has to show the pattern inside quotation marks, not just mention a failure.
        EXPECT_NE(std::string(e.what()).find("\"(\""), std::string::npos) << e.what();
    }
}

TEST(Regex, CopiesAndThreadsShareOneCompiledPattern) {
    const Regex original("b+");
    Regex copy = original;
    EXPECT_EQ(copy.pattern(), "b+");
    // Assigning to the copy must leave the original's pattern alone, as the next two checks show.
    copy = Regex("c");
    EXPECT_TRUE(original.matchesWhole("bbb"));
    EXPECT_TRUE(copy.matchesWhole("c"));

    std::vector<std::thread> threads;
    std::atomic<int> matched{0};
    // Four threads make 200 searches each on the same object, and each finds the first "b" at 3,
    // hence 800. The joins come before the count is read.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (original.search("aaabbbccc")->begin == 3)
                    ++matched;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(matched, 800);
}

TEST(Regex, LongInputNeverCrashes) {
    // 1 << 20 is 1,048,576 bytes, enough to show up matching that uses stack or time out of
    // proportion.
    const std::string big(1 << 20, 'a');
    const auto end = Regex("a(b|c)?$").search(big + "b");
    ASSERT_TRUE(end);
    EXPECT_EQ(end->end, big.size() + 1);
    EXPECT_EQ(Regex("a+").replaceAll(big, "x"), "x");

    const std::string block = "BEGIN" + big + "END";
    const auto lazy = Regex("(?s)BEGIN(.*?)END").search(block);
    ASSERT_TRUE(lazy);
    EXPECT_EQ(lazy->groups[1]->size(), big.size());

    // Runaway patterns end with RegexError (too long or too much memory) instead of crashing or hanging.
    for (const char* p : {"(a|b)*c", "((a+)+)+b"}) {
        SCOPED_TRACE(p);
        // Neither pattern can match a run of "a" followed by "!", so the engine has to try its
        // alternatives in vain; nested repeats such as ((a+)+)+ can split the run in exponentially
        // many ways.
        EXPECT_THROW(Regex(p).search(big + "!"), RegexError);
    }
}

} // namespace
} // namespace qm
