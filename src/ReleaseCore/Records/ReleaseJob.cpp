/*
 * Sets up the record of a running release, derives from it whether the user must act and which
 * problem to show, and converts it to and from JSON. Stage, problem and overlay work together
 * here: the stage alone settles the question at resting and finished stages, while at the others
 * the overlay decides. The codec restores these fields independently and does not check that they
 * agree.
 */
#include "ReleaseCore/Records/ReleaseJob.hpp"

#include <utility>

namespace qm {

// The creation time also serves as the first updatedAt. Whatever is not listed here keeps its
// default from the class, so the job begins at preparing with no overlay, no problem, empty stage
// times and an empty log.
ReleaseJob::ReleaseJob(Uuid id, Uuid projectID, std::string version, std::string build, std::string notes,
                       std::optional<NotesFormat> notesFormat, std::optional<Track> track, ArchiveFormat format,
                       bool simulated, Timestamp createdAt)
    : id(id), projectID(projectID), version(std::move(version)), build(std::move(build)), notes(std::move(notes)),
      notesFormat(notesFormat), track(std::move(track)), format(format), createdAt(createdAt), updatedAt(createdAt),
      simulated(simulated) {}

bool ReleaseJob::isWaitingOnUser() const {
    // The stage is looked at before the overlay, so an overlay still present on a completed or
    // discarded job does not make it wait, and a failed job waits even without one.
    switch (stage) {
    case JobStage::buildFailed:
    case JobStage::stoppedWaiting:
    case JobStage::notarizationRejected:
    case JobStage::failed:
        return true;
    case JobStage::completed:
    case JobStage::discarded:
        return false;
    // At preparing, for example, no overlay or a retrying one gives false, and one that is not
    // retrying gives true. A new JobStage lands here without a compiler warning; if it should rest
    // for the user, it needs its own case above.
    default:
        return overlay.has_value() && !overlay->isRetrying();
    }
}

std::optional<Problem> ReleaseJob::currentProblem() const {
    // Neither the stage nor isRetrying is consulted, so a job whose overlay is retrying can report
    // a problem here while isWaitingOnUser returns false.
    if (problem)
        return problem;
    if (overlay)
        return overlay->problem();
    return std::nullopt;
}

namespace json {

// The keys must stay in step with decode. They mostly repeat the field names, but signedArchive is
// stored as "signed".
Json Codec<ReleaseJob>::encode(const ReleaseJob& job) {
    return Writer()
        .set("schemaVersion", job.schemaVersion)
        .set("id", job.id)
        .set("projectID", job.projectID)
        .set("version", job.version)
        .set("build", job.build)
        .set("notes", job.notes)
        .set("notesFormat", job.notesFormat)
        .set("track", job.track)
        .set("format", job.format)
        .set("stage", job.stage)
        .set("overlay", job.overlay)
        .set("problem", job.problem)
        .set("resumeStage", job.resumeStage)
        .set("createdAt", job.createdAt)
        .set("updatedAt", job.updatedAt)
        .set("stageStartedAt", job.stageStartedAt)
        .set("stageFinishedAt", job.stageFinishedAt)
        .set("archivePath", job.archivePath)
        .set("exportedAppPath", job.exportedAppPath)
        .set("submissionPackagePath", job.submissionPackagePath)
        .set("finalArchivePath", job.finalArchivePath)
        .set("submissionID", job.submissionID)
        .set("submittedAt", job.submittedAt)
        .set("notaryStatus", job.notaryStatus)
        .set("lastPolledAt", job.lastPolledAt)
        .set("appInfo", job.appInfo)
        .set("signed", job.signedArchive)
        .set("appcastPath", job.appcastPath)
        .set("staged", job.staged)
        .set("xcodeVersion", job.xcodeVersion)
        .set("gitBranch", job.gitBranch)
        .set("gitCommit", job.gitCommit)
        .set("gitDirty", job.gitDirty)
        .set("versionWrittenToProject", job.versionWrittenToProject)
        .set("retryCount", job.retryCount)
        .set("log", job.log)
        .set("simulated", job.simulated)
        .take();
}

ReleaseJob Codec<ReleaseJob>::decode(const Json& json) {
    using Times = std::map<JobStage, Timestamp>;
    const Reader r(json);
    // ReleaseJob declares constructors and so is no aggregate, which rules out designated
    // initializers; the fields are assigned one by one to a default job. A field forgotten here
    // compiles and silently keeps its default.
    ReleaseJob job;
    job.schemaVersion = r.required<std::int64_t>("schemaVersion");
    job.id = r.required<Uuid>("id");
    job.projectID = r.required<Uuid>("projectID");
    job.version = r.required<std::string>("version");
    job.build = r.required<std::string>("build");
    job.notes = r.required<std::string>("notes");
    job.notesFormat = r.optional<NotesFormat>("notesFormat");
    job.track = r.optional<Track>("track");
    job.format = r.required<ArchiveFormat>("format");
    job.stage = r.required<JobStage>("stage");
    job.overlay = r.optional<JobOverlay>("overlay");
    job.problem = r.optional<Problem>("problem");
    job.resumeStage = r.optional<JobStage>("resumeStage");
    job.createdAt = r.required<Timestamp>("createdAt");
    job.updatedAt = r.required<Timestamp>("updatedAt");
    // Both maps are read as required although a new job has no entries in them: empty maps are
    // still written, so the keys are expected from the first store on.
    job.stageStartedAt = r.required<Times>("stageStartedAt");
    job.stageFinishedAt = r.required<Times>("stageFinishedAt");
    job.archivePath = r.optional<std::string>("archivePath");
    job.exportedAppPath = r.optional<std::string>("exportedAppPath");
    job.submissionPackagePath = r.optional<std::string>("submissionPackagePath");
    job.finalArchivePath = r.optional<std::string>("finalArchivePath");
    job.submissionID = r.optional<std::string>("submissionID");
    job.submittedAt = r.optional<Timestamp>("submittedAt");
    job.notaryStatus = r.optional<std::string>("notaryStatus");
    job.lastPolledAt = r.optional<Timestamp>("lastPolledAt");
    job.appInfo = r.optional<VerifiedApp>("appInfo");
    job.signedArchive = r.optional<SignedArchive>("signed");
    job.appcastPath = r.optional<std::string>("appcastPath");
    job.staged = r.optional<StagedUpload>("staged");
    job.xcodeVersion = r.optional<std::string>("xcodeVersion");
    job.gitBranch = r.optional<std::string>("gitBranch");
    job.gitCommit = r.optional<std::string>("gitCommit");
    job.gitDirty = r.optional<bool>("gitDirty");
    job.versionWrittenToProject = r.required<bool>("versionWrittenToProject");
    job.retryCount = r.required<std::int64_t>("retryCount");
    job.log = r.required<std::vector<JobLogEntry>>("log");
    job.simulated = r.required<bool>("simulated");
    return job;
}

} // namespace json
} // namespace qm
