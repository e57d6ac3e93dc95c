#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

/// The update framework's four service switches as a built app's Info.plist sets them.
struct SparkleSandboxServices {
    bool installerLauncher = false;
    bool downloader = false;
    bool installerConnection = false;
    bool installerStatus = false;

    friend bool operator==(const SparkleSandboxServices&, const SparkleSandboxServices&) = default;

    /// (Info.plist key, XPC service name) of every switch that is on, in the order of the fields.
    std::vector<std::pair<std::string, std::string>> enabledServices() const;
};

/// What a built app bundle says about itself. Facts that can't be read are empty, absent or false.
struct BundleInfo {
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> shortVersion;
    std::optional<std::string> build;
    std::optional<std::string> bundleName;
    std::optional<std::string> executableName;
    std::optional<std::string> minimumSystemVersion;
    /// The main executable's processor architectures, in file order, duplicates kept.
    std::vector<std::string> architectures;
    /// The embedded Sparkle.framework's own version.
    std::optional<std::string> sparkleVersion;
    std::optional<std::string> feedURL;
    std::optional<std::string> publicKey;
    bool requiresSignedFeed = false;
    bool hasSystemExtensions = false;
    SparkleSandboxServices sandboxServices;
    /// Names of the .xpc bundles inside Sparkle.framework, without the extension, sorted.
    std::vector<std::string> sparkleXPCServices;

    friend bool operator==(const BundleInfo&, const BundleInfo&) = default;

    /// bundleName, else executableName, else the fallback app name.
    std::string displayName() const;
};

} // namespace qm
