#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace qm {

/// Where the system's and Xcode's command-line tools live: one root folder holding each tool under its own
/// name. `git` and `curl` are always the real programs in /usr/bin.
class ToolPaths final {
public:
    explicit ToolPaths(std::filesystem::path root) : root_(std::move(root)) {}

    /// The root from QM_TOOL_ROOT in the given environment when set and not empty, else the built-in default.
    static ToolPaths fromEnvironment(const std::map<std::string, std::string>& environment);
    /// fromEnvironment on this process's environment.
    static ToolPaths standard();
    /// The built-in default root (set when the program is built).
    static std::filesystem::path defaultRoot();

    const std::filesystem::path& root() const { return root_; }
    /// The path of a tool under the root.
    std::string tool(const std::string& name) const;

    std::string xcrun() const { return tool("xcrun"); }
    std::string xcodeSelect() const { return tool("xcode-select"); }
    std::string ditto() const { return tool("ditto"); }
    std::string codesign() const { return tool("codesign"); }
    std::string spctl() const { return tool("spctl"); }
    std::string hdiutil() const { return tool("hdiutil"); }
    static std::string git() { return "/usr/bin/git"; }
    static std::string curl() { return "/usr/bin/curl"; }

    friend bool operator==(const ToolPaths&, const ToolPaths&) = default;

private:
    std::filesystem::path root_;
};

} // namespace qm
