// Talking to Apple's notary service, then stapling its ticket and asking Gatekeeper.
#include "ReleasePipeline/LiveStageServices.hpp"

#include "BundleInspection/BundleReader.hpp"
#include "Packaging/Packager.hpp"
#include "Platform/Concurrency/CancellationError.hpp"
#include "ReleasePipeline/Problems.hpp"

namespace qm {

// Uploads the package and returns Apple's identifier for it. The later notary stages can't run
// without a submission identifier in the job.
std::string LiveStageServices::submitToNotary(const StageContext& context) {
    requireSameFlavour(context);
    // Naming the packaging stage as the place to resume lets a lost package be made again.
    if (!context.job.submissionPackagePath)
        throw StageFailure(StageFailure::Kind::fatal, Problems::lostArtifact("package"), JobStage::packaging);
    const std::string profile = requireNotaryProfile(context);
    const std::filesystem::path package = *context.job.submissionPackagePath;
    std::string identifier;
    try {
        identifier = configuration_.notary->submit(package, profile, context.stop);
    } catch (...) {
        // A cancelled upload can surface as any error. The stop request is looked at first,
        // because notaryFailure would otherwise present the cancellation as a network outage.
        context.stopIfRequested();
        throw notaryFailure(std::current_exception());
    }
    context.stopIfRequested();
    context.log("Sent " + package.filename().string() + " (" + Problems::fileSizeText(package) + ") to Apple" +
                (configuration_.simulateApple ? " (simulated)" : ""));
    context.log("Apple says: In Progress");
    return identifier;
}

NotaryPoll LiveStageServices::pollNotary(const StageContext& context) {
    requireSameFlavour(context);
    // Unlike a lost package, a lost submission names no stage to resume at.
    if (!context.job.submissionID)
        throw StageFailure(StageFailure::Kind::fatal, Problems::lostArtifact("submission"));
    const std::string profile = requireNotaryProfile(context);
    try {
        const NotaryPoll poll = configuration_.notary->fetchStatus(*context.job.submissionID, profile, context.stop);
        context.stopIfRequested();
        return poll;
    } catch (const CancellationError&) {
        // Passed on untouched, since the handler below would turn a cancellation into a transient
        // failure.
        throw;
    } catch (...) {
        context.stopIfRequested();
        throw notaryFailure(std::current_exception());
    }
}

NotaryLogReport LiveStageServices::fetchNotaryLog(const StageContext& context) {
    requireSameFlavour(context);
    if (!context.job.submissionID)
        throw StageFailure(StageFailure::Kind::fatal, Problems::lostArtifact("submission"));
    const std::string profile = requireNotaryProfile(context);
    // Errors from this call leave as they were thrown; they don't go through notaryFailure.
    return configuration_.notary->fetchLog(*context.job.submissionID, profile, context.project.name, context.stop);
}

// Attaches the ticket, checks the result and returns the path of the finished file. A ZIP can't
// carry a ticket itself, so for that format the app is stapled and zipped afresh. A disk image is
// stapled in place, then mounted so the app inside can be checked.
std::string LiveStageServices::staple(const StageContext& context) {
    requireSameFlavour(context);
    const ReleaseJob& job = context.job;
    const Project& project = context.project;
    if (!job.appInfo)
        throw StageFailure(StageFailure::Kind::fatal, Problems::lostArtifact("verified app"));
    const std::string& appName = job.appInfo->bundleName;
    const Packager packager(*configuration_.runner, configuration_.tools);
    Stapling& stapler = *configuration_.stapler;
    // Empty outside simulation, where each path logs its own success text. In simulation this line
    // replaces it, so the log doesn't claim a ticket was attached.
    const std::string doneLine = configuration_.simulateApple
                                     ? "Stapling skipped: there's no ticket in simulated Apple"
                                     : std::string();
    try {
        // Any format other than dmg takes the ZIP path.
        if (job.format != ArchiveFormat::dmg) {
            if (!job.exportedAppPath)
                throw StageFailure(StageFailure::Kind::fatal, Problems::lostArtifact("exported app"));
            const std::filesystem::path app = *job.exportedAppPath;
            // The order matters: the ticket must be attached before it can be validated and before
            // Gatekeeper's check, and the ZIP comes last so that it contains the stapled app.
            stapler.staple(app, context.stop);
            stapler.validateStaple(app, context.stop);
            stapler.assess(app, false, context.stop);
            // packageApp puts the ZIP meant for Apple in "submission", so this one in "final"
            // doesn't overwrite it.
            const std::filesystem::path zip =
                context.workspace / "final" /
                context.history.archiveFilename(appName, job.version, job.build, ArchiveFormat::zip);
            packager.makeZip(app, zip, context.stop);
            context.stopIfRequested();
            context.log(doneLine.empty() ? "Stapled Apple's ticket and passed Gatekeeper's check" : doneLine);
            return zip.string();
        }

        if (!job.submissionPackagePath)
            throw StageFailure(StageFailure::Kind::fatal, Problems::lostArtifact("disk image"));
        // The submitted image is also the one to publish, so no new file is made and its path is
        // returned.
        const std::filesystem::path image = *job.submissionPackagePath;
        stapler.staple(image, context.stop);
        stapler.validateStaple(image, context.stop);
        stapler.assess(image, true, context.stop);
        // The exported app's own file name is looked for in the volume: "/w/export/Foo.app" gives
        // "Foo.app". Without an exported path the bundle name plus ".app" is used.
        const std::filesystem::path appFile = job.exportedAppPath
                                                  ? std::filesystem::path(*job.exportedAppPath).filename()
                                                  : std::filesystem::path(appName + ".app");
        // The callback returns nothing when the app passes, or a sentence saying what is wrong,
        // which becomes the finding.
        const auto finding = packager.withMountedImage(
            image, context.workspace / "mount",
            [&](const std::filesystem::path& volume) -> std::optional<std::string> {
                const std::filesystem::path app = volume / appFile;
                std::optional<std::string> build;
                try {
                    build = BundleReader::read(app).build;
                } catch (const std::exception&) {
                    // Unreadable counts as the wrong build: the user reads which build was expected.
                }
                // The build is compared before the signature. With job build "42", an app that
                // reads "41" or can't be read gives "The app inside the disk image isn't build
                // 42."
                if (!build || *build != job.build)
                    return "The app inside the disk image isn't build " + job.build + ".";
                return configuration_.codeSignature->verify(app, context.stop);
            },
            context.stop);
        context.stopIfRequested();
        if (finding)
            throw StageFailure(StageFailure::Kind::fatal, Problems::finalCheckFailed(project.name, *finding));
        context.log(doneLine.empty() ? "Stapled Apple's ticket to the disk image and passed Gatekeeper's check"
                                     : doneLine);
        return image.string();
    } catch (const StageFailure&) {
        // Lost artifacts and findings thrown inside the try keep their own problem instead of
        // being reworded by the general handler below.
        throw;
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        // A stop request goes before the report, so a tool that failed because of a cancellation
        // isn't shown as a failed final check.
        context.stopIfRequested();
        throw StageFailure(StageFailure::Kind::fatal, Problems::finalCheckFailed(project.name, error.what()));
    }
}

} // namespace qm
