#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// The build facts of one macOS app target as one scheme builds it in one configuration, read from
/// `xcodebuild -showBuildSettings`.
struct AppTargetInfo {
    std::string scheme;
    std::string targetName;
    std::string productName;
    std::string bundleIdentifier; ///< empty when the setting is missing
    std::optional<std::string> marketingVersion;
    std::optional<std::string> buildVersion;
    std::optional<std::string> deploymentTarget;
    std::optional<std::string> teamID; ///< absent when missing or empty
    std::optional<std::string> codeSignStyle;
    bool hardenedRuntime = false;
    bool sandboxed = false;
    std::optional<std::string> infoPlistPath;
    bool generatesInfoPlist = false;
    std::string projectFilePath; ///< the .xcodeproj that holds the target
    std::string sourceRoot;
    /// Empty as read from xcodebuild; the readiness evaluation fills the chosen app's names from the project file.
    std::vector<std::string> configurations;
    std::map<std::string, std::string> settings;

    std::filesystem::path sourceRootURL() const { return sourceRoot; }

    bool operator==(const AppTargetInfo&) const = default;
};

} // namespace qm
