#pragma once

#include "Platform/Json/Json.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "ReleaseCore/Records/ArchiveFormat.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/JobStage.hpp"
#include "ReleaseCore/Records/NotesFormat.hpp"
#include "ReleaseCore/Records/Problem.hpp"
#include "ReleaseCore/Records/SignedArchive.hpp"
#include "ReleaseCore/Records/StagedUpload.hpp"
#include "ReleaseCore/Records/Track.hpp"
#include "ReleaseCore/Records/VerifiedApp.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// The stored record of one release in progress (job.json). Only the release engine changes it.
struct ReleaseJob {
    std::int64_t schemaVersion = Constants::schemaVersion;
    Uuid id;
    Uuid projectID;
    std::string version; ///< trimmed, as validated when the job started
    std::string build;
    std::string notes; ///< cleaned when the job started
    std::optional<NotesFormat> notesFormat;
    /// A copy of the whole track; none for a release of the main feed.
    std::optional<Track> track;
    ArchiveFormat format = ArchiveFormat::zip;
    JobStage stage = JobStage::preparing;
    std::optional<JobOverlay> overlay;
    /// Holds the job at buildFailed, notarizationRejected or failed; an overlay carries its own.
    std::optional<Problem> problem;
    std::optional<JobStage> resumeStage;
    Timestamp createdAt{};
    Timestamp updatedAt{};                        ///< when the job was last stored
    std::map<JobStage, Timestamp> stageStartedAt; ///< first start of each stage
    std::map<JobStage, Timestamp> stageFinishedAt;
    std::optional<std::string> archivePath;
    std::optional<std::string> exportedAppPath;
    std::optional<std::string> submissionPackagePath;
    std::optional<std::string> finalArchivePath;
    /// While present the engine does not submit again.
    std::optional<std::string> submissionID;
    std::optional<Timestamp> submittedAt;
    std::optional<std::string> notaryStatus; ///< "In Progress", "Accepted" or "Invalid"
    std::optional<Timestamp> lastPolledAt;
    std::optional<VerifiedApp> appInfo;
    /// Stored under the key "signed" (a C++ keyword, hence the longer name).
    std::optional<SignedArchive> signedArchive;
    std::optional<std::string> appcastPath;
    std::optional<StagedUpload> staged;
    std::optional<std::string> xcodeVersion;
    std::optional<std::string> gitBranch;
    std::optional<std::string> gitCommit;
    std::optional<bool> gitDirty;
    bool versionWrittenToProject = false;
    std::int64_t retryCount = 0;
    std::vector<JobLogEntry> log; ///< oldest first
    /// Started while Apple's services were simulated: nothing went to Apple.
    bool simulated = false;

    ReleaseJob() = default;
    /// A new job at preparing, stored at once by the engine. Checks nothing.
    ReleaseJob(Uuid id, Uuid projectID, std::string version, std::string build, std::string notes,
               std::optional<NotesFormat> notesFormat, std::optional<Track> track, ArchiveFormat format, bool simulated,
               Timestamp createdAt);

    /// False only at completed and discarded.
    bool isActive() const { return !isTerminal(stage); }
    /// At a resting stage that waits for the user, or under an overlay that is not retrying.
    bool isWaitingOnUser() const;
    /// The job's own problem, else the overlay's (retrying included).
    std::optional<Problem> currentProblem() const;

    bool operator==(const ReleaseJob&) const = default;
};

namespace json {
template <> struct Codec<ReleaseJob> {
    static Json encode(const ReleaseJob& job);
    static ReleaseJob decode(const Json& json);
};
} // namespace json

} // namespace qm
