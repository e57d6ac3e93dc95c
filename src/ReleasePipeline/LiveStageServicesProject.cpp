// The stages that work on the user's project: preflight, version, archive and export.
#include "ReleasePipeline/LiveStageServices.hpp"

#include "BuildEngine/BuildPlans.hpp"
#include "BuildEngine/ResultBundleIssues.hpp"
#include "BuildEngine/SigningChooser.hpp"
#include "BuildEngine/XcodeProbe.hpp"
#include "Notarization/NotaryError.hpp"
#include "Persistence/FileStore.hpp"
#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/ByteCountFormatter.hpp"
#include "Platform/Text/Sentence.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"
#include "ReleasePipeline/OutputTail.hpp"
#include "ReleasePipeline/Problems.hpp"
#include "SparkleSigning/SparkleKeyError.hpp"

namespace qm {

namespace fs = std::filesystem;

namespace {

using Kind = Problem::Kind;
using Action = Problem::Action;

// Leaves the severity at its default; a caller that wants another sets it on the result, as the
// preflight does for an outage.
Problem problem(Kind kind, std::string title, std::string message, std::optional<Action> main,
                std::optional<Action> secondary, std::string details = {}) {
    Problem p;
    p.kind = kind;
    p.title = std::move(title);
    p.message = std::move(message);
    p.mainAction = main;
    p.secondaryAction = secondary;
    p.details = std::move(details);
    return p;
}

// Never returns, so code after a call may rely on the tested condition, such as an optional being
// set. Without a stage in resumeAt, the failure names none to resume at.
[[noreturn]] void needsUser(Problem p, std::optional<JobStage> resumeAt = std::nullopt) {
    throw StageFailure(StageFailure::Kind::needsUserAction, std::move(p), resumeAt);
}

/// The first entry with the extension "app", in listing order; none when the folder can't be listed.
std::optional<fs::path> firstApp(const fs::path& folder) {
    // The error_code forms keep a missing folder from throwing; an error in the middle of the
    // listing also ends the loop with none.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".app")
            return it->path();
    return std::nullopt;
}

} // namespace

// Checks everything the later stages rely on before the version is written or a build starts. The
// order is project settings, certificate, notary credentials, update key, disk space, Xcode and
// git state. The first problem ends it, so the user sees one at a time. The report carries the
// Xcode version and the git facts.
PreflightReport LiveStageServices::preflight(const StageContext& context) {
    requireSameFlavour(context);
    const Project& project = context.project;
    const std::string& name = project.name;

    ProjectFacts facts;
    try {
        facts = configuration_.projects->inspect(project, configuration_.derivedDataFolder(project), context.stop);
    } catch (const ProjectReadError& error) {
        // A cancelled inspection may end as a read error, so the stop request is honoured before
        // the user is told that Xcode failed.
        context.stopIfRequested();
        if (error.licence)
            needsUser(Problems::xcodeLicense());
        needsUser(problem(Kind::environment, text::sentence("Xcode couldn't read {}", name),
                          "Open the project in Xcode to check it, then try again.", Action::tryAgain, std::nullopt,
                          error.what()));
    }
    context.stopIfRequested();

    // An inspection that names no scheme counts as matching, so for project scheme "Foo" only a
    // different name such as "Foo Beta" stops here. Past this check the bundle identifier is set,
    // and the comparison below dereferences it.
    if (!facts.appBundleIdentifier || facts.appScheme.value_or(project.scheme) != project.scheme)
        needsUser(problem(Kind::setupMismatch, text::sentence("{}'s scheme {} is gone", name, project.scheme),
                          "Choose the app's scheme again in the app's settings.", Action::setUp, std::nullopt));
    // Projects without pinned values skip this; there is nothing earlier to compare with.
    if (project.pinned && project.pinned->bundleIdentifier != *facts.appBundleIdentifier)
        needsUser(problem(Kind::setupMismatch, text::sentence("{}'s bundle identifier changed", name),
                          text::sentence("People who already have {} would stop getting updates. Change it back to {} "
                                         "in Xcode, then try again.",
                                         name, project.pinned->bundleIdentifier),
                          Action::showMeHow, Action::tryAgain,
                          "Was: " + project.pinned->bundleIdentifier + "\nNow: " + *facts.appBundleIdentifier));

    const auto location = project.uploadLocation();
    // Past this check the location and the Sparkle settings can be dereferenced, as the lines
    // below do.
    if (!location || !project.sparkle || !facts.sparklePresent)
        needsUser(Problems::needsSetup(name));

    const std::string expectedFeed = location->feedURL.text();
    // An address missing from the project is unequal too, so it also stops the release.
    if (facts.feedURL != expectedFeed) {
        // Two explanations for a wrong address. With A pinned and B expected, a project that now
        // holds C is told to go back to A. One that still holds A gets the general mismatch
        // against B, since it hasn't left the pinned address.
        if (project.pinned && facts.feedURL != project.pinned->feedURL)
            needsUser(problem(Kind::setupMismatch, text::sentence("{}'s update address changed", name),
                              text::sentence("People who already have {} would stop getting updates. Change it back "
                                             "to {} in Xcode, then try again.",
                                             name, project.pinned->feedURL),
                              Action::showMeHow, Action::tryAgain,
                              "Was: " + project.pinned->feedURL + "\nNow: " + facts.feedURL.value_or("nothing")));
        needsUser(Problems::settingMismatch(name, "update address", facts.feedURL, expectedFeed));
    }
    // Sparkle checks an update against the public key built into the installed app, so an app with
    // another key couldn't accept updates signed with this one.
    if (facts.publicKey != project.sparkle->publicKey)
        needsUser(Problems::settingMismatch(name, "update key", facts.publicKey, project.sparkle->publicKey));
    if (facts.sandboxShortfall)
        needsUser(Problems::sandboxSettingsMissing(name, *facts.sandboxShortfall));
    // Asked only while nothing is pinned, and only until the user dismisses it; a dismissal that
    // isn't recorded as true keeps the check on.
    if (!project.pinned && !facts.startsUpdater && project.updaterCheckDismissed != true)
        needsUser(Problems::updaterNotStarted(name));
    context.log(text::sentence("Checked {}: scheme {}, {} build", name, project.scheme, project.configuration));

    // Simulation needs no certificate, and in the other signing modes no local identity is looked
    // up.
    if (!configuration_.simulateApple && project.signing.mode == SigningMode::localIdentity) {
        const auto identities = configuration_.identities->listIdentities();
        // This is the chosen signing identity, not the project's pinned release values used above.
        const auto& pinned = project.signing.identity;
        auto match = identities.end();
        // Matching by SHA-1 finds that exact certificate, not a renewed one with the same name.
        // With no identity chosen, match stays at the end and the certificate is reported missing.
        if (pinned)
            match = std::find_if(identities.begin(), identities.end(),
                                 [&](const SigningIdentity& i) { return i.sha1 == pinned->sha1; });
        if (match == identities.end())
            needsUser(Problems::certificateMissing());
        // Built from the identity just listed, so the expiry check works on the certificate found
        // now and not on the project's stored record.
        SigningSetup setup{SigningMode::localIdentity, *match};
        // Only an expiry problem of the kind certificateMissing stops the release; one of another
        // kind is passed over here.
        if (auto expiry = SigningChooser::expiryProblem(setup, now());
            expiry && expiry->kind == Kind::certificateMissing)
            needsUser(*expiry);
    }

    const auto profile = configuration_.notaryProfile(project);
    if (!profile)
        needsUser(Problems::notaryNotSetUp());
    try {
        configuration_.notary->checkCredentials(*profile, context.stop);
    } catch (const NotaryError& error) {
        context.stopIfRequested();
        // An outage is transient and not the user's to solve, so it skips needsUser and uses the
        // same wording as notaryFailure. Other kinds of notary error here ask for the key again.
        if (error.kind() == NotaryError::Kind::transient) {
            Problem p = problem(Kind::network, "Quillmark can't reach Apple right now",
                                "It'll keep trying on its own. Nothing needs you yet.", std::nullopt,
                                Action::cancelRelease, error.what());
            p.severity = Problem::Severity::warning;
            throw StageFailure(StageFailure::Kind::transient, std::move(p));
        }
        needsUser(problem(Kind::notaryKey, "Apple didn't accept your notarization key",
                          "Add the App Store Connect key again in Settings, then try again.", Action::changeNotaryKey,
                          std::nullopt, error.what()));
    }
    context.stopIfRequested();

    std::optional<std::string> key;
    try {
        key = configuration_.keyStore->publicKey(project.sparkle->account);
    } catch (const SparkleKeyError& error) {
        if (error.kind() == SparkleKeyError::Kind::keychainDenied)
            needsUser(Problems::keychainDenied());
        // Errors other than a refused Keychain leave unchanged.
        throw;
    }
    // The key is optional, so an account with no key and one with a different key both end here.
    if (key != project.sparkle->publicKey)
        needsUser(problem(Kind::keyMissing, text::sentence("{}'s update key isn't in your Keychain", name),
                          "Restore the key from its backup, then try again.", Action::restoreKeyBackup,
                          Action::tryAgain, "Keychain account: " + project.sparkle->account));

    // Declared outside the choice below because the reference may bind to it and must not outlive
    // it.
    const VolumeFreeSpace volume;
    const FreeSpaceProviding& freeSpace =
        configuration_.freeSpace ? *configuration_.freeSpace : static_cast<const FreeSpaceProviding&>(volume);
    // An unknown amount of free space doesn't stop the release, and neither does exactly the
    // minimum: with a minimum of 100 bytes, 99 fails and 100 passes.
    if (const auto available = freeSpace.availableBytes(context.workspace);
        available && *available < configuration_.minimumFreeBytes)
        needsUser(problem(Kind::environment, "Your Mac is almost out of space",
                          "Free up at least " + ByteCountFormatter::fileStyle(configuration_.minimumFreeBytes) +
                              ", then try again.",
                          Action::showMeHow, Action::tryAgain));

    const auto xcode =
        XcodeProbe::probe(*configuration_.runner, configuration_.tools, project.developerDir, context.stop);
    // Comes before the result is read, so a probe cut short by a cancellation isn't reported as a
    // missing Xcode.
    context.stopIfRequested();
    if (!xcode)
        needsUser(Problems::xcodeMissing());
    if (!xcode->licenseAccepted)
        needsUser(Problems::xcodeLicense());
    if (auto note = xcode->testedVersionNote())
        context.log(*note);

    const GitFacts git = configuration_.projects->gitState(project.projectDirectory());
    // Uncommitted changes are only noted. A state that isn't known to be dirty logs nothing, but
    // still goes into the report as it is.
    if (git.dirty == true)
        context.log("The project has uncommitted changes; that's recorded with the release");
    return PreflightReport{xcode->version, git.branch, git.commit, git.dirty};
}

// Works in two steps: plan finds which files need a change, then apply edits them with a backup.
// Returns true when files were written and false when there was nothing to edit.
bool LiveStageServices::writeVersion(const StageContext& context) {
    requireSameFlavour(context);
    const Project& project = context.project;
    const ReleaseJob& job = context.job;
    const std::string title = text::sentence("Quillmark couldn't write the version into {}", project.name);
    VersionWriter::Plan plan;
    try {
        plan = configuration_.versions->plan(project, job.version, job.build);
    } catch (const VersionWriteError& error) {
        needsUser(problem(Kind::setupMismatch, title, "Check that the project still opens in Xcode, then try again.",
                          Action::tryAgain, std::nullopt, error.what()));
    }
    // Said before anything is written, so a failed write still leaves it in the log.
    for (const auto& setting : plan.undefined)
        context.log("The project doesn't define " + setting + "; the build uses " +
                    (setting == "MARKETING_VERSION" ? job.version : job.build) + " anyway");
    // Nothing to edit is not a failure, because archive passes the version and build to the build
    // command as well.
    if (plan.files.empty())
        return false;
    try {
        // Backups are kept in a folder per project, found by its ID.
        configuration_.versions->apply(plan, job.version, job.build, configuration_.store->backupsFolder(project.id));
    } catch (const VersionWriteError& error) {
        needsUser(problem(Kind::setupMismatch, title,
                          "Close any unsaved edits to the project in Xcode, then try again.", Action::tryAgain,
                          std::nullopt, error.what()));
    }
    context.log("Wrote version " + job.version + " (" + job.build + ") into the project");
    return true;
}

// Builds the archive and returns its path. Leftovers of an earlier try go first, then the build
// runs, and a failure is explained from the result bundle or, failing that, from the end of the
// tool's output.
std::string LiveStageServices::archive(const StageContext& context) {
    requireSameFlavour(context);
    const Project& project = context.project;
    const ReleaseJob& job = context.job;
    const fs::path archive = archiveURL(context);
    const fs::path resultBundle = context.workspace / "Archive.xcresult";
    std::error_code ignored;
    // A repeated stage uses the same paths, and xcodebuild refuses to write a result bundle where
    // one already exists. Removing something that isn't there is no error, so the codes are
    // ignored.
    fs::remove_all(archive, ignored);
    fs::remove_all(resultBundle, ignored);
    // Throws if the day's folder can't be made, unlike the removals above.
    fs::create_directories(archive.parent_path());

    const BuildPlans plans(configuration_.tools);
    const CommandPlan plan = plans.archive(project, archive, resultBundle, configuration_.derivedDataFolder(project),
                                           job.version, job.build, configuration_.simulateApple);
    context.log(text::sentence("Building {} {} ({})", project.name, job.version, job.build));
    const ToolOutput output = configuration_.runner->runCollectingOutput(plan, context.stop);
    // A cancelled run returns its output like any other, so the stop must be checked before the
    // exit code; otherwise the user's cancellation would be reported as a failed build.
    context.stopIfRequested();
    // A time-out counts as a failure too, even with exit code 0.
    if (!output.succeeded()) {
        // Filled by a second tool run that reads the result bundle. If that run fails, the list
        // stays empty and the failure rests on the output tail.
        std::vector<BuildIssue> issues;
        try {
            const ToolOutput results =
                configuration_.runner->runCollectingOutput(plans.buildResults(resultBundle), context.stop);
            if (results.succeeded())
                issues = ResultBundleIssues::parse(results.stdoutText());
        } catch (const std::exception&) {
            // No readable result bundle: the output tail still says what went wrong.
        }
        context.stopIfRequested();
        throw StageFailure(StageFailure::Kind::buildFailed,
                           ResultBundleIssues::problem(project.name, job.version, issues, outputTail(output)));
    }
    // A successful build can still leave an archive without an app, for example when the target's
    // Skip Install is on. Catching it here gives a clearer reason than an empty export would.
    if (!fs::is_directory(archive / "Products" / "Applications", ignored))
        throw StageFailure(StageFailure::Kind::buildFailed,
                           ResultBundleIssues::problem(project.name, job.version, {},
                                                       "The archive has no app in Products/Applications. Check the "
                                                       "scheme's Archive action and the target's Skip Install "
                                                       "setting."));
    context.log(text::sentence("Built {} {} ({})", project.name, job.version, job.build) +
                (job.xcodeVersion ? " with Xcode " + *job.xcodeVersion : std::string()));
    return archive.string();
}

// Produces the signed app in the workspace's "export" folder and returns its path. In simulation
// the app is copied out of the archive; otherwise Xcode exports and signs it.
std::string LiveStageServices::exportApp(const StageContext& context) {
    requireSameFlavour(context);
    const Project& project = context.project;
    const ReleaseJob& job = context.job;
    // A missing archive can only come from a new build, so the job resumes at archiving.
    if (!job.archivePath)
        throw StageFailure(StageFailure::Kind::fatal, Problems::lostArtifact("archive"), JobStage::archiving);
    const fs::path archive = *job.archivePath;
    const fs::path exportFolder = context.workspace / "export";
    std::error_code ignored;
    // Emptied first, so that firstApp can't pick up an app left by an earlier try.
    fs::remove_all(exportFolder, ignored);
    fs::create_directories(exportFolder);

    if (configuration_.simulateApple) {
        // The app is taken as it was built, so no Developer ID certificate is needed.
        const auto app = firstApp(archive / "Products" / "Applications");
        if (!app)
            needsUser(Problems::lostArtifact("exported app"), JobStage::archiving);
        // ditto copies the contents of a source folder into the destination, so the destination
        // must carry the app's own name: "Foo.app" goes to "export/Foo.app".
        const fs::path copy = exportFolder / app->filename();
        const CommandPlan plan{configuration_.tools.ditto(), {app->string(), copy.string()}, {}, std::nullopt, 900};
        const ToolOutput output = configuration_.runner->runCollectingOutput(plan, context.stop);
        // Before the exit code, for the same reason as in archive: a cancelled copy also returns
        // output.
        context.stopIfRequested();
        if (!output.succeeded())
            throw StageFailure(StageFailure::Kind::fatal, Problems::stepFailed("ditto", output.combinedText()));
        context.log("Signed with Developer ID: Simulated Developer (simulated Apple)");
        return copy.string();
    }

    const fs::path options = context.workspace / "ExportOptions.plist";
    // Must be written before the export starts, because xcodebuild reads its export settings from
    // this file.
    files::writeAtomically(options, BuildPlans::exportOptions(project));
    const BuildPlans plans(configuration_.tools);
    const ToolOutput output = configuration_.runner->runCollectingOutput(
        plans.exportArchive(project, archive, exportFolder, options), context.stop);
    context.stopIfRequested();
    // Any failed export is presented as a signing problem, with the output's tail as details. It
    // resumes at exporting, since the archive can be used again once the certificate is in order.
    if (!output.succeeded())
        needsUser(problem(Kind::certificateMissing,
                          text::sentence("Xcode couldn't sign {} for distribution", project.name),
                          "Check your Developer ID certificate in Xcode's Accounts settings, then try again.",
                          Action::openXcodeAccounts, Action::tryAgain, outputTail(output)),
                  JobStage::exporting);
    // The app's file name is taken from what the export left in the folder rather than worked out
    // beforehand.
    const auto app = firstApp(exportFolder);
    if (!app)
        needsUser(Problems::lostArtifact("exported app"), JobStage::archiving);
    // Without a chosen identity there is no name to give, so the line ends in "your team".
    context.log("Signed with Developer ID: " +
                (project.signing.identity ? project.signing.identity->personName() : std::string("your team")));
    return app->string();
}

// Extra help for verifyApp's sandbox problem. It gives none when there is no project reader, when
// the inspection fails, or when the project's own settings show no shortfall.
std::optional<SandboxAdvice> LiveStageServices::sandboxAdvice(const Project& project,
                                                              const StageContext& context) const {
    if (!configuration_.projects)
        return std::nullopt;
    try {
        // Runs a whole new inspection, because the preflight's facts aren't kept between stages.
        return configuration_.projects->inspect(project, configuration_.derivedDataFolder(project), context.stop)
            .sandboxShortfall;
    } catch (const std::exception&) {
        // Failing to get advice must not hide the finding that verifyApp is about to report.
        return std::nullopt;
    }
}

} // namespace qm
