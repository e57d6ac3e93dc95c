#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qm {

/// Finds the Xcode archives one release left in the archives folder (Xcode keeps them in one folder per day).
namespace XcodeArchiveSearch {

/// The end of the archive's name: " <version> (<build>).xcarchive", starting with the space, so version 11.4 or
/// build 157 never match version 1.4 and build 57.
std::string nameSuffix(const std::string& version, const std::string& build);

/// Every item two levels below `archivesRoot` whose name ends with nameSuffix() and whose Info.plist names
/// `bundleIdentifier` under ApplicationProperties/CFBundleIdentifier, in listing order. Folders that can't be
/// listed and archives that can't be read are passed over.
std::vector<std::filesystem::path> archives(const std::filesystem::path& archivesRoot, const std::string& version,
                                            const std::string& build, const std::string& bundleIdentifier);

} // namespace XcodeArchiveSearch
} // namespace qm
