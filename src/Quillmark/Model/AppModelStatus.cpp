/*
 * Gathers what the app knows about the Mac and its projects and turns it into the line and the
 * problem card shown for a project. refreshStatus collects the Xcode, the signing identities and
 * the answer about the notary key in a local copy and stores it in status in one step at the end.
 * readinessProblem later reads that status together with the problems kept in attention.
 * statusLine and readinessProblem both stop at the first condition that holds, so the order of
 * their tests is the order of importance. The unfinished-release lookups work on histories, and
 * statusLine uses one of them to offer a staged upload.
 */
#include "Quillmark/Model/AppModel.hpp"

#include "BuildEngine/SigningChooser.hpp"
#include "BuildEngine/XcodeProbe.hpp"
#include "Notarization/NotaryError.hpp"
#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/ReadinessTexts.hpp"
#include "Quillmark/Model/ProjectLocation.hpp"
#include "Quillmark/Model/ProjectOrdering.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"
#include "ReleasePipeline/Problems.hpp"

#include <algorithm>
#include <future>
#include <set>

namespace qm {

namespace {

constexpr std::string_view developerDirKey = "QMDeveloperDir";

// The error_code overload returns false instead of throwing, so a path that can't be examined
// counts as missing, just as an empty one does.
bool existsAt(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::exists(std::filesystem::path(path), error);
}

/// What a refresh found: the Xcode, the identities, and the notary check.
struct StatusFindings {
    std::optional<XcodeEnvironment> xcode;
    std::vector<SigningIdentity> identities;
};

} // namespace

Task<void> AppModel::refreshStatus() {
    // The model can go away during either co_await below, so each is followed by a test of this
    // reference before a member is touched again.
    const auto alive = weakSelf();
    const auto developerDir = env.defaults->find<std::string>(developerDirKey);
    // The background work captures these copies and not the model, so it can finish even when the
    // model is gone.
    auto runner = env.runner;
    auto tools = env.tools;
    auto identities = env.identities;
    // The probe runs tools and the listing reads the keychain: both at once, off the main thread.
    auto check = [runner, tools, identities, developerDir](std::stop_token stop) {
        // Capturing by reference works because the future from std::async waits for its thread
        // when destroyed: the captured values outlive the probe however this function is left.
        auto probe =
            std::async(std::launch::async, [&] { return XcodeProbe::probe(*runner, tools, developerDir, stop); });
        StatusFindings findings;
        try {
            findings.identities = identities->listIdentities();
        } catch (const std::exception&) {
            // A keychain that can't be listed counts as having no identities, and the Xcode result
            // is still used.
            findings.identities.clear();
        }
        // get() rethrows whatever the probe threw. Unlike a failed listing, that ends the refresh
        // and leaves status as it was.
        findings.xcode = probe.get();
        return findings;
    };
    // Starting from the current status keeps the fields that this refresh doesn't set.
    EnvironmentStatus next = status.get();
    StatusFindings findings = co_await background(std::move(check));
    if (alive.expired())
        throw CancellationError();
    next.xcode = findings.xcode;
    // Set whatever the probe returned: the flag says that the look is over, not that an Xcode was
    // found. identitiesChecked works the same way, even after a failed listing.
    next.xcodeChecked = true;
    next.identities = findings.identities;
    next.identitiesChecked = true;

    // Read after the first wait, so a profile chosen while the probe ran is the one that gets
    // checked.
    if (const auto profile = env.preferences().notaryProfile()) {
        next.notaryProfile = profile;
        auto notary = env.notary;
        // The first value has three states: true for an accepted key, false for a refused one, and
        // nullopt when the check couldn't tell.
        auto verify = [notary, profile = *profile](
                          std::stop_token stop) -> std::pair<std::optional<bool>, std::optional<std::string>> {
            try {
                notary->checkCredentials(profile, stop);
                return {true, std::nullopt};
            } catch (const NotaryError& error) {
                // An unreachable service says nothing about the key. Recording false here would
                // report a good key as refused whenever the network is down.
                if (error.kind() == NotaryError::Kind::transient)
                    return {std::nullopt, std::string("Couldn't reach Apple to check the key.")};
                return {false, error.message()};
            } catch (const CancellationError&) {
                // Passed on ahead of the general handler, so that a cancelled check isn't recorded
                // as a refused key.
                throw;
            } catch (const std::exception& error) {
                return {false, std::string(error.what())};
            }
        };
        const auto [valid, message] = co_await background(std::move(verify));
        if (alive.expired())
            throw CancellationError();
        next.notaryValid = valid;
        next.notaryMessage = message;
    } else {
        next.notaryProfile = std::nullopt;
        // Without a profile the answer is known, so this is false and not nullopt;
        // readinessProblem needs exactly that to show the notary card.
        next.notaryValid = false;
    }
    status = std::move(next);
}

// Gives at most one release for each line of the project: its newest one in the feed, if that is
// still staged. A project without a history gives an empty list.
std::vector<Release> AppModel::unfinishedReleases(const Uuid& projectID) const {
    // Read in place: a history of thousands of releases is neither copied nor sorted again.
    return histories.read([&](const std::map<Uuid, FeedHistory>& all) {
        std::vector<Release> unfinished;
        const auto found = all.find(projectID);
        if (found == all.end())
            return unfinished;
        // Each line's newest release in the feed is the first of its line in newest-build order.
        std::set<std::optional<Uuid>> lines;
        for (const HistoryEntryRef& ref : found->second.entryRefs()) {
            // Skipped before the line is noted, so an entry without a release, or a release
            // outside the feed, doesn't hide an older one that is in the feed.
            if (ref.release == nullptr || ref.release->feedStatus != FeedStatus::inFeed)
                continue;
            // The insert has to come first, because it notes the line even when the release isn't
            // staged. With build 12 uploaded and build 11 staged on one line, 12 takes the line
            // and 11 is not offered.
            if (lines.insert(ref.release->trackID).second && ref.release->uploadStatus == UploadStatus::staged)
                unfinished.push_back(*ref.release);
        }
        sortNewestBuildFirst(unfinished);
        return unfinished;
    });
}

// Applies the rule of unfinishedReleases to a single line; a trackID of nullopt stands for the
// main line.
std::optional<Release> AppModel::unfinishedRelease(const Uuid& projectID, const std::optional<Uuid>& trackID) const {
    return histories.read([&](const std::map<Uuid, FeedHistory>& all) -> std::optional<Release> {
        const auto found = all.find(projectID);
        if (found == all.end())
            return std::nullopt;
        for (const HistoryEntryRef& ref : found->second.entryRefs()) {
            if (ref.release == nullptr || ref.release->feedStatus != FeedStatus::inFeed ||
                ref.release->trackID != trackID)
                continue;
            // The newest release in the feed decides alone: once it is past staging, older staged
            // ones are not looked at.
            if (ref.release->uploadStatus != UploadStatus::staged)
                return std::nullopt;
            return *ref.release;
        }
        return std::nullopt;
    });
}

// The flag is false for the lines about something missing or unsupported, and true for those
// reached once all the setup tests have passed.
AppModel::StatusLine AppModel::statusLine(const Project& project) const {
    if (!existsAt(project.containerPath))
        return {"Project not found", false};
    if (project.readiness.kind == Readiness::Case::needsSetup)
        return {"Needs Sparkle setup", false};
    if (project.readiness.kind == Readiness::Case::unsupported)
        return {project.readiness.reason, false};
    // Only the sandbox problem changes this line. Other stored problems show through
    // readinessProblem.
    const bool sandbox = attention.read([&](const std::map<Uuid, Problem>& all) {
        const auto found = all.find(project.id);
        return found != all.end() && found->second.kind == Problem::Kind::sandboxSettings;
    });
    if (sandbox)
        return {"Needs Sparkle's sandbox settings", false};
    if (project.needsFinishSetup())
        return {"Almost ready \u00B7 finish setup", false};
    if (const auto job = latestActiveJob(project.id))
        return {"Releasing " + job->version + "\u2026", true};
    // The list is sorted newest build first, so front() is the newest staged release over all
    // lines.
    if (const auto unfinished = unfinishedReleases(project.id); !unfinished.empty())
        return {unfinished.front().version + " is ready to upload", true};
    const auto tracks = project.extraTracks();
    // Read in place: only the two entries compared are copied.
    const auto [main, track] = histories.read([&](const std::map<Uuid, FeedHistory>& all) {
        std::pair<std::optional<HistoryEntry>, std::optional<HistoryEntry>> latest;
        const auto found = all.find(project.id);
        if (found == all.end())
            return latest;
        latest.first = found->second.latestLive(std::nullopt);
        // Only the first extra track is compared with the main line; further tracks don't appear
        // here.
        if (!tracks.empty())
            latest.second = found->second.latestLive(std::optional<Uuid>(tracks.front().id));
        return latest;
    });
    if (!main)
        return {"Ready for its first release", true};
    // Testers are mentioned only when their build is strictly ahead: track build 42 over main
    // build 40 shows both, while 40 over 40 shows the main version alone.
    if (track && SparkleVersionComparator::compare(track->build(), main->build()) > 0)
        return {text::sentence("{} is live \u00B7 {} testers have {}", main->version(), tracks.front().name,
                               track->version()),
                true};
    return {main->version() + " is live \u00B7 ready for the next release", true};
}

// Returns the one problem to mend first, or nullopt. The tests run from a missing project through
// stored problems and setup to the notary key and, last, the certificate.
std::optional<Problem> AppModel::readinessProblem(const Project& project) const {
    const auto stored = attention.read([&](const std::map<Uuid, Problem>& all) -> std::optional<Problem> {
        const auto found = all.find(project.id);
        if (found == all.end())
            return std::nullopt;
        return found->second;
    });
    // A project that isn't where it was comes first, as on the status line: nothing else can be mended before it
    // is found, and what was stored shows once it is.
    if (!existsAt(project.containerPath) && (!stored || stored->kind != Problem::Kind::projectMissing))
        return missingProjectProblem(project, env.paths.home);
    // A missing project whose stored problem already says so also gets here, and keeps its stored
    // card.
    if (stored)
        return stored;

    const auto setupProblem = [&](Problem::Severity severity, std::string title, std::string message,
                                  Problem::Action action) {
        Problem problem;
        problem.kind = Problem::Kind::needsSetup;
        problem.severity = severity;
        problem.title = std::move(title);
        problem.message = std::move(message);
        problem.mainAction = action;
        return problem;
    };
    if (project.readiness.kind == Readiness::Case::needsSetup) {
        // A Sparkle too old is the one thing Set Up can't add: the card says so instead of promising it.
        const std::string minimum(Constants::minimumSparkleVersion);
        // A version equal to the minimum passes, and an unknown one falls through to the general
        // setup card.
        if (project.sparkleVersion && SparkleVersionComparator::compare(*project.sparkleVersion, minimum) < 0)
            return setupProblem(Problem::Severity::warning, text::sentence("{} needs Sparkle setup", project.name),
                                ReadinessTexts::outdated(*project.sparkleVersion, minimum) +
                                    ". Set Up shows the steps left, then Quillmark checks the setup once.",
                                Problem::Action::setUp);
        return setupProblem(Problem::Severity::warning, text::sentence("{} needs Sparkle setup", project.name),
                            "Set Up adds Sparkle, an update key, and the update address in one step.",
                            Problem::Action::setUp);
    }
    if (project.readiness.kind == Readiness::Case::unsupported)
        return setupProblem(Problem::Severity::error, text::sentence("Quillmark can't release {}", project.name),
                            project.readiness.reason, Problem::Action::showMeHow);
    if (project.needsFinishSetup())
        return setupProblem(Problem::Severity::warning,
                            text::sentence("Two quick things and {} is ready", project.name),
                            "Save a backup of the update key and add \"Check for Updates\u2026\", then Quillmark "
                            "checks the setup once.",
                            Problem::Action::finishSetup);

    const EnvironmentStatus current = status.get();
    const AppPreferences preferences = env.preferences();
    // This card is for having no key at all. A profile on the project or in the preferences rules
    // it out even if that key was refused, and a validity of nullopt doesn't equal false, so an
    // unanswered check doesn't raise it either.
    if (current.notaryValid == false && (!env.simulateApple || !current.notaryProfile) && !project.notaryProfile &&
        !preferences.notaryProfile())
        return Problems::notaryNotSetUp();

    if (!project.signing.identity)
        return std::nullopt;
    SigningIdentity identity = *project.signing.identity;
    // The keychain's entry with the same fingerprint replaces the copy saved in the project, so
    // the expiry is judged on current details. If none is listed, the saved copy is used.
    const auto listed = std::find_if(current.identities.begin(), current.identities.end(),
                                     [&](const SigningIdentity& i) { return i.sha1 == identity.sha1; });
    if (listed != current.identities.end())
        identity = *listed;
    const Timestamp now = time::toTimestamp(env.clock->now());
    auto problem = SigningChooser::expiryProblem(SigningSetup{project.signing.mode, identity}, now);
    // Snoozing hides only the advance warning; another kind of certificate problem is returned
    // regardless. The card is back at the very moment the snooze ends, since that time must be
    // later than now to hide it.
    if (problem && problem->kind == Problem::Kind::certificateExpiring)
        if (const auto snoozed = preferences.certificateSnoozedUntil(); snoozed && *snoozed > now)
            return std::nullopt;
    return problem;
}

} // namespace qm
