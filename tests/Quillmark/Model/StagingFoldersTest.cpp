#include "Quillmark/Model/StagingFolders.hpp"

#include "Platform/Files/Files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm {
namespace {

class StagingFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Folder names carry local time; fix the zone so the names are known.
        const char* zone = std::getenv("TZ");
        savedZone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (savedZone_)
            setenv("TZ", savedZone_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> savedZone_;
};

// 2 May 2025 14:03:22.750 UTC
constexpr Timestamp staged{std::chrono::milliseconds(1746194602750)};

TEST_F(StagingFoldersTest, FeedUpdateFoldersStayTwoLevelsBelowTheBase) {
    const std::filesystem::path base = "/home/dev/Releases";
    struct Case {
        std::string project;
        std::optional<std::string> feed;
        std::filesystem::path expected;
    };
    const std::vector<Case> cases{
        {"Pebble", std::nullopt, "/home/dev/Releases/Pebble/Feed update 2025-05-02 14.03.22"},
        {"Pebble", "Beta", "/home/dev/Releases/Pebble/Beta feed update 2025-05-02 14.03.22"},
        {"..", std::nullopt, "/home/dev/Releases/App/Feed update 2025-05-02 14.03.22"},
        {"../../etc", "../..", "/home/dev/Releases/..-..-etc/..-.. feed update 2025-05-02 14.03.22"},
        {"A:B", "x/y", "/home/dev/Releases/A-B/x-y feed update 2025-05-02 14.03.22"},
        {std::string("..\0", 3), std::nullopt, "/home/dev/Releases/..-/Feed update 2025-05-02 14.03.22"},
    };
    for (const auto& c : cases) {
        const auto folder = StagingFolders::feedUpdateFolder(base, c.project, c.feed, staged);
        EXPECT_EQ(folder, c.expected) << c.project;
        EXPECT_EQ(folder.lexically_normal().parent_path().parent_path(), base) << c.project;
    }
}

TEST_F(StagingFoldersTest, StoredStagingFolderIsTrustedOnlyWhereQuillmarkStages) {
    const std::string root = "/home/dev/Releases";
    const std::optional<std::string> override = "/Volumes/Work/Builds";
    struct Case {
        std::optional<std::string> stored;
        std::optional<std::string> override;
        bool trusted;
    };
    const std::vector<Case> cases{
        {"/home/dev/Releases/Pebble/Pebble 1.0 (1)", std::nullopt, true},
        {"/Volumes/Work/Builds/Pebble/Pebble 1.0 (1)", override, true},
        {"/Volumes/Work/Builds/Pebble/Pebble 1.0 (1)", std::nullopt, false},
        {"/home/dev", std::nullopt, false},
        {"/home/dev/Releases", std::nullopt, false},
        {"/home/dev/Releases/../Documents", std::nullopt, false},
        {"Pebble/Pebble 1.0 (1)", std::nullopt, false},
        {"", std::nullopt, false},
        {std::nullopt, std::nullopt, false},
        {"/", override, false},
        {"/Volumes/Work/Builds/x", "relative", false},
    };
    for (const auto& c : cases) {
        const auto trusted = StagingFolders::trustedStagedFolder(c.stored, root, c.override);
        EXPECT_EQ(trusted.has_value(), c.trusted) << c.stored.value_or("<none>");
    }
}

TEST_F(StagingFoldersTest, AStagedFeedFileIsOneNameDirectlyInATrustedFolder) {
    const std::string root = "/home/dev/Releases";
    const std::string folder = "/home/dev/Releases/Pebble/Feed update 2025-05-02 14.03.22";
    struct Case {
        std::string folder;
        std::string file;
        std::optional<std::string> trusted;
    };
    const std::vector<Case> cases{
        {folder, folder + "/appcast.xml", folder + "/appcast.xml"},
        {folder + "/", folder + "/beta.xml", folder + "/beta.xml"},
        {folder, folder + "/./appcast.xml", folder + "/appcast.xml"},
        {folder, folder + "/sub/appcast.xml", std::nullopt},
        {folder, folder + "/../appcast.xml", std::nullopt},
        {folder, folder + "/..", std::nullopt},
        {folder, folder + "/", std::nullopt},
        {folder, "/etc/passwd", std::nullopt},
        {folder, "appcast.xml", std::nullopt},
        {"/etc", "/etc/passwd", std::nullopt},
        {root + "/../..", "/passwd", std::nullopt},
        {folder, folder + std::string("/appcast.xml\0x", 14), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto file = StagingFolders::trustedStagedFile(c.folder, c.file, root, std::nullopt);
        EXPECT_EQ(file ? std::optional(file->string()) : std::nullopt, c.trusted) << c.folder << " | " << c.file;
    }
    const std::vector<std::string_view> names{"appcast.xml", "Pebble 1.0.zip", ".hidden"};
    for (const std::string_view name : names)
        EXPECT_TRUE(StagingFolders::isFileName(name)) << name;
    const std::vector<std::string_view> notNames{"", ".", "..", "a/b", "/x", std::string_view("a\0b", 3)};
    for (const std::string_view name : notNames)
        EXPECT_FALSE(StagingFolders::isFileName(name)) << name;
}

} // namespace
} // namespace qm
