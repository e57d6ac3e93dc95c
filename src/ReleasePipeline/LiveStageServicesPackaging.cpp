// Verifying the exported app and packaging it for Apple.
#include "ReleasePipeline/LiveStageServices.hpp"

#include "BundleInspection/AppVerifier.hpp"
#include "Packaging/Packager.hpp"
#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Text/Sentence.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"
#include "ReleasePipeline/Problems.hpp"

namespace qm {

namespace {

using Kind = Problem::Kind;
using Action = Problem::Action;

// Picks the title and buttons from the issue's kind. The message opens with the first finding's
// sentence, while the details hold the text of every finding.
Problem findingProblem(VerificationIssue::Kind kind, const std::string& name, const std::string& first,
                       const std::string& all) {
    Problem problem;
    problem.details = all;
    switch (kind) {
    case VerificationIssue::Kind::mismatch:
        problem.kind = Kind::setupMismatch;
        problem.title = text::sentence("The built {} doesn't match the release", name);
        problem.message = first + " Nothing was sent to Apple.";
        problem.mainAction = Action::setUp;
        problem.secondaryAction = Action::tryAgain;
        break;
    case VerificationIssue::Kind::sparkle:
        problem.kind = Kind::needsSetup;
        problem.title = text::sentence("Sparkle isn't set up in the built {}", name);
        problem.message = first + " Set Up fixes this; nothing was sent to Apple.";
        problem.mainAction = Action::setUp;
        problem.secondaryAction = Action::showMeHow;
        break;
    case VerificationIssue::Kind::signature:
        problem.kind = Kind::certificateMissing;
        problem.title = text::sentence("{}'s signature isn't ready for Apple", name);
        problem.message = first + " Nothing was sent to Apple.";
        problem.mainAction = Action::openXcodeAccounts;
        problem.secondaryAction = Action::tryAgain;
        break;
    case VerificationIssue::Kind::unsupported:
    // verifyApp sends sandbox issues to Problems::builtAppSandbox instead, so from there this
    // branch is reached only for unsupported apps. It sets no secondary action.
    case VerificationIssue::Kind::sandbox:
        problem.kind = Kind::setupMismatch;
        problem.title = text::sentence("Quillmark can't release this build of {}", name);
        problem.message = first;
        problem.mainAction = Action::showDetails;
        break;
    }
    return problem;
}

// The separator goes in only once there is text before it: "arm64" and "x86_64" with " and " give
// "arm64 and x86_64", one part stays as it is, and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

} // namespace

// Compares the exported app with what the job and project promise, and returns the facts read from
// it. Its own failures resume at archiving, because a corrected project setting reaches the app
// only through a new build. packageApp and staple refuse to run without a verified app.
VerifiedApp LiveStageServices::verifyApp(const StageContext& context) {
    requireSameFlavour(context);
    const Project& project = context.project;
    const ReleaseJob& job = context.job;
    const auto location = project.uploadLocation();
    // Must stay ahead of the expectations below, which dereference the path, the location and the
    // Sparkle settings.
    if (!job.exportedAppPath || !location || !project.sparkle)
        throw StageFailure(StageFailure::Kind::needsUserAction, Problems::needsSetup(project.name),
                           JobStage::archiving);

    AppExpectations expected;
    expected.bundleIdentifier = project.bundleIdentifier;
    expected.version = job.version;
    expected.build = job.build;
    expected.feedURL = location->feedURL.text();
    expected.publicKey = project.sparkle->publicKey;
    // The chosen identity's team wins over the project's. With identity team "AAA" and project
    // team "BBB", "AAA" is expected; without an identity it is "BBB", or nothing when the project
    // has no team.
    expected.teamID = project.signing.identity ? std::optional(project.signing.identity->teamID) : project.teamID;
    expected.simulateDeveloperID = configuration_.simulateApple;

    const AppVerifier verifier(*configuration_.codeSignature);
    const auto result = verifier.verify(*job.exportedAppPath, expected, context.stop);
    context.stopIfRequested();
    // No issues means the app passed. A missing Sparkle version doesn't fail here; it is logged as
    // "?".
    if (result.issues.empty()) {
        context.log("Checked the app: " + joined(result.app.architectures, " and ") + ", macOS " +
                    result.app.minimumSystemVersion + " or later, Sparkle " + result.app.sparkleVersion.value_or("?"));
        return result.app;
    }

    std::vector<std::string> messages;
    for (const auto& issue : result.issues)
        messages.push_back(issue.message);
    // The first issue alone decides the title and buttons. A mismatch followed by a signature
    // issue is shown as a mismatch, with both messages in the details.
    const auto& first = result.issues.front();
    const std::string all = joined(messages, "\n");
    // The advice comes from inspecting the project again, and may be none if that fails; the
    // problem is still reported.
    Problem problem = first.kind == VerificationIssue::Kind::sandbox
                          ? Problems::builtAppSandbox(project.name, first.message, all, sandboxAdvice(project, context))
                          : findingProblem(first.kind, project.name, first.message, all);
    throw StageFailure(StageFailure::Kind::needsUserAction, std::move(problem), JobStage::archiving);
}

// Makes the file that goes to Apple. A ZIP is only a carrier and goes to "submission", since
// staple builds the published one later. A disk image goes straight to "final", since staple works
// on that same file.
std::string LiveStageServices::packageApp(const StageContext& context) {
    requireSameFlavour(context);
    const Project& project = context.project;
    const ReleaseJob& job = context.job;
    if (!job.exportedAppPath || !job.appInfo)
        throw StageFailure(StageFailure::Kind::fatal, Problems::lostArtifact("verified app"), JobStage::archiving);

    const std::filesystem::path app = *job.exportedAppPath;
    const std::string& bundleName = job.appInfo->bundleName;
    const Packager packager(*configuration_.runner, configuration_.tools);
    std::filesystem::path package;
    try {
        // The carrier ZIP is named from the bundle name alone, without version or build, unlike
        // the files placed in "final".
        if (job.format != ArchiveFormat::dmg) {
            package = context.workspace / "submission" / (ReleaseNaming::archiveName(bundleName) + ".zip");
            packager.makeZip(app, package, context.stop);
        } else {
            // An image must be signed on this Mac. In simulation "-" asks codesign for an ad-hoc
            // signature, which needs no certificate. Otherwise the certificate's SHA-1 is used,
            // which tells apart certificates that share a name.
            std::string identity;
            if (configuration_.simulateApple)
                identity = "-";
            else if (project.signing.mode == SigningMode::localIdentity && project.signing.identity)
                identity = project.signing.identity->sha1;
            else {
                // Reached when the project isn't set to sign with a local identity, or has none
                // chosen. A ZIP doesn't need one here, hence the advice to switch.
                Problem problem;
                problem.kind = Problem::Kind::certificateMissing;
                problem.title = "A DMG needs a signing certificate in your Keychain";
                problem.message = text::sentence(
                    "Switch {} to ZIP in its settings, or add your Developer ID certificate to this Mac.",
                    project.name);
                problem.mainAction = Problem::Action::showMeHow;
                throw StageFailure(StageFailure::Kind::needsUserAction, std::move(problem));
            }
            const std::string file =
                context.history.archiveFilename(bundleName, job.version, job.build, ArchiveFormat::dmg);
            package = context.workspace / "final" / file;
            // The "final" folder may not exist yet; creating one that does is not an error.
            std::filesystem::create_directories(package.parent_path());
            packager.makeDiskImage(app, bundleName + " " + job.version, package, context.workspace / "dmg-staging",
                                   identity, !configuration_.simulateApple, context.stop);
        }
        // Checked before the success line, so a cancelled run doesn't log a finished package.
        context.stopIfRequested();
    } catch (const StageFailure&) {
        // Keeps the missing certificate's needsUserAction failure from becoming the general fatal
        // "Packaging" problem below.
        throw;
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        throw StageFailure(StageFailure::Kind::fatal, Problems::stepFailed("Packaging", error.what()));
    }
    context.log("Packaged " + package.filename().string() + " (" + Problems::fileSizeText(package) + ")");
    return package.string();
}

} // namespace qm
