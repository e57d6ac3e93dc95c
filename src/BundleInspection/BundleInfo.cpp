/*
 * Turns stored bundle facts into the forms the verifier needs: the list of enabled services and a
 * name to show.
 */
#include "BundleInspection/BundleInfo.hpp"

#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/SparkleSandbox.hpp"

namespace qm {

std::vector<std::pair<std::string, std::string>> SparkleSandboxServices::enabledServices() const {
    // Each row ties a switch to its key and service name, and the row order sets the result order.
    // A new switch needs a row here to be reported.
    const std::pair<bool, std::pair<std::string_view, std::string_view>> table[] = {
        {installerLauncher, {SparkleSandbox::installerLauncherKey, "Installer"}},
        {downloader, {SparkleSandbox::downloaderKey, "Downloader"}},
        {installerConnection, {SparkleSandbox::installerConnectionKey, "InstallerConnection"}},
        {installerStatus, {SparkleSandbox::installerStatusKey, "InstallerStatus"}},
    };
    std::vector<std::pair<std::string, std::string>> enabled;
    for (const auto& [on, names] : table)
        if (on)
            enabled.emplace_back(std::string(names.first), std::string(names.second));
    return enabled;
}

std::string BundleInfo::displayName() const {
    // Only an absent name falls through; an empty one that is present is returned as it is.
    if (bundleName)
        return *bundleName;
    if (executableName)
        return *executableName;
    return std::string(Constants::fallbackAppName);
}

} // namespace qm
