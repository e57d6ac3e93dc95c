#pragma once

// The stand-in xcodebuild's build actions: "archive" and "build" make a real app bundle from the project's files
// and settings, "-exportArchive" signs a copy for distribution. They share the project reader and the build-setting
// resolution with the rest of the stand-in.
//
// A compile error is marked the way Swift marks one on purpose: a source line of the target whose first
// non-blank characters are `#error("message")` fails the build with exit code 65, and the result bundle names
// that file and line with the message.

#include "ProjectIntegration/XcodeContainer.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace qm::standins {

struct BuildRequest {
    bool archive = false; ///< "archive"; otherwise "build"
    XcodeContainer container;
    std::string scheme;
    std::optional<std::string> configuration;
    std::optional<std::filesystem::path> derivedDataPath;
    std::optional<std::filesystem::path> archivePath;
    std::optional<std::filesystem::path> resultBundlePath;
    std::map<std::string, std::string> overrides;
    std::map<std::string, std::string> environment;
};

/// Builds the scheme's app; prints Xcode's closing line and returns the exit code. Throws XcodeContainerError
/// naming a project of the container that can't be read.
int runBuild(const BuildRequest& request);

/// Copies the archive's app into the export folder and signs it with the options' Developer ID certificate,
/// hardened runtime and a secure timestamp.
int exportArchive(const std::filesystem::path& archive, const std::filesystem::path& exportPath,
                  const std::filesystem::path& optionsPlist);

} // namespace qm::standins
