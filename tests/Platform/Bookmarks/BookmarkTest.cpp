/*
 * Checks that a bookmark finds a project folder again after it has moved, and says whether the
 * saved path is out of date. Each test builds a small folder tree in a temporary home, takes a
 * bookmark of the project, changes the tree and then resolves. The bookmark has to be taken before
 * the change, since it records the device and inode that the search later looks for. The outcomes
 * are the old path, a new path marked stale, or none.
 */
#include "Platform/Bookmarks/Bookmark.hpp"
#include "Platform/Bookmarks/BookmarkSearch.hpp"
#include "Platform/Files/Files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

class BookmarkTest : public ::testing::Test {
protected:
    // Must stay the first member: the paths below are initialised from it, in order of
    // declaration.
    TemporaryFolder home{"Quillmark-bookmarks-"};
    // Deep enough that the search, climbing three folders, never reaches `elsewhere`.
    fs::path users = home.path() / "Users";
    fs::path code = users / "me" / "Code";
    fs::path elsewhere = home.path() / "Elsewhere";
    fs::path project = code / "Inkwell" / "Inkwell.xcodeproj";

    // The project is a folder with one file in it, so the inode a bookmark records is that of the
    // folder.
    void SetUp() override {
        fs::create_directories(project);
        std::ofstream(project / "project.pbxproj") << "// !$*UTF8*$!\n";
    }

    Bookmark bookmarkOfProject() {
        auto bookmark = Bookmark::make(project);
        EXPECT_TRUE(bookmark.has_value());
        return *bookmark;
    }

    // A rename within one file system keeps the inode, which is what makes the moved project
    // recognisable; a copy would get a new one. The target's parent is created first because
    // rename doesn't create it.
    void move(const fs::path& from, const fs::path& to) {
        fs::create_directories(to.parent_path());
        fs::rename(from, to);
    }
};

TEST_F(BookmarkTest, DataRoundTripsAndForeignBytesReadAsNone) {
    auto bookmark = bookmarkOfProject();
    EXPECT_EQ(Bookmark::fromData(bookmark.data()), bookmark);

    auto bytes = [](std::string_view text) { return Bytes(text.begin(), text.end()); };
    // The readable form is an object with version 1, an absolute path, and device and inode as
    // strings of digits. Most rows break one of these rules; "2x" would pass a parser that stops
    // at the first non-digit and returns 2.
    const std::vector<std::pair<const char*, Bytes>> foreign{
        {"empty", {}},
        {"not JSON", bytes("book\x00mark")},
        {"a platform bookmark", bytes("book\x90\x02\x00\x00")},
        {"a JSON list", bytes("[1,2]")},
        {"another version", bytes(R"({"version":2,"path":"/a","device":"1","inode":"2"})")},
        {"a relative path", bytes(R"({"version":1,"path":"a/b","device":"1","inode":"2"})")},
        {"a negative inode", bytes(R"({"version":1,"path":"/a","device":"1","inode":"-2"})")},
        {"an inode as a number", bytes(R"({"version":1,"path":"/a","device":"1","inode":2})")},
        {"an inode with trailing text", bytes(R"({"version":1,"path":"/a","device":"1","inode":"2x"})")},
    };
    for (const auto& [name, data] : foreign) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Bookmark::fromData(data), std::nullopt);
    }
}

TEST_F(BookmarkTest, NothingToBookmarkGivesNone) {
    EXPECT_EQ(Bookmark::make(code / "Missing.xcodeproj"), std::nullopt);
}

TEST_F(BookmarkTest, AnUnmovedProjectResolvesToItsPathAndIsNotStale) {
    EXPECT_EQ(bookmarkOfProject().resolve(), (ResolvedBookmark{project, false}));
}

TEST_F(BookmarkTest, MovesNearTheOldPlaceAreFoundAndReportedStale) {
    struct Case {
        const char* name;
        fs::path movedFrom; // the folder that moves (the project or one of its parents)
        fs::path movedTo;
        fs::path expected; // where the project ends up
    };
    // The last case marks the edge of the climb: from the folder Inkwell, three steps up lead to
    // Code, me and Users, and the project then lies below Users.
    const std::vector<Case> cases{
        {"renamed in its folder", project, code / "Inkwell" / "Inkwell 2.xcodeproj",
         code / "Inkwell" / "Inkwell 2.xcodeproj"},
        {"its folder renamed", code / "Inkwell", code / "Inkwell-old", code / "Inkwell-old" / "Inkwell.xcodeproj"},
        {"moved into a sub-folder", project, code / "Inkwell" / "Apps" / "Mac" / "Inkwell.xcodeproj",
         code / "Inkwell" / "Apps" / "Mac" / "Inkwell.xcodeproj"},
        {"moved to a sibling folder", project, code / "Archive" / "Inkwell.xcodeproj",
         code / "Archive" / "Inkwell.xcodeproj"},
        {"its folder moved three levels up", code / "Inkwell", users / "Inkwell",
         users / "Inkwell" / "Inkwell.xcodeproj"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        // Each case needs the project back at its first path, without the moved folders of the
        // case before. The rebuilt folder may have another inode, so the bookmark is taken after
        // SetUp.
        fs::remove_all(users);
        SetUp();
        auto bookmark = bookmarkOfProject();
        move(c.movedFrom, c.movedTo);
        EXPECT_EQ(bookmark.resolve(), (ResolvedBookmark{c.expected, true}));
    }
}

TEST_F(BookmarkTest, AProjectMovedOutOfReachOrDeletedGivesNone) {
    auto bookmark = bookmarkOfProject();
    // Five levels below Code: the climb does reach Code, but the search doesn't go down this far.
    move(project, code / "a" / "b" / "c" / "d" / "Inkwell.xcodeproj");
    EXPECT_EQ(bookmark.resolve(), std::nullopt);

    fs::remove_all(code / "a");
    EXPECT_EQ(bookmark.resolve(), std::nullopt);
}

TEST_F(BookmarkTest, AReplacedFolderResolvesToItsPathAsStale) {
    auto bookmark = bookmarkOfProject();
    move(project, elsewhere / "Inkwell.xcodeproj"); // kept, so its inode can't be reused
    fs::create_directories(project);                // a fresh clone: same path, another inode
    // The original is out of reach and something exists at the saved path, so that path is the
    // answer; the differing inode makes it stale.
    EXPECT_EQ(bookmark.resolve(), (ResolvedBookmark{project, true}));
}

TEST_F(BookmarkTest, TheSearchNeverFollowsSymbolicLinks) {
    auto bookmark = bookmarkOfProject();
    move(project, elsewhere / "Inkwell.xcodeproj");
    // Establishes that the project can't be found without the link, so the second check tests the
    // link alone.
    EXPECT_EQ(bookmark.resolve(), std::nullopt);
    fs::create_directory_symlink(elsewhere, code / "Inkwell" / "Link");
    EXPECT_EQ(bookmark.resolve(), std::nullopt);
}

TEST_F(BookmarkTest, TheSearchStopsAtItsEntryBudget) {
    auto bookmark = bookmarkOfProject();
    // Inkwell will hold 21 entries, and the twenty aa- names sort before zz. In name order, a
    // budget of 10 is spent before zz is reached.
    for (int i = 0; i < 20; ++i)
        fs::create_directory(code / "Inkwell" / ("aa-" + std::to_string(i)));
    const fs::path moved = code / "Inkwell" / "zz" / "Inkwell.xcodeproj";
    move(project, moved);
    // The default limits find the project, so the two failures below come from the limits. With
    // depth 1 the search sees zz but not the project, two levels below Inkwell.
    EXPECT_EQ(BookmarkSearch{}.find(project, bookmark.device, bookmark.inode), moved);
    EXPECT_EQ((BookmarkSearch{.maxEntries = 10}.find(project, bookmark.device, bookmark.inode)), std::nullopt);
    EXPECT_EQ((BookmarkSearch{.depth = 1}.find(project, bookmark.device, bookmark.inode)), std::nullopt);
}

} // namespace
} // namespace qm
