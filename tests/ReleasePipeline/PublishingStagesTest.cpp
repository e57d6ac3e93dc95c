// From the exported app to the three staged files: verify, package, notarize, staple, sign, feed and stage,
// through the stand-in codesign, ditto and hdiutil and a real update key.
#include "Appcast/AppcastImporter.hpp"
#include "Notarization/NotaryError.hpp"
#include "Packaging/FileDigest.hpp"
#include "Packaging/Packager.hpp"
#include "Platform/Text/Sentence.hpp"
#include "ReleasePipeline/Problems.hpp"
#include "SparkleSigning/EdSignature.hpp"
#include "SparkleSigning/SparkleKeyError.hpp"
#include "StageFixture.hpp"
#include "fakes/FileSizeLimit.hpp"

#include <cerrno>
#include <cstring>

namespace qm::testing {
namespace {

using Kind = StageFailure::Kind;

// Drives the real stages by hand. A stage reads what earlier ones left in the job, so the helpers
// store each result before they call the next stage, and a test can stop in between to damage one
// of them.
class PublishingStagesTest : public StageFixture {
protected:
    /// Runs verify → package → submit → staple → sign → feed → stage on an exported app, as the engine would,
    /// storing each result in the job.
    StagedUpload publish(ReleaseJob& job, const Project& project, LiveStageServices& services,
                         const FeedHistory& history = {}) {
        // The context is built anew for every stage, so that it carries the results stored so far.
        job.appInfo = services.verifyApp(context(job, project, history));
        job.submissionPackagePath = services.packageApp(context(job, project, history));
        job.submissionID = services.submitToNotary(context(job, project, history));
        // The job goes from submission straight to stapling without polling for Apple's answer;
        // the fake stapler needs no real ticket.
        job.finalArchivePath = services.staple(context(job, project, history));
        job.signedArchive = services.signUpdate(context(job, project, history));
        job.appcastPath = services.writeAppcast(context(job, project, history));
        return services.stageFiles(context(job, project, history));
    }

    /// Takes a job from the exported app to everything staging needs: a zip's final archive, signed, and its feed.
    void readyToStage(ReleaseJob& job, const Project& project, LiveStageServices& services) {
        // true asks for an app with a Developer ID signature, which verification demands unless
        // Apple is simulated.
        job.exportedAppPath = exportedApp(true).string();
        job.appInfo = services.verifyApp(context(job, project));
        // A zip needs no submission package at this point: stapling works on the exported app and
        // packs the final archive from it.
        job.finalArchivePath = services.staple(context(job, project));
        job.signedArchive = services.signUpdate(context(job, project));
        job.appcastPath = services.writeAppcast(context(job, project));
    }
};

// A zip release has two archives. The one in submission goes to Apple; the one in final is packed
// after the ticket is stapled to the app, and it is the one that gets signed and uploaded.
TEST_F(PublishingStagesTest, AZipReleaseEndsWithThreeMatchingFiles) {
    LiveStageServices services(configuration(false));
    const Project project = this->project();
    ReleaseJob job = this->job();
    job.exportedAppPath = exportedApp(true).string();

    const StagedUpload staged = publish(job, project, services);

    EXPECT_EQ(fs::path(*job.submissionPackagePath), workspace / "submission" / "Example.zip");
    EXPECT_EQ(fs::path(*job.finalArchivePath), workspace / "final" / "Example-1.2.0.zip");
    // The empty last part gives the path a trailing slash, which fs::path counts when it compares.
    EXPECT_EQ(fs::path(staged.folder), folder.path() / "Releases" / "Example" / "Example 1.2.0 (42)" / "");
    EXPECT_EQ(fs::path(staged.versionedArchive).filename(), "Example-1.2.0.zip");
    EXPECT_EQ(fs::path(staged.latestArchive).filename(), "Example-latest.zip");
    EXPECT_EQ(fs::path(staged.appcast).filename(), "appcast.xml");
    // Both copies must have the digest of the signed archive, since the one signature has to hold
    // for either name.
    for (const auto& file : {staged.versionedArchive, staged.latestArchive})
        EXPECT_EQ(Packaging::FileDigest::sha256(file).sha256, job.signedArchive->sha256);
    EXPECT_TRUE(EdSignature::verify(job.signedArchive->edSignature, publicKey, staged.versionedArchive));
    // Apart from the digests, the real unzip tests that the archive can be read.
    const ToolOutput unzip = runner->runCollectingOutput(
        CommandPlan{"/usr/bin/unzip", {"-tq", staged.versionedArchive}, {}, std::nullopt, 60.0});
    EXPECT_TRUE(unzip.succeeded()) << unzip.combinedText();
    // Reads the staged feed back through the importer. Its one item has to point at the versioned
    // archive, not at the "latest" copy, whose content changes with the next release.
    const auto feed = AppcastImporter::parse(files::read(staged.appcast));
    ASSERT_EQ(feed.items.size(), 1u);
    EXPECT_EQ(feed.items[0].enclosureURL, "https://updates.example.com/Example-1.2.0.zip");
    EXPECT_EQ(notary->calls().front(), "submit Example.zip Quillmark-ABCDE12345");
    // The order matters: the ticket is attached, then validated, and only then is the app put to
    // Gatekeeper.
    EXPECT_EQ(stapler->calls,
              (std::vector<std::string>{"staple Example.app", "validate Example.app", "assess app Example.app"}));
    // Compares the whole list, so an extra, missing or reordered line fails. The sizes are worked
    // out from the package, because they depend on the zip that was written.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Checked the app: x86_64 and arm64, macOS 11.0 or later, Sparkle 2.6.4",
                         "Packaged Example.zip (" + Problems::fileSizeText(*job.submissionPackagePath) + ")",
                         "Sent Example.zip (" + Problems::fileSizeText(*job.submissionPackagePath) + ") to Apple",
                         "Apple says: In Progress",
                         "Stapled Apple's ticket and passed Gatekeeper's check",
                         "Signed the update with Example's update key",
                         "Wrote appcast.xml with 1 release",
                         "Example 1.2.0 is ready to upload",
                     }));
}

// A disk image can carry the ticket itself, so the file sent to Apple is also the final archive.
// The same run is made with real and with simulated services.
TEST_F(PublishingStagesTest, ADiskImageIsTheFinalArchiveInBothFlavours) {
    for (const bool simulate : {false, true}) {
        SCOPED_TRACE(simulate ? "simulated" : "live");
        // Both rounds use one list and one workspace. Lines are read by index below, and leftovers
        // of the live round must not pass for results of the simulated one.
        lines.clear();
        fs::remove_all(workspace);
        LiveStageServices services(configuration(simulate));
        Project project = this->project();
        ReleaseJob job = this->job(ArchiveFormat::dmg, simulate);
        // The live round needs the Developer ID signature; the simulated one gets an ad hoc app,
        // which it must accept.
        job.exportedAppPath = exportedApp(!simulate).string();

        const StagedUpload staged = publish(job, project, services);

        EXPECT_EQ(fs::path(*job.submissionPackagePath), workspace / "final" / "Example-1.2.0.dmg");
        // Stapling hands back the package it was given instead of making a second archive.
        EXPECT_EQ(job.finalArchivePath, job.submissionPackagePath);
        EXPECT_EQ(fs::path(staged.latestArchive).filename(), "Example-latest.dmg");
        EXPECT_EQ(Packaging::FileDigest::sha256(staged.versionedArchive).sha256, job.signedArchive->sha256);
        EXPECT_EQ(lines[2].ends_with(" (simulated)"), simulate);
        EXPECT_EQ(lines[4], simulate ? "Stapling skipped: there's no ticket in simulated Apple"
                                     : "Stapled Apple's ticket to the disk image and passed Gatekeeper's check");
    }
}

// Whatever verification finds is a matter of the build, so these failures name archiving as the
// stage to resume at.
TEST_F(PublishingStagesTest, VerificationFindingsSendTheJobBackToArchiving) {
    LiveStageServices services(configuration(false));
    Project project = this->project();
    ReleaseJob job = this->job();

    // No exported app: setup is incomplete as far as this stage can tell.
    auto failure = failureOf([&] { services.verifyApp(context(job, project)); });
    EXPECT_EQ(failure.problem.title, "Example needs setup");
    EXPECT_EQ(failure.resumeAt, JobStage::archiving);

    // Two findings of different kinds: the first decides, the details list both.
    fakes::FixtureApp other;
    // Two separate faults: a foreign bundle identifier and no Sparkle inside the app.
    other.bundleIdentifier = "com.example.other";
    other.sparkleVersion = std::nullopt;
    job.exportedAppPath = exportedApp(true, other).string();
    failure = failureOf([&] { services.verifyApp(context(job, project)); });
    EXPECT_EQ(failure.kind, Kind::needsUserAction);
    EXPECT_EQ(failure.resumeAt, JobStage::archiving);
    EXPECT_EQ(failure.problem.title, "The built Example doesn't match the release");
    EXPECT_TRUE(failure.problem.message.ends_with(" Nothing was sent to Apple."));
    // One newline means two lines, one for each finding.
    EXPECT_EQ(std::count(failure.problem.details.begin(), failure.problem.details.end(), '\n'), 1)
        << failure.problem.details;

    // An ad hoc signature is no Developer ID one unless Apple is simulated.
    job.exportedAppPath = exportedApp(false).string();
    failure = failureOf([&] { services.verifyApp(context(job, project)); });
    EXPECT_EQ(failure.problem.title, "Example's signature isn't ready for Apple");
    EXPECT_EQ(failure.problem.mainAction, Problem::Action::openXcodeAccounts);
    // The job and the services change flavour together; the notary stages refuse a job that was
    // started in the other one.
    job.simulated = true;
    LiveStageServices simulated(configuration(true));
    EXPECT_EQ(simulated.verifyApp(context(job, project)).bundleIdentifier, "com.example.app");
}

// Stapling a disk image attaches it at a fixed mount point in the workspace. After an interruption
// that point is still taken, and the stage has to free it before it can attach the image again.
TEST_F(PublishingStagesTest, StaplingAgainStartsFromAnImageAnEarlierRunLeftAttached) {
    LiveStageServices services(configuration(false));
    const Project project = this->project();
    ReleaseJob job = this->job(ArchiveFormat::dmg);
    job.exportedAppPath = exportedApp(true).string();
    job.appInfo = services.verifyApp(context(job, project));
    job.submissionPackagePath = services.packageApp(context(job, project));
    // The app stopped while the image was attached for the final check: the mount point is still busy.
    const fs::path mount = workspace / "mount";
    const Packager packager(*runner, ToolPaths(standinBin));
    const ToolOutput attached = runner->runCollectingOutput(packager.attachPlan(*job.submissionPackagePath, mount));
    ASSERT_TRUE(attached.succeeded()) << attached.combinedText();
    const ToolOutput busy = runner->runCollectingOutput(packager.attachPlan(*job.submissionPackagePath, mount));
    ASSERT_NE(busy.stderrText().find("Resource busy"), std::string::npos) << busy.combinedText();

    // Resumed, the stage detaches its own leftover and checks the image as if it ran for the first time.
    EXPECT_EQ(services.staple(context(job, project)), *job.submissionPackagePath);
    EXPECT_EQ(lines.back(), "Stapled Apple's ticket to the disk image and passed Gatekeeper's check");
    // The folder itself may stay; empty means the stage also detached the image it attached.
    EXPECT_TRUE(fs::is_empty(mount)) << "the image stays attached";
}

TEST_F(PublishingStagesTest, ADiskImageWithoutACertificateAsksForOne) {
    LiveStageServices services(configuration(false));
    Project project = this->project();
    // With Xcode-managed signing the project names no identity, so there is nothing to sign a disk
    // image with. Verification still passes, and only packaging stops.
    project.signing = SigningSetup{SigningMode::xcodeManaged, std::nullopt};
    ReleaseJob job = this->job(ArchiveFormat::dmg);
    job.exportedAppPath = exportedApp(true).string();
    job.appInfo = services.verifyApp(context(job, project));
    const auto failure = failureOf([&] { services.packageApp(context(job, project)); });
    EXPECT_EQ(failure.kind, Kind::needsUserAction);
    EXPECT_EQ(failure.resumeAt, std::nullopt);
    EXPECT_EQ(failure.problem.title, "A DMG needs a signing certificate in your Keychain");
    // The missing certificate is noticed before anything is written.
    EXPECT_FALSE(fs::exists(workspace / "final"));

    // A packaging tool that fails is a step that didn't finish, with the tool's words.
    project.signing = this->project().signing;
    project.signing.identity->sha1 = std::string(40, 'B');             // no such certificate for the stand-in codesign
    // There are now two obstacles, the unknown certificate and a folder where the image should go.
    // The checks below look only for the general shape of a tool failure, so they hold whichever
    // comes up first.
    fs::create_directories(workspace / "final" / "Example-1.2.0.dmg"); // in the way of the image
    const auto packaging = failureOf([&] { services.packageApp(context(job, project)); });
    // Unlike the missing certificate, this is fatal: the tool ran and failed, and no setting is
    // known that would help.
    EXPECT_EQ(packaging.kind, Kind::fatal);
    EXPECT_EQ(packaging.problem.title, "Packaging didn't finish");
    EXPECT_NE(packaging.problem.details.find(" failed: "), std::string::npos) << packaging.problem.details;
}

// submitToNotary and pollNotary must turn the same error into the same failure, so each row runs
// through both.
TEST_F(PublishingStagesTest, NotaryErrorsBecomeTheirFailures) {
    // An empty main or secondary is an expectation too: the problem must not offer that action.
    struct Case {
        std::exception_ptr error;
        Kind kind;
        std::string title;
        std::optional<Problem::Action> main;
        std::optional<Problem::Action> secondary;
        Problem::Severity severity;
        std::string details;
    };
    using A = Problem::Action;
    // Refused credentials need the user, a lost connection is transient, and other notary errors
    // are fatal. A plain Error, here from a tool that couldn't be started, is treated like a lost
    // connection and offers only to cancel.
    const std::vector<Case> cases{
        {std::make_exception_ptr(NotaryError(NotaryError::Kind::credentials, "Error: HTTP status code: 401.")),
         Kind::needsUserAction, "Apple didn't accept your notarization key", A::changeNotaryKey, std::nullopt,
         Problem::Severity::error, "Error: HTTP status code: 401."},
        {std::make_exception_ptr(NotaryError(NotaryError::Kind::transient, "The network connection was lost.")),
         Kind::transient, "Quillmark can't reach Apple right now", std::nullopt, A::cancelRelease,
         Problem::Severity::warning, "The network connection was lost."},
        {std::make_exception_ptr(NotaryError(NotaryError::Kind::other, "Error: invalid package")), Kind::fatal,
         "Apple's notary service returned an error", A::tryAgain, std::nullopt, Problem::Severity::error,
         "Error: invalid package"},
        {std::make_exception_ptr(Error("notarytool couldn't be started")), Kind::transient,
         "Quillmark can't reach Apple right now", std::nullopt, A::cancelRelease, Problem::Severity::warning,
         "notarytool couldn't be started"},
    };
    LiveStageServices services(configuration(false));
    const Project project = this->project();
    ReleaseJob job = this->job();
    // No file is written at this path. It is set so that the stage gets past its check for a lost
    // package and reaches the notary, which throws.
    job.submissionPackagePath = (workspace / "submission" / "Example.zip").string();
    // The same for polling and the log, which need a submission ID.
    job.submissionID = "ID-1";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + " / " + c.details);
        notary->failure = c.error;
        // Both calls run before the loop body starts; the comparisons then look at two finished
        // failures.
        for (const auto& failure : {failureOf([&] { services.submitToNotary(context(job, project)); }),
                                    failureOf([&] { services.pollNotary(context(job, project)); })}) {
            EXPECT_EQ(failure.kind, c.kind);
            EXPECT_EQ(failure.problem.title, c.title);
            EXPECT_EQ(failure.problem.mainAction, c.main);
            EXPECT_EQ(failure.problem.secondaryAction, c.secondary);
            EXPECT_EQ(failure.problem.severity, c.severity);
            EXPECT_EQ(failure.problem.details, c.details);
            EXPECT_EQ(failure.resumeAt, std::nullopt);
        }
        // Fetching the log passes its error on as it is.
        EXPECT_ANY_THROW(services.fetchNotaryLog(context(job, project)));
    }
}

// Takes the preconditions one after another: first no inputs, then inputs without a profile, then
// both.
TEST_F(PublishingStagesTest, NotaryStagesNeedTheirInputsAndAProfile) {
    auto configuration = this->configuration(false);
    configuration.defaultNotaryProfile = [] { return std::optional<std::string>(); };
    LiveStageServices services(configuration);
    Project project = this->project();
    ReleaseJob job = this->job();

    // There is no profile either, but the lost package is reported first.
    auto failure = failureOf([&] { services.submitToNotary(context(job, project)); });
    EXPECT_EQ(failure.kind, Kind::fatal);
    EXPECT_EQ(failure.problem.title, "This release lost its package");
    // A lost package can be made again, so the job goes back to packaging. A lost submission ID
    // names no stage to resume at.
    EXPECT_EQ(failure.resumeAt, JobStage::packaging);
    for (const auto& lostSubmission : {failureOf([&] { services.pollNotary(context(job, project)); }),
                                       failureOf([&] { services.fetchNotaryLog(context(job, project)); })}) {
        EXPECT_EQ(lostSubmission.problem.title, "This release lost its submission");
        EXPECT_EQ(lostSubmission.resumeAt, std::nullopt);
    }
    // With the inputs filled in, the missing profile is the next thing to stop the stage. The path
    // needn't exist, because polling works from the ID.
    job.submissionPackagePath = "/nowhere/Example.zip";
    job.submissionID = "ID-1";
    failure = failureOf([&] { services.pollNotary(context(job, project)); });
    EXPECT_EQ(failure.kind, Kind::needsUserAction);
    EXPECT_EQ(failure.problem, Problems::notaryNotSetUp());
    // None of the failures so far got as far as calling the notary.
    EXPECT_TRUE(notary->calls().empty());

    // The default still gives nothing, so the profile in the call below can only come from the
    // project.
    project.notaryProfile = "Quillmark-OWN1234567";
    notary->status = NotaryPoll::accepted;
    EXPECT_EQ(services.pollNotary(context(job, project)), NotaryPoll::accepted);
    EXPECT_EQ(notary->calls().back(), "status ID-1 Quillmark-OWN1234567");
}

// A submission ID from one flavour means nothing to the other, so a job that was started simulated
// can't go on with real services, nor the other way round.
TEST_F(PublishingStagesTest, AJobKeepsTheFlavourItStartedIn) {
    LiveStageServices live(configuration(false));
    LiveStageServices simulated(configuration(true));
    const Project project = this->project();
    ReleaseJob job = this->job(ArchiveFormat::zip, true);
    // Both inputs are set, so that a lost package or submission can't be the reason for the
    // failure.
    job.submissionPackagePath = "/nowhere/Example.zip";
    job.submissionID = "ID-1";
    auto failure = failureOf([&] { live.pollNotary(context(job, project)); });
    EXPECT_EQ(failure.kind, Kind::needsUserAction);
    EXPECT_EQ(failure.problem.title, "This release was started with simulated Apple services");
    job.simulated = false;
    failure = failureOf([&] { simulated.submitToNotary(context(job, project)); });
    EXPECT_EQ(failure.problem.title, "This release was started with Apple's real services");
    // The mismatch is caught before any request goes out.
    EXPECT_TRUE(notary->calls().empty());
}

// Walks through the checks between notarization and the feed. Each block damages one thing, and
// later blocks need the earlier damage undone.
TEST_F(PublishingStagesTest, FinalChecksFailWithNothingReleased) {
    LiveStageServices services(configuration(false));
    const Project project = this->project();
    ReleaseJob job = this->job();
    job.exportedAppPath = exportedApp(true).string();
    job.appInfo = services.verifyApp(context(job, project));

    // A stapler failure carries the tool's text.
    stapler->failingStep = "validate";
    auto failure = failureOf([&] { services.staple(context(job, project)); });
    EXPECT_EQ(failure.kind, Kind::fatal);
    EXPECT_EQ(failure.problem.title, "A final check of Example failed");
    EXPECT_EQ(failure.problem.details, "Stapling failed: Example.app does not have a ticket stapled to it.");
    // The later staple calls in this test have to succeed again.
    stapler->failingStep.reset();

    // A lost artifact is never wrapped in the final-check problem.
    ReleaseJob lost = job;
    lost.exportedAppPath.reset();
    EXPECT_EQ(failureOf([&] { services.staple(context(lost, project)); }).problem.title,
              "This release lost its exported app");

    // A disk image whose app carries another build.
    ReleaseJob image = this->job(ArchiveFormat::dmg);
    // Borrows the app that was already verified, so the image job needs no verification of its
    // own.
    image.exportedAppPath = job.exportedAppPath;
    image.appInfo = job.appInfo;
    image.submissionPackagePath = services.packageApp(context(image, project));
    // The image was packaged with build 42 inside, and the job is changed only afterwards. "42.0"
    // must not pass for "42": builds are compared as text, not as numbers.
    image.build = "42.0";
    failure = failureOf([&] { services.staple(context(image, project)); });
    EXPECT_EQ(failure.problem.details, "The app inside the disk image isn't build 42.0.");
    // The image has to be detached on the failing path too, or the next attempt would find its
    // mount point busy.
    EXPECT_TRUE(fs::is_empty(workspace / "mount")) << "the image stays attached";

    // A signature made with another key than the app's.
    job.finalArchivePath = services.staple(context(job, project));
    const auto otherKey = keys->createKey("Other");
    auto failing = std::make_shared<fakes::FailingKeyStore>(keys);
    // A genuine signature over the very same archive, only from another key. It can be caught only
    // by verifying it against the app's own public key.
    failing->replacementSignature = keys->sign(*job.finalArchivePath, "Other");
    auto configuration = this->configuration(false);
    configuration.keyStore = failing;
    // Separate services for the failing key store, so that the first ones keep the working one.
    LiveStageServices wrongKey(configuration);
    failure = failureOf([&] { wrongKey.signUpdate(context(job, project)); });
    EXPECT_EQ(failure.problem.title, "The update signature doesn't match Example's update key");
    EXPECT_EQ(failure.problem.details, "Account Example, public key " + publicKey);

    // The keychain refusing waits for the user; any other signing failure ends the job.
    failing->replacementSignature.reset();
    // The store is shared with wrongKey, so setting a failure here affects the services that were
    // already built.
    failing->signFailure = std::make_exception_ptr(SparkleKeyError(SparkleKeyError::Kind::keychainDenied, "no"));
    failure = failureOf([&] { wrongKey.signUpdate(context(job, project)); });
    EXPECT_EQ(failure.kind, Kind::needsUserAction);
    EXPECT_EQ(failure.problem, Problems::keychainDenied());
    failing->signFailure = std::make_exception_ptr(SparkleKeyError(SparkleKeyError::Kind::tool, "sign_update: no"));
    failure = failureOf([&] { wrongKey.signUpdate(context(job, project)); });
    EXPECT_EQ(failure.kind, Kind::fatal);
    EXPECT_EQ(failure.problem.title, "Quillmark couldn't sign the update");
    EXPECT_EQ(failure.problem.details, "sign_update: no");

    // Without a key binding the final archive is as good as lost.
    Project unbound = project;
    // The final archive is still there. Without the binding no key is named to sign it with, and
    // the stage reports that as a lost archive.
    unbound.sparkle.reset();
    EXPECT_EQ(failureOf([&] { services.signUpdate(context(job, unbound)); }).problem.title,
              "This release lost its final archive");
}

// The feed is made of the new release, the live ones from the history and the imported items.
TEST_F(PublishingStagesTest, TheFeedKeepsOnlyLiveReleasesAndCountsImportedItems) {
    LiveStageServices services(configuration(false));
    Project project = this->project();
    ReleaseJob job = this->job();
    job.exportedAppPath = exportedApp(true).string();
    job.appInfo = services.verifyApp(context(job, project));
    job.finalArchivePath = services.staple(context(job, project));
    job.signedArchive = services.signUpdate(context(job, project));

    FeedHistory history;
    Release live;
    live.id = Uuid::random();
    live.version = "1.1.0";
    live.build = "41";
    // Fills in what a feed item needs, so that this release isn't left out for want of data.
    live.enclosureURL = "https://updates.example.com/Example-1.1.0.zip";
    live.archiveFilename = "Example-1.1.0.zip";
    live.length = 10;
    live.edSignature = "c2lnbmF0dXJl";
    live.uploadStatus = UploadStatus::verifiedLive;
    // A copy of the live release with its own id, version and build. What should keep it out of
    // the feed is its upload status.
    Release staged = live;
    staged.id = Uuid::random();
    staged.version = "1.1.5";
    staged.build = "41.5";
    staged.uploadStatus = UploadStatus::staged;
    // The staged release comes first in the history, so its absence below isn't a matter of
    // position.
    history.releases = {staged, live};
    ImportedFeed imported;
    for (const char* build : {"30", "31", "32"}) {
        ImportedItem item;
        item.build = build;
        // Imported items carry their raw XML, reduced here to the one element that the test reads
        // back.
        item.rawXML = std::string("<item><sparkle:version>") + build + "</sparkle:version></item>";
        imported.items.push_back(item);
    }
    history.imported = imported;

    const fs::path feed = services.writeAppcast(context(job, project, history));
    const auto parsed = AppcastImporter::parse(files::read(feed));
    std::vector<std::string> builds;
    for (const auto& item : parsed.items)
        builds.push_back(item.build);
    // The new build 42, then the live 41, then the imported items in the order they came, not
    // sorted by build. 41.5 is missing because it was only staged. That makes 1 + 1 + 3 = 5
    // releases, the count in the line below.
    EXPECT_EQ(builds, (std::vector<std::string>{"42", "41", "30", "31", "32"}));
    EXPECT_EQ(lines.back(), "Wrote appcast.xml with 5 releases");

    // A channel track puts its channel on the new item.
    job.track =
        Track{Uuid::random(), "Beta", "Example", "Release", ArchiveFormat::zip, TrackDestination::channel("beta"), {}};
    // Called without a history this time. The feed is written from the context and doesn't take
    // over the items of the file already there, hence the single release below.
    services.writeAppcast(context(job, project));
    EXPECT_NE(files::read(feed).find("<sparkle:channel>beta</sparkle:channel>"), std::string::npos);
    EXPECT_EQ(lines.back(), "Wrote appcast.xml with 1 release");

    // An archive changed after signing never reaches the feed.
    files::writeAtomically(*job.finalArchivePath, "tampered");
    const auto failure = failureOf([&] { services.writeAppcast(context(job, project)); });
    // The job still holds the signature of the earlier bytes. The feed stage verifies it against
    // the file on disk, so a stored result alone isn't enough.
    EXPECT_EQ(failure.problem.details, "The new item's signature doesn't verify against the archive.");
}

TEST_F(PublishingStagesTest, StagingStartsEmptyAndChecksWhatItCopied) {
    LiveStageServices services(configuration(false));
    Project project = this->project();
    // A slash and a colon, which can't stay in a folder name. The folder gets dashes, while
    // messages to the user keep the name as it is.
    project.name = "Ex/am:ple";
    ReleaseJob job = this->job();
    readyToStage(job, project, services);

    const StagedUpload first = services.stageFiles(context(job, project));
    EXPECT_EQ(fs::path(first.folder), folder.path() / "Releases" / "Ex-am-ple" / "Ex-am-ple 1.2.0 (42)" / "");
    // Leftovers in the release folder, one from the user and one from the Finder. Staging again
    // must neither stop at them nor keep them beside the files to upload.
    files::writeAtomically(fs::path(first.folder) / "notes.txt", "mine");
    files::writeAtomically(fs::path(first.folder) / ".DS_Store", "finder");
    const StagedUpload again = services.stageFiles(context(job, project));
    // Staging twice gives the same paths, so a resumed job can simply repeat the stage.
    EXPECT_EQ(again, first);
    EXPECT_FALSE(fs::exists(fs::path(first.folder) / "notes.txt"));

    // A final archive changed after signing.
    ReleaseJob changed = job;
    // Changes the recorded digest instead of the file. To the comparison it is the same: the copy
    // and the signed digest disagree.
    changed.signedArchive->sha256 = std::string(64, '0');
    EXPECT_EQ(failureOf([&] { services.stageFiles(context(changed, project)); }).problem.details,
              "A staged copy doesn't match the signed archive.");

    // A name that another release of the feed now uses.
    FeedHistory history;
    Release other;
    other.build = "40";
    other.version = "1.2.0";
    // Build 40 already points at the archive name this release would upload. Overwriting that file
    // would leave the older item with a signature that no longer fits. The feed was written
    // without this history, so staging has to check for itself.
    other.enclosureURL = "https://updates.example.com/Example-1.2.0.zip";
    history.releases = {other};
    const auto clash = failureOf([&] { services.stageFiles(context(job, project, history)); });
    EXPECT_EQ(clash.kind, Kind::fatal);
    // The title shows the project's name unchanged, slash and colon included.
    EXPECT_EQ(clash.problem.title, "A final check of Ex/am:ple failed");

    // Lost inputs.
    ReleaseJob lost = job;
    lost.appcastPath.reset();
    EXPECT_EQ(failureOf([&] { services.stageFiles(context(lost, project)); }).problem.title,
              "This release lost its appcast");
}

// Staging cut short by a full disk (here a file size limit) says so in the system's words, where it read "filesystem
// error: cannot copy file: Input/output error", and leaves no partial copy to upload.
TEST_F(PublishingStagesTest, StagingCutShortByAFullDiskSaysSo) {
    LiveStageServices services(configuration(false));
    const Project project = this->project();
    ReleaseJob job = this->job();
    readyToStage(job, project, services);
    const fs::path archive = *job.finalArchivePath;
    const auto size = fs::file_size(archive);
    // Makes sure that half the size is a real limit: above zero, yet below what the copy needs.
    ASSERT_GT(size, 2u);

    // With half the archive's size allowed, the copy starts and breaks off midway, which is how a
    // partial file comes about.
    const std::string said =
        fakes::saidUnderFileSizeLimit(size / 2, [&] { services.stageFiles(context(job, project)); });
    const fs::path versioned = folder.path() / "Releases" / "Example" / "Example 1.2.0 (42)" / archive.filename();
    // Going over a file size limit gives EFBIG, not the error of a disk that is really full, so
    // the expected text is taken from that code.
    EXPECT_EQ(said, text::sentence("Couldn't copy {} to {}: ", archive.string(), versioned.string()) +
                        std::strerror(EFBIG) + ".");
    // A partial copy left under the final name could be taken for the finished archive.
    EXPECT_FALSE(fs::exists(versioned));
}

// A completed release keeps its Xcode archive; only discarding the job gives it up.
TEST_F(PublishingStagesTest, CleanUpRemovesOnlyADiscardedJobsArchive) {
    LiveStageServices services(configuration(false));
    const fs::path archive = folder.path() / "Archives" / "2026-03-07" / "Example 1.2.0 (42).xcarchive";
    // The archive is a folder with content, so removing it has to work recursively.
    fs::create_directories(archive / "Products");
    ReleaseJob job = this->job();
    job.archivePath = archive.string();
    job.stage = JobStage::completed;
    services.cleanUp(job);
    EXPECT_TRUE(fs::exists(archive));
    job.stage = JobStage::discarded;
    services.cleanUp(job);
    EXPECT_FALSE(fs::exists(archive));
    services.cleanUp(job); // already gone: quietly nothing
    // A job that never got as far as archiving has no path, and clean-up has to accept that too.
    job.archivePath.reset();
    services.cleanUp(job);
}

} // namespace
} // namespace qm::testing
