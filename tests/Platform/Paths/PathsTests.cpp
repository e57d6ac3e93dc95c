/*
 * Checks how the data, caches, logs and config folders are derived from a map of environment
 * variables. An XDG variable with an absolute path wins; otherwise the usual folder below the home
 * is taken, and the app's own folder name is added to either.
 */
#include "Platform/Paths/Paths.hpp"

#include <gtest/gtest.h>

using namespace qm;

namespace {

TEST(Paths, FoldersFollowTheEnvironmentAndFallBackSafely) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        const char *data, *caches, *logs, *config;
    };
    // Logs go one level deeper than the others, into "Logs" below the state folder: "/s" gives
    // "/s/Quillmark/Logs".
    const Case cases[] = {
        {"all set",
         {{"HOME", "/h"},
          {"XDG_DATA_HOME", "/d"},
          {"XDG_CACHE_HOME", "/c"},
          {"XDG_STATE_HOME", "/s"},
          {"XDG_CONFIG_HOME", "/g"}},
         "/d/Quillmark",
         "/c/Quillmark",
         "/s/Quillmark/Logs",
         "/g/Quillmark"},
        {"defaults under home",
         {{"HOME", "/h"}},
         "/h/.local/share/Quillmark",
         "/h/.cache/Quillmark",
         "/h/.local/state/Quillmark/Logs",
         "/h/.config/Quillmark"},
        {"empty and relative values are ignored",
         {{"HOME", "/h"}, {"XDG_DATA_HOME", ""}, {"XDG_STATE_HOME", "relative/state"}},
         "/h/.local/share/Quillmark",
         "/h/.cache/Quillmark",
         "/h/.local/state/Quillmark/Logs",
         "/h/.config/Quillmark"},
    };
    for (const auto& c : cases) {
        auto paths = Paths::fromEnvironment(c.environment);
        EXPECT_EQ(paths.dataFolder(), c.data) << c.name;
        EXPECT_EQ(paths.cachesFolder(), c.caches) << c.name;
        EXPECT_EQ(paths.logsFolder(), c.logs) << c.name;
        EXPECT_EQ(paths.configFolder(), c.config) << c.name;
    }
}

TEST(Paths, MissingOrRelativeHomeStillGivesAbsoluteFolders) {
    // HOME unset, empty and relative: each has to lead to some absolute home, from which the
    // folders then follow as usual.
    for (const auto& environment :
         {std::map<std::string, std::string>{}, std::map<std::string, std::string>{{"HOME", ""}},
          std::map<std::string, std::string>{{"HOME", "not/absolute"}}}) {
        auto paths = Paths::fromEnvironment(environment);
        EXPECT_TRUE(paths.home.is_absolute()) << paths.home;
        EXPECT_TRUE(paths.logsFolder().is_absolute());
        EXPECT_EQ(paths.dataFolder(), paths.home / ".local/share/Quillmark");
    }
    // This one reads the real environment of the test run, so no exact path can be expected.
    EXPECT_TRUE(Paths::current().dataFolder().is_absolute());
}

TEST(Paths, UnderOneRootForTests) {
    auto paths = Paths::under("/tmp/t");
    // Equal to an environment with nothing but HOME, so XDG variables of whoever runs the tests
    // don't move the folders.
    EXPECT_EQ(paths, Paths::fromEnvironment({{"HOME", "/tmp/t"}}));
}

} // namespace
