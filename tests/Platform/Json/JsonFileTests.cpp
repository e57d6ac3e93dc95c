/*
 * Checks that json::readObjectFile tells apart a path with nothing to read, a file holding an
 * object, and a file that gives no object. Each table row writes its text into a temporary folder
 * and compares the whole result, and a last test passes a folder instead of a file.
 */
#include "Platform/Files/Files.hpp"
#include "Platform/Json/JsonFile.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(JsonFileTest, ReadsOnlyAnObjectAndTellsAbsentFromUnreadable) {
    struct Case {
        const char* name;
        std::optional<std::string> contents; // none: nothing is written
        json::ObjectFile expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, {}},
        {"object", R"({"a": 1})", {json::Json{{"a", 1}}, false}},
        {"empty object", "{}", {json::Json::object(), false}},
        {"array", "[1, 2]", {std::nullopt, true}},
        {"string", R"("text")", {std::nullopt, true}},
        {"malformed", R"({"a": )", {std::nullopt, true}},
        {"empty file", "", {std::nullopt, true}},
    };
    TemporaryFolder folder("json-file-");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder.path() / c.name;
        // The empty string is still written, so "empty file" tests a file of zero bytes, while
        // "absent" leaves its path missing.
        if (c.contents)
            files::writeAtomically(file, *c.contents);
        EXPECT_EQ(json::readObjectFile(file), c.expected);
    }
}

TEST(JsonFileTest, AFolderReadsAsAbsent) {
    TemporaryFolder folder("json-file-");
    EXPECT_EQ(json::readObjectFile(folder.path()), json::ObjectFile{});
}

} // namespace
} // namespace qm
