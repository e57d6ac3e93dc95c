#pragma once

#include "Platform/Uuid/Uuid.hpp"
#include "ReleaseCore/Records/JobStage.hpp"
#include "ReleaseCore/Records/Release.hpp"
#include "ReleaseCore/Records/ReleaseJob.hpp"

#include <utility>
#include <variant>

namespace qm {

/// One item of the release engine's event stream, read by the app model.
struct EngineEvent {
    /// The job as it was just stored.
    struct JobChanged {
        ReleaseJob job;
        bool operator==(const JobChanged&) const = default;
    };
    /// A new line of a job's log, sent the moment it is written, before it is stored with the job.
    struct Log {
        Uuid jobID;
        JobLogEntry entry;
        bool operator==(const Log&) const = default;
    };
    /// The release record just stored, and the job already marked completed.
    struct ReleaseRecorded {
        Release release;
        ReleaseJob job;
        bool operator==(const ReleaseRecorded&) const = default;
    };

    std::variant<JobChanged, Log, ReleaseRecorded> value;

    static EngineEvent jobChanged(ReleaseJob job) { return {JobChanged{std::move(job)}}; }
    static EngineEvent log(Uuid jobID, JobLogEntry entry) { return {Log{jobID, std::move(entry)}}; }
    static EngineEvent releaseRecorded(Release release, ReleaseJob job) {
        return {ReleaseRecorded{std::move(release), std::move(job)}};
    }

    const JobChanged* asJobChanged() const { return std::get_if<JobChanged>(&value); }
    const Log* asLog() const { return std::get_if<Log>(&value); }
    const ReleaseRecorded* asReleaseRecorded() const { return std::get_if<ReleaseRecorded>(&value); }

    bool operator==(const EngineEvent&) const = default;
};

} // namespace qm
