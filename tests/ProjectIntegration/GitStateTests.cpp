// Git state on real repositories, made by the test with the real git.
#include "ProjectIntegration/GitState.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"

#include "StandinSupport.hpp"
#include "fakes/CommandOutput.hpp"
#include "fakes/ScriptedToolRunner.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace qm {
namespace {

namespace fs = std::filesystem;

// Members initialise in declaration order, and both repo_ and runner_ are built from
// folder_.path(), so folder_ has to stay first.
class GitStateTest : public ::testing::Test {
protected:
    TemporaryFolder folder_{"qm-git-"};
    fs::path repo_ = folder_.path() / "repo";
    ProcessToolRunner runner_{testing::testEnvironment(folder_.path())};

    void SetUp() override { fs::create_directories(repo_); }

    // The shell discards git's own output and echoes its exit status, so a text of "0\n" means the
    // command succeeded. The ceiling keeps git from looking for a repository above the temporary
    // folder, and the two -c options let commits work without a user's git configuration. The
    // ASSERT leaves only this helper; the calling test goes on.
    void git(const std::string& arguments) {
        const auto out = fakes::runCommand("GIT_CEILING_DIRECTORIES='" + folder_.path().string() +
                                           "' git -C '" + repo_.string() +
                                           "' -c user.name=Test -c user.email=test@example.com " + arguments +
                                           " >/dev/null 2>&1; echo $?");
        ASSERT_EQ(out.text, "0\n") << arguments;
    }
    // The name serves as file name, content and commit message and reaches the shell unquoted, so
    // it must be a single plain word. The temporary stream closes at the end of its statement,
    // before git add reads the file.
    void commitFile(const std::string& name) {
        std::ofstream(repo_ / name) << name;
        git("add " + name);
        git("commit -q -m " + name);
    }
};

TEST_F(GitStateTest, NotARepositoryTellsNothingAndSkipsTheStatus) {
    fakes::ScriptedToolRunner scripted;
    scripted.respond([](const CommandPlan&) { return fakes::ScriptedToolRunner::output(128, "", "fatal: not a git repository"); });
    EXPECT_EQ(GitState::read(repo_, scripted), GitState{});
    // Only the branch and commit queries ran; with both refused, the third run, the status, is
    // left out.
    EXPECT_EQ(scripted.plans().size(), 2u);
    EXPECT_EQ(GitState::read(repo_, runner_), GitState{});
}

TEST_F(GitStateTest, CleanDirtyDetachedAndEmptyRepositories) {
    git("init -q -b main");
    // No commit yet: the branch is known, the commit isn't, and the status still runs.
    auto empty = GitState::read(repo_, runner_);
    EXPECT_EQ(empty.branch, "main");
    EXPECT_FALSE(empty.commit);
    EXPECT_EQ(empty.dirty, false);

    commitFile("a.txt");
    auto clean = GitState::read(repo_, runner_);
    EXPECT_EQ(clean.branch, "main");
    ASSERT_TRUE(clean.commit);
    EXPECT_EQ(clean.commit->size(), 40u); // no trailing line feed
    EXPECT_EQ(clean.dirty, false);

    std::ofstream(repo_ / "untracked.txt") << "new";
    EXPECT_EQ(GitState::read(repo_, runner_).dirty, true);
    fs::remove(repo_ / "untracked.txt");

    commitFile("b.txt");
    // HEAD~1 exists only because two commits were made above.
    git("checkout -q --detach HEAD~1");
    auto detached = GitState::read(repo_, runner_);
    EXPECT_FALSE(detached.branch);
    EXPECT_TRUE(detached.commit);
    EXPECT_EQ(detached.dirty, false);
}

TEST_F(GitStateTest, RunsGitAsPlannedAndKeepsWhatOneRunTells) {
    fakes::ScriptedToolRunner scripted;
    scripted.respond([](const CommandPlan& plan) {
        // Every plan starts with -C and the folder, so index 2 holds the git subcommand.
        if (plan.arguments.at(2) == "symbolic-ref")
            return fakes::ScriptedToolRunner::output(0, "  feature/x \n");
        // The exit code is 0 here, so the timeout alone must leave the commit unset, while the
        // trimmed branch and the dirty flag are kept.
        if (plan.arguments.at(2) == "rev-parse")
            return fakes::ScriptedToolRunner::output(0, "", "", true); // timed out
        return fakes::ScriptedToolRunner::output(0, " M file\n");
    });
    const auto state = GitState::read("/some/folder", scripted);
    EXPECT_EQ(state, (GitState{"feature/x", std::nullopt, true}));
    const auto plans = scripted.plans();
    ASSERT_EQ(plans.size(), 3u);
    for (const auto& plan : plans) {
        EXPECT_EQ(plan.executable, "/usr/bin/git");
        EXPECT_EQ(plan.timeout, 20);
        EXPECT_TRUE(plan.environment.empty());
        EXPECT_EQ(std::vector<std::string>(plan.arguments.begin(), plan.arguments.begin() + 2),
                  (std::vector<std::string>{"-C", "/some/folder"}));
    }
    EXPECT_EQ(plans[2].arguments, (std::vector<std::string>{"-C", "/some/folder", "status", "--porcelain"}));
}

} // namespace
} // namespace qm
