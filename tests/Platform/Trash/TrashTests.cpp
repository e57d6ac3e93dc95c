#include "Platform/Files/Files.hpp"
#include "Platform/Trash/Trash.hpp"
#include "fakes/CommandOutput.hpp"
#include "fakes/VisualOrder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace qm;

namespace {

namespace fs = std::filesystem;

std::string output(const std::string& command) {
    return fakes::runCommand(command).text;
}

// GLib reads HOME and XDG_DATA_HOME once per process, so the private home is set before any GIO call and the
// user's own Trash is never touched.
class TrashTest : public ::testing::Test {
protected:
    static inline TemporaryFolder* home = nullptr;

    static void SetUpTestSuite() {
        home = new TemporaryFolder("Quillmark-trash-");
        ::setenv("HOME", home->path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home->path() / ".local" / "share").c_str(), 1);
        // This process trashes local files only; the listing below runs gio with the full virtual file system.
        ::setenv("GIO_USE_VFS", "local", 1);
    }
    static void TearDownTestSuite() {
        delete home;
        home = nullptr;
    }

    /// The Trash as `gio trash` lists it, on a private session bus.
    static std::string gio(const std::string& arguments) {
        return output("env -u GIO_USE_VFS dbus-run-session -- gio trash " + arguments + " 2>/dev/null");
    }
};

TEST_F(TrashTest, MovedItemsAreListedAndRecoverable) {
    fs::path file = home->path() / "Projects" / "notes.txt";
    fs::path folder = home->path() / "Projects" / "Build";
    fs::create_directories(folder / "inner");
    std::ofstream(file) << "keep me";
    std::ofstream(folder / "inner" / "a.txt") << "a";

    trash::moveToTrash(file);
    trash::moveToTrash(folder);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(folder));

    std::string listing = gio("--list");
    EXPECT_NE(listing.find("trash:///notes.txt\t" + file.string()), std::string::npos) << listing;
    EXPECT_NE(listing.find("trash:///Build\t" + folder.string()), std::string::npos) << listing;

    gio("--restore trash:///notes.txt");
    EXPECT_EQ(files::read(file), "keep me");
}

TEST_F(TrashTest, MissingItemIsAnError) {
    EXPECT_THROW(trash::moveToTrash(home->path() / "nothing-here"), TrashError);
}

// The refusal names the item in a sentence: a release folder named in Hebrew, or holding RIGHT-TO-LEFT OVERRIDE,
// reads in its own direction and leaves the words after it in their order.
TEST_F(TrashTest, ARefusalNamesTheItemInItsOrderWhateverItsNameHolds) {
    const auto refusalFor = [&](const std::string& name) {
        try {
            trash::moveToTrash(home->path() / name);
        } catch (const TrashError& error) {
            return std::string(error.what());
        }
        return std::string("moved");
    };
    for (const std::string name : {"\u05E2\u05D1\u05E8\u05D9\u05EA 1.0 (5)", "Tal\u202Ely 1.0 (5)"})
        EXPECT_EQ(qm::testing::visualOrder(refusalFor(name)),
                  qm::testing::expectedOrder(refusalFor("NAME"), "NAME", name))
            << name;
}

} // namespace
