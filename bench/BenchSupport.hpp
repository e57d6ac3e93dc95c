#pragma once

// What the benchmark programs share: the release record they generate as input, and how a program reports.
#include "ReleaseCore/Records/Release.hpp"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace qm::bench {

/// Release number `i` of an app, with every field a real release fills, so reading it costs what reading one
/// from a real history does.
inline Release sampleRelease(const Uuid& projectID, int i, const std::string& archivePrefix) {
    Release release;
    release.id = Uuid::random();
    release.projectID = projectID;
    release.version = "1." + std::to_string(i);
    release.build = std::to_string(i);
    release.notes = "Fixes and changes in release " + std::to_string(i);
    release.minimumSystemVersion = "11.0";
    release.architectures = {"arm64", "x86_64"};
    release.archiveFilename = archivePrefix + "-" + std::to_string(i) + ".zip";
    release.enclosureURL = "https://updates.example.com/" + release.archiveFilename;
    release.length = 12345678 + i;
    release.sha256 = std::string(64, 'a');
    release.edSignature = "c2lnbmF0dXJlLW9mLXRoZS1hcmNoaXZlLWluLWJhc2U2NA==";
    return release;
}

/// Runs `run` on the program's arguments; an error is printed after the program's name and exits 1.
template <typename Run> int runMain(const char* program, int argc, char** argv, Run run) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << program << ": " << e.what() << "\n";
        return 1;
    }
}

} // namespace qm::bench
