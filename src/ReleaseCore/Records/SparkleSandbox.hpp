#pragma once

#include "Platform/Json/Json.hpp"
#include "Platform/Plist/PlistValue.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// The settings a sandboxed app needs so the update framework can install updates.
namespace SparkleSandbox {

inline constexpr std::string_view installerLauncherKey = "SUEnableInstallerLauncherService";
inline constexpr std::string_view downloaderKey = "SUEnableDownloaderService";
inline constexpr std::string_view installerConnectionKey = "SUEnableInstallerConnectionService";
inline constexpr std::string_view installerStatusKey = "SUEnableInstallerStatusService";
inline constexpr std::string_view sandboxEntitlement = "com.apple.security.app-sandbox";
inline constexpr std::string_view networkClientEntitlement = "com.apple.security.network.client";
inline constexpr std::string_view machLookupEntitlement =
    "com.apple.security.temporary-exception.mach-lookup.global-name";
/// Written into a project's entitlements as is; Xcode expands the build-setting reference.
inline constexpr std::string_view installerLookupName = "$(PRODUCT_BUNDLE_IDENTIFIER)-spki";
inline constexpr std::string_view statusLookupName = "$(PRODUCT_BUNDLE_IDENTIFIER)-spks";
/// The update framework's sandboxing guide, linked from setup steps and problem texts.
inline constexpr std::string_view guideURL = "https://sparkle-project.org/documentation/sandboxing/";

/// A property-list switch: numbers by their Boolean reading, strings as "YES"/"true"/"1" read; else false.
bool isOn(const PlistValue* value);
/// The strings of an all-string array, a single string as a list of one; anything else gives none.
std::vector<std::string> lookupNames(const PlistValue* value);

} // namespace SparkleSandbox

/// One thing a sandboxed app can lack for updates.
enum class SparkleSandboxRequirement { installerLauncher, installerConnection, installerStatus, downloader };

inline constexpr std::array<SparkleSandboxRequirement, 4> allSparkleSandboxRequirements{
    SparkleSandboxRequirement::installerLauncher, SparkleSandboxRequirement::installerConnection,
    SparkleSandboxRequirement::installerStatus, SparkleSandboxRequirement::downloader};

/// The sentence that explains the missing requirement.
std::string summary(SparkleSandboxRequirement requirement);

/// The mach-lookup names the entitlements need for what is missing: the status name, then the installer's.
std::vector<std::string> missingLookupNames(const std::vector<SparkleSandboxRequirement>& missing);

/// The sandbox facts of one project or built app.
struct SparkleSandboxState {
    bool installerLauncher = false;
    bool downloader = false;
    bool installerConnection = false;
    bool installerStatus = false;
    std::vector<std::string> lookupNames; ///< mach-lookup names, resolved as far as the caller could
    bool outgoingNetwork = false;

    /// What is missing, in the order of allSparkleSandboxRequirements; lookup names must be
    /// bundleIdentifier + "-spki" / "-spks" exactly.
    std::vector<SparkleSandboxRequirement> missing(std::string_view bundleIdentifier) const;

    bool operator==(const SparkleSandboxState&) const = default;
};

namespace json {
template <> struct EnumTraits<SparkleSandboxRequirement> {
    static constexpr std::array<std::pair<SparkleSandboxRequirement, std::string_view>, 4> cases{{
        {SparkleSandboxRequirement::installerLauncher, "installerLauncher"},
        {SparkleSandboxRequirement::installerConnection, "installerConnection"},
        {SparkleSandboxRequirement::installerStatus, "installerStatus"},
        {SparkleSandboxRequirement::downloader, "downloader"},
    }};
};
} // namespace json

} // namespace qm
