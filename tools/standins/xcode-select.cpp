// Stand-in for xcode-select: "-p" (or "--print-path") prints the active developer folder.

#include "support/XcodeStandin.hpp"

#include <iostream>
#include <string>

namespace {

// Goes to standard error with exit code 64, so a caller reading the path from standard output gets
// nothing.
int usage() {
    std::cerr << "Usage: xcode-select -p\n"
                 "  -p, --print-path  print the path of the active developer directory\n"
                 "  -v, --version     print the version of xcode-select\n";
    return 64;
}

} // namespace

int main(int argc, char** argv) {
    using namespace qm::standins;
    if (argc != 2)
        return usage();
    const std::string option = argv[1];
    // Answered before the Xcode state is looked at, so it works even when Xcode is missing.
    if (option == "-v" || option == "--version") {
        std::cout << "xcode-select version 2410.\n";
        return 0;
    }
    if (option != "-p" && option != "--print-path")
        return usage();
    const auto developerDir = standinDeveloperDir();
    // Only a missing Xcode is refused. With a pending licence or first launch the path is still
    // printed, and xcodebuild is the one to report those.
    if (standinXcodeState(developerDir) == XcodeState::missing) {
        std::cerr << "xcode-select: error: unable to get active developer directory, use `sudo xcode-select "
                     "--switch path/to/Xcode.app` to set one (or see `man xcode-select`)\n";
        return 2;
    }
    std::cout << developerDir.string() << "\n";
    return 0;
}
