// Stand-in for xcresulttool: "get build-results --path <bundle> [--format json]" prints the build results of a
// result bundle that a stand-in build wrote, as JSON.

#include "support/ResultBundle.hpp"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Writes to stderr, so stdout carries only JSON, and returns 64, the conventional EX_USAGE code,
// for main to pass on; an unreadable bundle gives 1 instead.
int usage(const std::string& what) {
    std::cerr << "Error: " << what << "\n"
              << "Usage: xcresulttool get build-results --path <result bundle path> [--format json]\n";
    return 64;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The size test comes first because it guards both args[0] here and args[1] below; a lone
    // "get" also ends here.
    if (args.size() < 2 || args[0] != "get")
        return usage("Missing subcommand.");
    if (args[1] != "build-results")
        return usage("Unknown subcommand '" + args[1] + "'.");
    std::optional<std::string> path;
    for (std::size_t i = 2; i < args.size(); ++i) {
        // A value must follow: a trailing "--path" fails the bound check and is reported as an
        // unknown option. When repeated, the last path wins.
        if (args[i] == "--path" && i + 1 < args.size()) {
            path = args[++i];
        } else if (args[i] == "--format" && i + 1 < args.size()) {
            if (args[++i] != "json")
                return usage("Only the json format is available.");
        } else {
            return usage("Unknown option '" + args[i] + "'.");
        }
    }
    if (!path)
        return usage("Missing expected argument '--path <path>'.");
    auto results = qm::standins::readResultBundle(*path);
    if (!results) {
        std::cerr << "Error: The result bundle at " << *path << " could not be read.\n";
        return 1;
    }
    std::cout << results->dump(2) << "\n";
    return 0;
}
