/*
 * Exercises typed settings kept in a JSON file: reading with fallback to a key's default, writing,
 * removing and telling watchers. The fixture places the file under a temporary folder, and store()
 * writes it directly, so tests can present contents that Defaults would not have written itself.
 */
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Observation/ObservationTracking.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace qm;

namespace {

namespace fs = std::filesystem;

constexpr DefaultsKey<bool> notify{"QMNotifyWhenReady", true};
const DefaultsKey<std::string> format{"QMDefaultFormat", "zip"};
constexpr DefaultsKey<std::int64_t> count{"QMCount", 7};
const DefaultsKey<std::vector<std::string>> order{"QMSidebarOrder", {}};

class DefaultsTest : public ::testing::Test {
protected:
    // These three members depend on their order: the paths are built from the folder, and the file
    // from the paths.
    TemporaryFolder folder;
    Paths paths = Paths::under(folder.path());
    fs::path file = Defaults::standardFile(paths);

    // Replaces the file without going through Defaults, making its folder first because nothing
    // else may have done so yet.
    void store(const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
};

TEST_F(DefaultsTest, MissingOrMistypedValuesReadAsTheDefault) {
    EXPECT_EQ(file, folder.path() / ".config" / "Quillmark" / "defaults.json");
    Defaults defaults(file);
    EXPECT_TRUE(defaults.get(notify));
    EXPECT_EQ(defaults.get(format), "zip");

    // The same object is used throughout, so get() has to notice a file written after it was
    // constructed. Each value here has the wrong type: 1.5 is not taken as an integer, and one
    // number in the list spoils the whole list.
    store(R"({"QMNotifyWhenReady":"false","QMDefaultFormat":3,"QMCount":1.5,"QMSidebarOrder":["a",1]})");
    EXPECT_TRUE(defaults.get(notify));
    EXPECT_EQ(defaults.get(format), "zip");
    EXPECT_EQ(defaults.get(count), 7);
    EXPECT_EQ(defaults.get(order), std::vector<std::string>{});

    store(R"({"QMNotifyWhenReady":false,"QMDefaultFormat":"dmg","QMCount":12,"QMSidebarOrder":["b","a"]})");
    EXPECT_FALSE(defaults.get(notify));
    EXPECT_EQ(defaults.get(format), "dmg");
    EXPECT_EQ(defaults.get(count), 12);
    EXPECT_EQ(defaults.get(order), (std::vector<std::string>{"b", "a"}));
}

TEST_F(DefaultsTest, ValuesPersistAndRemovingRestoresTheDefault) {
    {
        Defaults defaults(file);
        defaults.set(notify, false);
        defaults.set(format, std::string("dmg"));
        defaults.set(order, std::vector<std::string>{"x/y"});
    }
    Defaults reopened(file);
    EXPECT_FALSE(reopened.get(notify));
    EXPECT_EQ(reopened.get(format), "dmg");
    // Fixes the exact text on disk: keys sorted rather than in the order they were set, two spaces
    // of indent, slashes unescaped and a final line feed.
    EXPECT_EQ(files::read(file), "{\n  \"QMDefaultFormat\": \"dmg\",\n  \"QMNotifyWhenReady\": false,\n"
                                 "  \"QMSidebarOrder\": [\n    \"x/y\"\n  ]\n}\n");
    reopened.remove(notify.name);
    EXPECT_FALSE(reopened.contains(notify.name));
    EXPECT_TRUE(reopened.get(notify));
    // Only the file itself is left: no temporary files beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(DefaultsTest, AnUnreadableFileIsKeptAsideBeforeWriting) {
    store("{not json");
    Defaults defaults(file);
    EXPECT_TRUE(defaults.get(notify));
    // Reading alone tolerated the broken file. It is this write that must move the old contents
    // aside before replacing them.
    defaults.set(count, std::int64_t{3});
    EXPECT_EQ(defaults.get(count), 3);
    EXPECT_EQ(files::read(fs::path(file.string() + ".unreadable")), "{not json");
}

} // namespace

namespace {

TEST_F(DefaultsTest, EveryChangeMovesTheRevisionSoAWatcherHearsOfIt) {
    Defaults defaults(file);
    int heard = 0;
    // The counts hold only if a registration fires once: were the first still live, the second
    // set() would take heard from 1 to 3. Hence watch() is called again after each change.
    const auto watch = [&] { withObservationTracking([&] { (void)defaults.revision().get(); }, [&] { ++heard; }); };
    watch();
    defaults.set(notify, false);
    EXPECT_EQ(heard, 1);
    watch();
    defaults.set(notify, false); // the same value written again is still a write
    EXPECT_EQ(heard, 2);
    watch();
    defaults.remove("QMNoSuchKey"); // nothing removed: nothing changed
    EXPECT_EQ(heard, 2);
    // No new watch() is needed here, because the one before the fruitless remove is still waiting.
    defaults.remove(notify.name);
    EXPECT_EQ(heard, 3);
}

} // namespace
