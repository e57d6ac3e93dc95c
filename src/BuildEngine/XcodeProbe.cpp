/*
 * Builds three command plans and runs them in a fixed order to describe one Xcode. Each run goes
 * through one helper that turns a failed start into none, and probe decides at each step whether
 * that ends the search or lowers the result. The first two runs can end it with none, while the
 * licence run can only set a flag. The same optional developer folder goes into all three plans,
 * so they ask about the same Xcode.
 */
#include "BuildEngine/XcodeProbe.hpp"

#include "Platform/Text/Text.hpp"

#include <vector>

namespace qm::XcodeProbe {

namespace {

std::map<std::string, std::string> environment(const std::optional<std::string>& developerDir) {
    if (!developerDir)
        return {};
    return {{"DEVELOPER_DIR", *developerDir}};
}

/// Runs a plan; none when it can't be started.
std::optional<ToolOutput> run(ToolRunning& runner, const CommandPlan& plan, std::stop_token stop) {
    try {
        return runner.runCollectingOutput(plan, std::move(stop));
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

std::string appPath(const std::string& developerDir) {
    std::string path = developerDir;
    // Stopping at one character keeps "/" itself from becoming an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    auto lastSlash = path.rfind('/');
    std::string_view last =
        lastSlash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(lastSlash + 1);
    if (last != "Developer")
        return developerDir;
    std::filesystem::path p(path);
    // Two steps up: "/Applications/Xcode.app/Contents/Developer" goes to ".../Contents", then to
    // "/Applications/Xcode.app". The name of the middle folder isn't checked.
    std::filesystem::path app = p.parent_path().parent_path();
    // A relative "Contents/Developer" has nothing left after two steps up, so it becomes ".".
    if (app.empty())
        return p.is_absolute() ? "/" : ".";
    return app.string();
}

CommandPlan selectPlan(const ToolPaths& tools, const std::optional<std::string>& developerDir) {
    return CommandPlan{tools.xcodeSelect(), {"-p"}, environment(developerDir), std::nullopt, selectTimeout};
}

CommandPlan versionPlan(const ToolPaths& tools, const std::optional<std::string>& developerDir) {
    return CommandPlan{
        tools.xcrun(), {"xcodebuild", "-version"}, environment(developerDir), std::nullopt, versionTimeout};
}

CommandPlan licensePlan(const ToolPaths& tools, const std::optional<std::string>& developerDir) {
    return CommandPlan{tools.xcrun(),
                       {"xcodebuild", "-checkFirstLaunchStatus"},
                       environment(developerDir),
                       std::nullopt,
                       licenseTimeout};
}

std::optional<XcodeEnvironment> probe(ToolRunning& runner, const ToolPaths& tools,
                                      const std::optional<std::string>& developerDir, std::stop_token stop) {
    // xcode-select runs even when a folder is given: it tells whether any developer tools are there at all.
    auto select = run(runner, selectPlan(tools, developerDir), stop);
    if (!select || !select->succeeded())
        return std::nullopt;

    XcodeEnvironment result;
    // The given folder wins over the printed one, whose output is trimmed because it ends in a
    // line break.
    result.developerDir = developerDir ? *developerDir : text::trimmed(select->stdoutText());

    auto version = run(runner, versionPlan(tools, developerDir), stop);
    if (!version)
        return std::nullopt;
    if (!version->succeeded()) {
        // A failed version run still counts as an Xcode when its output mentions the licence in
        // any letter case. Version and build stay empty then, so isTested is true for that result.
        if (text::lowercased(version->combinedText()).find("license") == std::string::npos)
            return std::nullopt;
        result.licenseAccepted = false;
        return result;
    }
    const std::string versionText = version->combinedText();
    for (std::string_view line : text::nonEmptyParts(versionText, '\n')) {
        // The prefixes are cut by length: "Xcode 26.1" leaves "26.1". Lines with neither prefix
        // are skipped.
        if (line.starts_with("Xcode "))
            result.version = std::string(line.substr(6));
        else if (line.starts_with("Build version "))
            result.buildVersion = std::string(line.substr(14));
    }

    auto license = run(runner, licensePlan(tools, developerDir), stop);
    // A run that couldn't start counts as not accepted, just like a non-zero exit.
    result.licenseAccepted = license && license->exitCode == 0;
    return result;
}

} // namespace qm::XcodeProbe
