#include "Quillmark/Model/ProjectOrdering.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace qm {
namespace {

std::vector<Project> projects(std::size_t count) {
    std::vector<Project> list;
    for (std::size_t i = 0; i < count; ++i) {
        Project p;
        p.id = Uuid::random();
        p.name = std::string(1, static_cast<char>('A' + i));
        list.push_back(p);
    }
    return list;
}

std::string names(const std::vector<Project>& list) {
    std::string text;
    for (const auto& p : list)
        text += p.name;
    return text;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

TEST(ProjectOrderingTest, NewestBuildFirstInVersionOrderKeepingTies) {
    std::vector<Release> releases;
    for (const char* build : {"9", "10", "10.1", "10", "1.0b1", "1.0"}) {
        Release r;
        r.build = build;
        r.version = std::to_string(releases.size());
        releases.push_back(r);
    }
    sortNewestBuildFirst(releases);
    std::vector<std::string> order;
    for (const auto& r : releases)
        order.push_back(r.build + "#" + r.version);
    EXPECT_EQ(order, (std::vector<std::string>{"10.1#2", "10#1", "10#3", "9#0", "1.0#5", "1.0b1#4"}));
}

TEST(ProjectOrderingTest, SidebarOrderPutsSavedOnesFirst) {
    const auto loaded = projects(4); // A B C D
    const auto id = [&](std::size_t i) { return loaded[i].id.text(); };
    struct Case {
        std::vector<std::string> saved;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "ABCD"},
        {{id(2), id(0), id(3), id(1)}, "CADB"},
        {{id(2), id(0), id(2)}, "CABD"}, // first mention counts; unsaved ones follow in loaded order
        {{"not-an-id", Uuid::random().text(), id(3)}, "DABC"},
        {{lower(id(1)), id(0)}, "BACD"}, // either case
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(orderedBySidebar(loaded, c.saved)), c.expected);
}

TEST(ProjectOrderingTest, DraggingToARowBoundary) {
    const auto list = projects(3); // A B C
    struct Case {
        std::size_t moved;
        long long row;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {0, 0, std::nullopt}, {0, 1, std::nullopt}, {0, 2, "BAC"},        {0, 3, "BCA"},
        {0, 99, "BCA"},       {2, 0, "CAB"},        {2, -5, "CAB"},       {0, -1, std::nullopt},
        {1, 3, "ACB"},        {2, 3, std::nullopt}, {2, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result = reorderedProjects(list[c.moved].id, list, c.row);
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.moved << " to " << c.row;
        if (result) {
            EXPECT_EQ(names(*result), *c.expected) << c.moved << " to " << c.row;
        }
    }
    EXPECT_FALSE(reorderedProjects(Uuid::random(), list, 0));
    EXPECT_FALSE(reorderedProjects(Uuid::random(), {}, 0));
}

} // namespace
} // namespace qm
