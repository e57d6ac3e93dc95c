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

TEST_F(StagingFoldersTest, InsideComparesWholeComponentsAndFollowsLinks) {
    TemporaryFolder temp;
    const auto root = temp.path() / "Releases";
    std::filesystem::create_directories(root / "App" / "1.0 (1)");
    std::filesystem::create_directories(temp.path() / "ReleasesOld" / "x");
    std::filesystem::create_directories(temp.path() / "Elsewhere");
    std::filesystem::create_directory_symlink(temp.path() / "Elsewhere", root / "escape");
    struct Case {
        std::filesystem::path item;
        bool inside;
    };
    const std::vector<Case> cases{
        {root / "App" / "1.0 (1)", true},
        {root / "App" / "1.0 (1)" / "", true},
        {root / "Missing" / "later", true},
        {root, false},
        {root / "", false},
        {temp.path() / "ReleasesOld" / "x", false},
        {root / ".." / "Elsewhere", false},
        {root / "App" / ".." / ".." / "Elsewhere", false},
        {root / "escape" / "file", false},
        {"relative/path", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StagingFolders::isInside(c.item, root), c.inside) << c.item;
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

} // namespace
} // namespace qm
