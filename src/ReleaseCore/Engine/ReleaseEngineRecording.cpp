// Stage contexts with their log sinks, storing and announcing jobs, and the release record.
#include "Diagnostics/Redactor.hpp"
#include "ReleaseCore/Engine/EngineError.hpp"
#include "ReleaseCore/Engine/ReleaseEngine.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <filesystem>

namespace qm {

StageContext ReleaseEngine::makeStageContext(const ReleaseJob& job, std::stop_token stop) {
    std::optional<Project> project = store_.loadProject(job.projectID);
    if (!project)
        throw EngineError::unknownProject();
    Project applied = project->resolved(job.track);
    FeedHistory history = store_.loadHistory(job.projectID).feed(job.track);
    std::filesystem::path workspace = store_.makeWorkspace(job.id);

    // The sink captures only what it needs, never the engine: it may be called from any thread, also after the
    // stage run, and must not wait for the engine.
    StageContext::LogSink sink = [clock = &clock_, stage = job.stage, buffer = pendingLogs_, jobID = job.id,
                                  events = events_](const std::string& line) {
        JobLogEntry entry{time::toTimestamp(clock->now()), Redactor::redact(line), stage};
        // Announced while buffered, so the event never trails a jobChanged that already holds the line.
        buffer->append(jobID, std::move(entry),
                       [&](const JobLogEntry& held) { events->send(EngineEvent::log(jobID, held)); });
    };
    return StageContext{
        job, std::move(applied), std::move(history), std::move(workspace), std::move(sink), std::move(stop)};
}

void ReleaseEngine::persist(ReleaseJob job, const RunnerScope* runner) {
    auto writeLock = persistLockFor(job.id);
    // Held across the write, so one job's writes reach the store in the order they reached the table.
    std::lock_guard ordered(*writeLock);
    persistWriteLocked(std::move(job), runner);
}

void ReleaseEngine::persistWriteLocked(ReleaseJob job, const RunnerScope* runner) {
    // Read before taking the engine's lock, as every call out is; the write lock keeps a job's times in order.
    const Timestamp updatedAt = now();
    {
        std::lock_guard lock(mutex_);
        if (runner && !isCurrentLocked(*runner))
            throw Superseded{};
        std::vector<JobLogEntry> taken = pendingLogs_->take(job.id);
        auto tabled = jobs_.find(job.id);
        std::vector<JobLogEntry> log = tabled != jobs_.end() ? tabled->second.log : job.log;
        log.insert(log.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
        job.log = std::move(log);
        job.updatedAt = updatedAt;
        jobs_[job.id] = job;
    }
    store_.saveJob(job);
    events_->send(EngineEvent::jobChanged(std::move(job)));
}

namespace {

StageFailure incompleteRecord() {
    Problem p;
    p.kind = Problem::Kind::generic;
    p.severity = Problem::Severity::error;
    p.title = "The release record is incomplete";
    p.message = "Discard this release and start a new one.";
    return StageFailure(StageFailure::Kind::fatal, std::move(p));
}

} // namespace

void ReleaseEngine::recordRelease(const ReleaseJob& job, const StagedUpload& staged, const Project& project,
                                  const RunnerScope& runner) {
    std::optional<UploadLocation> location = project.uploadLocation();
    if (!job.appInfo || !job.signedArchive || !location)
        throw incompleteRecord();
    const VerifiedApp& app = *job.appInfo;
    const SignedArchive& signedArchive = *job.signedArchive;

    Release release;
    release.schemaVersion = 1;
    release.id = job.id;
    release.projectID = job.projectID;
    release.version = job.version;
    release.build = job.build;
    release.notes = job.notes;
    release.notesFormat = job.notesFormat;
    release.setTrack(job.track);
    release.completedAt = now();
    release.minimumSystemVersion = app.minimumSystemVersion;
    release.architectures = app.architectures;
    release.format = job.format;
    release.archiveFilename = std::filesystem::path(staged.versionedArchive).filename().string();
    release.latestFilename = std::filesystem::path(staged.latestArchive).filename().string();
    release.enclosureURL = location->enclosureURL(release.archiveFilename).text();
    release.length = signedArchive.length;
    release.sha256 = signedArchive.sha256;
    release.edSignature = signedArchive.edSignature;
    release.notarySubmissionID = job.submissionID;
    release.sparkleVersion = app.sparkleVersion;
    release.xcodeVersion = job.xcodeVersion;
    release.gitBranch = job.gitBranch;
    release.gitCommit = job.gitCommit;
    release.gitDirty = job.gitDirty;
    release.feedStatus = FeedStatus::inFeed;
    release.uploadStatus = UploadStatus::staged;
    release.stagedFolder = staged.folder;
    release.verifiedAt.reset();
    release.simulated = job.simulated;

    {
        // A discarded or superseded job gets no release record.
        std::lock_guard lock(mutex_);
        if (!isCurrentLocked(runner))
            throw Superseded{};
    }
    store_.saveRelease(release);
    try {
        store_.keepArchive(staged.versionedArchive, job.projectID, job.build);
    } catch (...) {
        // The release stands without the kept copy.
    }
    if (!job.track || !job.track->separateLocation())
        pinIdentity(job, project);

    ReleaseJob completed = job;
    completed.stage = JobStage::completed;
    events_->send(EngineEvent::releaseRecorded(std::move(release), std::move(completed)));
}

void ReleaseEngine::pinIdentity(const ReleaseJob& job, const Project& project) {
    // The release is saved by now: failing the job here would leave it behind a job that can never finish.
    try {
        std::optional<Project> stored = store_.loadProject(project.id);
        if (!stored || stored->pinned)
            return;
        std::optional<UploadLocation> location = project.uploadLocation();
        if (!location || !job.appInfo)
            return;
        PinnedIdentity pinned;
        pinned.bundleIdentifier = job.appInfo->bundleIdentifier;
        if (project.sparkle) {
            pinned.publicKey = project.sparkle->publicKey;
        } else {
            pinned.publicKey = job.appInfo->publicKey.value_or("");
        }
        pinned.feedURL = location->feedURL.text();
        stored->pinned = std::move(pinned);
        store_.saveProject(*stored);
    } catch (const std::exception& e) {
        diagnostics_.error("couldn't pin the app's identity for job " + job.id.text(), {{"error", e.what()}});
    }
}

} // namespace qm
