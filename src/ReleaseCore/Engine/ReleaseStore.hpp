#pragma once

#include "Platform/Core/Error.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "ReleaseCore/Records/FeedHistory.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/Release.hpp"
#include "ReleaseCore/Records/ReleaseJob.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// The persistence operations the release engine needs. Blocking and safe from any thread; a failure is thrown
/// (as the store's own error type) unless an operation says it cannot fail.
class ReleaseStore {
public:
    virtual ~ReleaseStore() = default;

    virtual void saveJob(const ReleaseJob& job) = 0;
    /// Every stored job, oldest first.
    virtual std::vector<ReleaseJob> loadJobs() = 0;
    /// None when no such project is stored.
    virtual std::optional<Project> loadProject(const Uuid& projectID) = 0;
    virtual void saveProject(const Project& project) = 0;
    /// The project's releases (newest build first) and its imported feed.
    virtual FeedHistory loadHistory(const Uuid& projectID) = 0;
    virtual void saveRelease(const Release& release) = 0;
    /// Keeps Apple's notary log of a release.
    virtual void saveNotaryLog(const Bytes& log, const Uuid& projectID, const std::string& build) = 0;
    /// Keeps a copy of a release's update archive.
    virtual void keepArchive(const std::filesystem::path& archive, const Uuid& projectID, const std::string& build) = 0;
    /// The job's scratch folder, made when missing.
    virtual std::filesystem::path makeWorkspace(const Uuid& jobID) = 0;
    /// Cannot fail: a folder that can't be removed stays.
    virtual void removeWorkspace(const Uuid& jobID) noexcept = 0;

protected:
    ReleaseStore() = default;
    ReleaseStore(const ReleaseStore&) = default;
    ReleaseStore& operator=(const ReleaseStore&) = default;
};

} // namespace qm
