#pragma once

#include "BuildEngine/SigningIdentityProviding.hpp"
#include "BundleInspection/CodeSignatureInspecting.hpp"
#include "Notarization/NotaryService.hpp"
#include "Notarization/Stapling.hpp"
#include "Platform/Files/FreeSpace.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Tools/ToolPaths.hpp"
#include "ReleaseCore/Tools/ToolRunning.hpp"
#include "ReleasePipeline/ProjectReading.hpp"
#include "SparkleSigning/SparkleKeyStore.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qm {

class FileStore;

/// Everything the live release stages work with: the services they call and the folders they write to.
/// Built once by the app's environment and never changed afterwards, so it is shared between jobs without a
/// lock; every service it holds accepts calls from several jobs at once.
struct PipelineConfiguration {
    /// Decimal two gigabytes, not 2 GiB.
    static constexpr std::int64_t standardMinimumFreeBytes = 2'000'000'000;

    /// Replaces every step that needs Apple or a Developer ID certificate with a local substitute.
    bool simulateApple = false;
    std::shared_ptr<ToolRunning> runner;
    std::shared_ptr<FileStore> store;
    std::shared_ptr<SparkleKeyStore> keyStore;
    std::shared_ptr<NotaryService> notary;
    std::shared_ptr<Stapling> stapler;
    std::shared_ptr<CodeSignatureInspecting> codeSignature;
    std::shared_ptr<SigningIdentityProviding> identities;
    /// Parent of the per-project derived-data folders.
    std::filesystem::path derivedDataRoot;
    /// Parent of the dated folders that hold Xcode archives.
    std::filesystem::path archivesRoot;
    /// Parent of the per-app release folders, unless a project names its own.
    std::filesystem::path releasesRoot;
    /// The app-wide notary profile, asked afresh each time one is needed; none when the user has none.
    std::function<std::optional<std::string>()> defaultNotaryProfile;
    std::int64_t minimumFreeBytes = standardMinimumFreeBytes;

    // What the stages need of this machine beyond the named services.
    /// Reads the connected project (preflight, sandbox findings) and its git state; the project inspector
    /// through `runner` and `tools` when null.
    std::shared_ptr<ProjectReading> projects;
    /// Writes the version into the project; the project's version writer, with backups, when null.
    std::shared_ptr<VersionWriting> versions;
    /// Where Xcode's and the system's tools are found.
    ToolPaths tools = ToolPaths::standard();
    /// The volume free-space reading of the preflight; the statvfs one when null.
    std::shared_ptr<FreeSpaceProviding> freeSpace;
    /// The current time (certificate expiry, feed dates); the system clock when empty.
    std::function<Timestamp()> now;

    /// The releases folder when the user named none: the Xcode archives folder + "Quillmark/Releases".
    static std::filesystem::path defaultReleasesRoot(const std::filesystem::path& archivesRoot);

    /// derivedDataRoot + the project's id in upper-case text: one folder per project, reused by all its jobs.
    std::filesystem::path derivedDataFolder(const Project& project) const;
    /// The release folder under the project's own releases root when it names one, else under releasesRoot.
    std::filesystem::path releaseFolder(const Project& project, const std::string& version,
                                        const std::string& build) const;
    /// The project's profile (an empty text counts), else the default one; none when both are missing.
    std::optional<std::string> notaryProfile(const Project& project) const;
    Timestamp currentTime() const;
};

} // namespace qm
