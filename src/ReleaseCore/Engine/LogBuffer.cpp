/*
 * Gathers each job's log lines under one mutex until they are taken for storing. append adds and
 * announces in one locked step, and take removes the whole list, so no line is handed out twice.
 */
#include "ReleaseCore/Engine/LogBuffer.hpp"

#include <utility>

namespace qm {

void LogBuffer::append(const Uuid& jobID, JobLogEntry entry, const std::function<void(const JobLogEntry&)>& announce) {
    std::lock_guard lock(mutex_);
    auto& list = entries_[jobID];
    list.push_back(std::move(entry));
    if (announce)
        announce(list.back());
}

std::vector<JobLogEntry> LogBuffer::take(const Uuid& jobID) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(jobID);
    if (it == entries_.end())
        return {};
    std::vector<JobLogEntry> taken = std::move(it->second);
    entries_.erase(it);
    return taken;
}

} // namespace qm
