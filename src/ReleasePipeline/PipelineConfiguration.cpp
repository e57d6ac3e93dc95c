/*
 * Works out paths, the notary profile and the time from the configured values, letting a project's
 * own release folder or profile win over the app-wide one. Nothing is cached here.
 */
#include "ReleasePipeline/PipelineConfiguration.hpp"

#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"

#include <chrono>

namespace qm {

std::filesystem::path PipelineConfiguration::defaultReleasesRoot(const std::filesystem::path& archivesRoot) {
    return archivesRoot / std::string(Constants::defaultReleasesFolder);
}

std::filesystem::path PipelineConfiguration::derivedDataFolder(const Project& project) const {
    return derivedDataRoot / project.id.text();
}

std::filesystem::path PipelineConfiguration::releaseFolder(const Project& project, const std::string& version,
                                                           const std::string& build) const {
    // An override replaces only the root; name, version and build still go through ReleaseNaming.
    const std::filesystem::path root =
        project.releaseFolderOverride ? std::filesystem::path(*project.releaseFolderOverride) : releasesRoot;
    return ReleaseNaming::releaseFolder(root, project.name, version, build);
}

std::optional<std::string> PipelineConfiguration::notaryProfile(const Project& project) const {
    if (project.notaryProfile)
        return project.notaryProfile;
    // The callback itself may be empty, and calling an empty std::function throws, so it is tested
    // before the call.
    if (defaultNotaryProfile)
        return defaultNotaryProfile();
    return std::nullopt;
}

Timestamp PipelineConfiguration::currentTime() const {
    return now ? now() : time::toTimestamp(std::chrono::system_clock::now());
}

} // namespace qm
