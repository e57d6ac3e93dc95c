// Stand-in for xcrun: "xcrun <tool> <arguments>…" runs the stand-in of that name from this program's own
// folder with the arguments unchanged; "xcrun --find <tool>" (or -f) prints its path.

#include "support/XcodeStandin.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// A tool name is one plain file name: it can't climb out of the folder or name a hidden file.
bool isToolName(const std::string& name) {
    if (name.empty() || name.front() == '.' || name.front() == '-')
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.' || c == '+';
        if (!ok)
            return false;
    }
    return true;
}

/// The tool's path beside this program; empty when there is no such tool.
fs::path findTool(const std::string& name) {
    if (!isToolName(name) || name == "xcrun")
        return {};
    const fs::path folder = qm::standins::ownExecutable().parent_path();
    if (folder.empty())
        return {};
    fs::path tool = folder / name;
    if (::access(tool.c_str(), X_OK) != 0)
        return {};
    std::error_code ec;
    if (!fs::is_regular_file(tool, ec))
        return {};
    return tool;
}

int notFound(const std::string& name) {
    std::cerr << "xcrun: error: unable to find utility \"" << name << "\", not a developer tool or in PATH\n";
    return 72;
}

int usage() {
    std::cerr << "Usage: xcrun <tool> [<arguments>…]\n"
                 "       xcrun --find <tool>\n";
    return 64;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const std::string first = argv[1];
    if (first == "-f" || first == "--find") {
        if (argc != 3)
            return usage();
        fs::path tool = findTool(argv[2]);
        if (tool.empty())
            return notFound(argv[2]);
        std::cout << tool.string() << "\n";
        return 0;
    }
    if (!first.empty() && first.front() == '-')
        return usage();

    fs::path tool = findTool(first);
    if (tool.empty())
        return notFound(first);
    std::vector<char*> arguments;
    std::string toolPath = tool.string();
    arguments.push_back(toolPath.data());
    for (int i = 2; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    ::execv(toolPath.c_str(), arguments.data());
    std::cerr << "xcrun: error: couldn't run " << toolPath << ": " << std::strerror(errno) << "\n";
    return 72;
}
