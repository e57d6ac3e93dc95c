// Stand-in for xcodebuild: "-version" prints the Xcode version and build lines; "-checkFirstLaunchStatus"
// exits 0 when the licence is accepted and the first launch is done. Both refuse when no Xcode is there.

#include "support/XcodeStandin.hpp"

#include <iostream>
#include <string>

namespace {

using namespace qm::standins;

constexpr int licenseExitCode = 69;

int missingXcode(const std::filesystem::path& developerDir) {
    std::cerr << "xcode-select: error: tool 'xcodebuild' requires Xcode, but active developer directory '"
              << developerDir.string() << "' is a command line tools instance\n";
    return 1;
}

int licenseNotAccepted() {
    std::cerr << "You have not agreed to the Xcode license agreements. Please run 'sudo xcodebuild -license' from "
                 "within a Terminal window to review and agree to the Xcode and Apple SDKs license.\n";
    return licenseExitCode;
}

int usage(const std::string& what) {
    std::cerr << "xcodebuild: error: " << what << "\n"
              << "Usage: xcodebuild -version\n"
                 "       xcodebuild -checkFirstLaunchStatus\n";
    return 64;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return usage(argc < 2 ? "No action given." : "This action is not available here.");
    const std::string action = argv[1];
    if (action != "-version" && action != "-checkFirstLaunchStatus")
        return usage("Unknown action or option '" + action + "'.");

    const auto developerDir = standinDeveloperDir();
    const XcodeState state = standinXcodeState(developerDir);
    if (state == XcodeState::missing)
        return missingXcode(developerDir);
    if (state == XcodeState::licensePending)
        return licenseNotAccepted();

    if (action == "-version") {
        std::cout << "Xcode " << standinXcodeVersion() << "\n"
                  << "Build version " << standinXcodeBuild() << "\n";
        return 0;
    }
    // The first launch installs Xcode's extra components; until then this check fails without a word.
    return state == XcodeState::firstLaunchPending ? licenseExitCode : 0;
}
