#pragma once

#include "Platform/Concurrency/CancellationError.hpp"
#include "ReleaseCore/Records/FeedHistory.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/ReleaseJob.hpp"

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

namespace qm {

/// What one stage operation is given. The engine makes a fresh one for every stage run.
struct StageContext {
    /// Takes one line of text; callable from any thread, also after the stage run has ended.
    using LogSink = std::function<void(const std::string&)>;

    ReleaseJob job;                  ///< a copy of the job as it stood when the stage started
    Project project;                 ///< the stored project with the job's track applied
    FeedHistory history;             ///< the releases and imported items of the feed the job's track publishes to
    std::filesystem::path workspace; ///< the job's own scratch folder
    LogSink logSink;                 ///< stamps, redacts, records and streams a line of the job's log
    /// Requested when the engine supersedes or stops this job's runner; the operation should end promptly
    /// (throwing CancellationError), also when it was requested before the operation started.
    std::stop_token stop;

    void log(const std::string& line) const {
        if (logSink)
            logSink(line);
    }

    /// Ends the operation with CancellationError once a stop was requested.
    void stopIfRequested() const {
        if (stop.stop_requested())
            throw CancellationError();
    }
};

} // namespace qm
