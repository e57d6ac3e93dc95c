// After Apple's approval: signing the update, writing the feed, staging the three files, cleaning up.
#include "ReleasePipeline/LiveStageServices.hpp"

#include "Appcast/AppcastImporter.hpp"
#include "Appcast/AppcastValidationError.hpp"
#include "Appcast/AppcastValidator.hpp"
#include "Appcast/AppcastWriter.hpp"
#include "Packaging/FileDigest.hpp"
#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Files/CopyBytes.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/Counted.hpp"
#include "Platform/Text/Sentence.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"
#include "ReleasePipeline/Problems.hpp"
#include "SparkleSigning/EdSignature.hpp"
#include "SparkleSigning/SparkleKeyError.hpp"

#include <set>

namespace qm {

namespace fs = std::filesystem;

namespace {

StageFailure fatal(Problem problem) {
    return StageFailure(StageFailure::Kind::fatal, std::move(problem));
}

Problem afterApproval(std::string title, std::string message, std::string details) {
    Problem problem;
    problem.kind = Problem::Kind::finalCheckFailed;
    problem.title = std::move(title);
    problem.message = std::move(message);
    problem.mainAction = Problem::Action::showDetails;
    problem.secondaryAction = Problem::Action::startOver;
    problem.details = std::move(details);
    return problem;
}

/// Another entry of the feed already serves a file of this name.
bool nameTakenByOther(const FeedHistory& history, const std::string& name, const std::string& build) {
    for (const auto& entry : history.entries()) {
        if (entry.build() == build)
            continue;
        std::optional<std::string> address;
        if (const auto* release = entry.asRelease())
            address = release->enclosureURL;
        else
            address = entry.asImported()->enclosureURL;
        if (!address)
            continue;
        if (const auto url = Url::parse(*address); url && url->lastPathComponent() == name)
            return true;
    }
    return false;
}

} // namespace

SignedArchive LiveStageServices::signUpdate(const StageContext& context) {
    requireSameFlavour(context);
    const ReleaseJob& job = context.job;
    const Project& project = context.project;
    if (!job.finalArchivePath || !project.sparkle)
        throw fatal(Problems::lostArtifact("final archive"));
    const fs::path archive = *job.finalArchivePath;
    const auto digest = Packaging::FileDigest::sha256(archive);

    std::string signature;
    try {
        signature = configuration_.keyStore->sign(archive, project.sparkle->account, context.stop);
    } catch (const SparkleKeyError& error) {
        if (error.kind() == SparkleKeyError::Kind::keychainDenied)
            throw StageFailure(StageFailure::Kind::needsUserAction, Problems::keychainDenied());
        throw fatal(afterApproval("Quillmark couldn't sign the update",
                                  "Nothing was released. Start over with the same version.", error.what()));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        context.stopIfRequested();
        throw fatal(afterApproval("Quillmark couldn't sign the update",
                                  "Nothing was released. Start over with the same version.", error.what()));
    }
    context.stopIfRequested();
    if (!EdSignature::verify(signature, project.sparkle->publicKey, archive))
        throw fatal(
            afterApproval(text::sentence("The update signature doesn't match {}'s update key", project.name),
                          "Nothing was released. Check that the right key is in your Keychain, then start "
                          "over.",
                          "Account " + project.sparkle->account + ", public key " + project.sparkle->publicKey));
    context.log(text::sentence("Signed the update with {}'s update key", project.name));
    return SignedArchive{digest.sha256, static_cast<std::int64_t>(digest.length), signature};
}

std::string LiveStageServices::writeAppcast(const StageContext& context) {
    requireSameFlavour(context);
    const ReleaseJob& job = context.job;
    const Project& project = context.project;
    const auto location = project.uploadLocation();
    if (!job.finalArchivePath || !job.signedArchive || !job.appInfo || !location)
        throw fatal(Problems::lostArtifact("signed archive"));
    const fs::path archive = *job.finalArchivePath;
    const SignedArchive& signedArchive = *job.signedArchive;

    std::optional<std::string> channel;
    if (job.track && job.track->destination.kind == TrackDestination::Case::channel)
        channel = job.track->destination.value;
    const AppcastEntry entry(job.build, job.version, job.appInfo->minimumSystemVersion, now(), job.notes,
                             job.notesFormat.value_or(NotesFormat::plainText), channel,
                             location->enclosureURL(archive.filename().string()).text(), signedArchive.length,
                             signedArchive.edSignature);

    const FeedHistory live = context.history.live();
    const Bytes feed = AppcastWriter::write(live, project.name, entry);
    std::set<std::string> builds{job.build};
    for (const auto& release : live.releasesInFeed())
        builds.insert(release.build);
    try {
        AppcastValidator::validate(feed, builds, location->downloadPrefix, job.build);
    } catch (const AppcastValidationError& error) {
        throw fatal(afterApproval("The update feed didn't pass Quillmark's checks",
                                  "Nothing was released. Start over, or check the feed history in the app's "
                                  "settings.",
                                  error.what()));
    }
    std::size_t count = 0;
    try {
        count = AppcastImporter::parse(feed).items.size();
    } catch (const std::exception&) {
        count = 0;
    }
    const std::string publicKey = project.sparkle ? project.sparkle->publicKey : std::string();
    if (!EdSignature::verify(signedArchive.edSignature, publicKey, archive))
        throw fatal(
            Problems::finalCheckFailed(project.name, "The new item's signature doesn't verify against the archive."));

    const std::string name = location->appcastFilename();
    const fs::path target = context.workspace / name;
    files::writeAtomically(target, std::string_view(reinterpret_cast<const char*>(feed.data()), feed.size()));
    context.log("Wrote " + name + " with " + text::counted(static_cast<std::int64_t>(count), "release", "releases"));
    return target.string();
}

StagedUpload LiveStageServices::stageFiles(const StageContext& context) {
    requireSameFlavour(context);
    const ReleaseJob& job = context.job;
    const Project& project = context.project;
    if (!job.finalArchivePath || !job.appcastPath || !job.appInfo || !job.signedArchive)
        throw fatal(Problems::lostArtifact("appcast"));
    const fs::path archive = *job.finalArchivePath;
    const fs::path feed = *job.appcastPath;

    // The versioned copy keeps the final archive's name: the one the feed's enclosure already points at.
    const std::string versionedName = archive.filename().string();
    if (nameTakenByOther(context.history, versionedName, job.build))
        throw fatal(Problems::finalCheckFailed(
            project.name, text::sentence("Another release in the feed already uses the name {}.", versionedName)));
    const std::string latestName = ReleaseNaming::latestFilename(job.appInfo->bundleName, job.format, job.track);
    const std::string feedName = feed.filename().string();

    const fs::path folder = configuration_.releaseFolder(project, job.version, job.build);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(folder, ec)))
        fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path versioned = folder / versionedName;
    const fs::path latest = folder / latestName;
    const fs::path staged = folder / feedName;
    for (const auto& [from, to] : {std::pair{archive, versioned}, {archive, latest}, {feed, staged}})
        if (const auto error = files::copyFile(from, to))
            throw FileError(text::sentence("Couldn't copy {} to {}: ", from.string(), to.string()) + error.message() +
                            ".");

    for (const auto& copy : {versioned, latest})
        if (Packaging::FileDigest::sha256(copy).sha256 != job.signedArchive->sha256)
            throw fatal(Problems::finalCheckFailed(project.name, "A staged copy doesn't match the signed archive."));
    std::int64_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (!entry.path().filename().string().starts_with("."))
            ++count;
    if (count != 3)
        throw fatal(Problems::finalCheckFailed(project.name, "The release folder should hold exactly three files; it "
                                                             "holds " +
                                                                 std::to_string(count) + "."));
    context.log(text::sentence("{} {} is ready to upload", project.name, job.version));
    return StagedUpload{folder.string(), versioned.string(), latest.string(), staged.string()};
}

void LiveStageServices::cleanUp(const ReleaseJob& job) noexcept {
    if (job.stage != JobStage::discarded || !job.archivePath)
        return;
    std::error_code ec;
    fs::remove_all(*job.archivePath, ec);
}

} // namespace qm
