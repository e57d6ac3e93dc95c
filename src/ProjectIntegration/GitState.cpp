/*
 * Collects facts about a work tree by running git through the given runner, turning a failed
 * command into an absent value. The branch is read on a second thread while the caller's thread
 * reads the commit, so the runner must allow two calls at once. The status follows only when at
 * least one of them is known.
 */
#include "ProjectIntegration/GitState.hpp"

#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Tools/ToolPaths.hpp"

#include <future>

namespace qm {
namespace {

constexpr double gitTimeout = 20;

std::optional<ToolOutput> runGit(const std::filesystem::path& folder, std::vector<std::string> arguments,
                                 ToolRunning& runner, std::stop_token stop) {
    CommandPlan plan;
    plan.executable = ToolPaths::git();
    plan.arguments = {"-C", folder.string()};
    for (auto& a : arguments)
        plan.arguments.push_back(std::move(a));
    plan.timeout = gitTimeout;
    try {
        ToolOutput output = runner.runCollectingOutput(plan, std::move(stop));
        if (!output.succeeded())
            return std::nullopt;
        return output;
    } catch (const Error&) {
        return std::nullopt; // git couldn't be started
    }
}

std::optional<std::string> readText(const std::filesystem::path& folder, std::vector<std::string> arguments,
                                    ToolRunning& runner, std::stop_token stop) {
    const auto output = runGit(folder, std::move(arguments), runner, std::move(stop));
    if (!output)
        return std::nullopt;
    std::string text = text::trimmed(output->stdoutText());
    if (text.empty())
        return std::nullopt;
    return text;
}

} // namespace

GitState GitState::read(const std::filesystem::path& folder, ToolRunning& runner, std::stop_token stop) {
    // The task borrows the locals by reference; get() below waits for it, and so does the future's
    // destructor if an exception leaves earlier.
    auto branch = std::async(std::launch::async, [&] {
        return readText(folder, {"symbolic-ref", "--short", "-q", "HEAD"}, runner, stop);
    });
    auto commit = readText(folder, {"rev-parse", "HEAD"}, runner, stop);
    GitState state{branch.get(), std::move(commit), std::nullopt};
    // One alone may be absent: a detached HEAD has a commit but no branch, a repository without
    // commits a branch but no commit.
    if (!state.branch && !state.commit)
        return state;
    // runGit is used here because readText turns empty output into nullopt, and empty output is
    // the answer that means dirty = false.
    if (const auto status = runGit(folder, {"status", "--porcelain"}, runner, stop))
        state.dirty = !text::trimmed(status->stdoutText()).empty();
    return state;
}

} // namespace qm
