#pragma once

#include "Platform/Uuid/Uuid.hpp"
#include "ReleaseCore/Records/JobStage.hpp"

#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qm {

/// Job log lines written by stage operations and not yet stored with their job. Safe from any thread.
class LogBuffer final {
public:
    LogBuffer() = default;
    LogBuffer(const LogBuffer&) = delete;
    LogBuffer& operator=(const LogBuffer&) = delete;

    /// Adds a line to the job's list. `announce` runs while the line is held, so no take() can store the line
    /// before it has been announced; it must not call back into the buffer.
    void append(const Uuid& jobID, JobLogEntry entry, const std::function<void(const JobLogEntry&)>& announce = {});
    /// The job's lines in writing order (empty when none), removed from the buffer.
    std::vector<JobLogEntry> take(const Uuid& jobID);

private:
    std::mutex mutex_;
    std::unordered_map<Uuid, std::vector<JobLogEntry>> entries_;
};

} // namespace qm
