/*
 * Runs one check build and turns what it finds into a list of passed or failed items. A build that
 * can't run, is stopped or fails ends early with a problem; a failed build's result bundle is
 * first read for its issues. After a successful build the app is looked up in the products folder,
 * and its bundle information, its signature and, while the hookup is pending, the project's
 * sources supply the items. The build folder is reused between runs, but each run writes a result
 * bundle of its own.
 */
#include "ReleasePipeline/SetupChecker.hpp"

#include "BuildEngine/BuildPlans.hpp"
#include "BuildEngine/ResultBundleIssues.hpp"
#include "BundleInspection/AppVerifier.hpp"
#include "BundleInspection/BundleReader.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "ProjectIntegration/PasteTargetFinder.hpp"
#include "ProjectIntegration/ProjectInspector.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/SparkleVersionComparator.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"
#include "ReleasePipeline/OutputTail.hpp"
#include "ReleasePipeline/Problems.hpp"

#include <algorithm>

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr const char* hardenedRuntimeAdvice = "Turn on Hardened Runtime in Signing & Capabilities.";

// The error_code overload keeps a failed deletion from throwing, so cleaning up can't change the
// check's outcome.
void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

/// While the two lines that start the updater are still owed, the check looks at the app's sources as the
/// release's preflight does: a build that passes without them would stop the first release all the same.
std::optional<SetupChecker::Item> hookupItem(const Project& project) {
    // When the hookup isn't pending, the item is left out altogether instead of being shown as
    // passed.
    if (std::find(project.pendingSetup.begin(), project.pendingSetup.end(), PendingSetupItem::updaterHookup) ==
        project.pendingSetup.end())
        return std::nullopt;
    if (ProjectInspector::startsUpdater(project.projectDirectory()))
        return SetupChecker::Item{SetupChecker::hookupTitle, true, "The app starts Sparkle's updater"};
    // Only the file's name is shown: a target of "/Demo/DemoApp.swift" reads "Paste the two lines
    // into DemoApp.swift."
    const auto target = findPasteTarget(project);
    return SetupChecker::Item{SetupChecker::hookupTitle, false,
                              "Paste the two lines into " +
                                  (target ? fs::path(*target).filename().string() : "your app's main file") + "."};
}

} // namespace

// The problem has to be tested first: run returns its problems with an empty item list, which
// all_of would accept as passed.
bool SetupChecker::Result::allPassed() const {
    if (problem)
        return false;
    return std::all_of(items.begin(), items.end(), [](const Item& item) { return item.passed; });
}

fs::path SetupChecker::checkFolder(const Project& project) const {
    return configuration_.derivedDataFolder(project) / "SetupCheck";
}

SetupChecker::Result SetupChecker::run(const Project& project, const LogLine& log, std::stop_token stop) const {
    // The log callback may be empty, and calling it then would throw.
    const auto say = [&](const std::string& line) {
        if (log)
            log(line);
    };
    const fs::path folder = checkFolder(project);
    // xcodebuild refuses a result bundle path that already exists, so a random name lets runs
    // share the folder.
    const fs::path resultBundle = folder / ("Check-" + Uuid::random().text() + ".xcresult");
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    say(text::sentence("Building {} once to check the setup", project.name));

    const BuildPlans plans(configuration_.tools);
    ToolOutput output;
    try {
        output = configuration_.runner->runCollectingOutput(plans.checkBuild(project, folder, resultBundle), stop);
        // A stopped tool may return output instead of throwing. Without this test the stop would
        // be reported as a failed build.
        if (stop.stop_requested())
            return {{}, Problems::stepFailed("xcodebuild", "The check was stopped.")};
    } catch (const std::exception& error) {
        return {{}, Problems::stepFailed("xcodebuild", error.what())};
    }

    if (!output.succeeded()) {
        std::vector<BuildIssue> issues;
        // The bundle only adds detail. If it can't be read, the issues stay empty and the build
        // failure is still reported, with the end of the tool's output.
        try {
            const ToolOutput results = configuration_.runner->runCollectingOutput(plans.buildResults(resultBundle));
            if (results.succeeded())
                issues = ResultBundleIssues::parse(results.stdoutText());
        } catch (const std::exception&) {
        }
        Problem problem =
            ResultBundleIssues::problem(project.name, project.projectVersion.value_or(""), issues, outputTail(output));
        // Drops release wording that makes no sense for a check: "It failed. Nothing was sent to
        // Apple." becomes "It failed." The search text includes the leading space, so the sentence
        // added next follows with exactly one.
        if (issues.empty())
            problem.message = "The build stopped before it finished.";
        else if (const auto cut = problem.message.find(" Nothing was sent"); cut != std::string::npos)
            problem.message.resize(cut);
        problem.message += " Fix it in Xcode, then check again.";
        removeQuietly(resultBundle);
        return {{}, std::move(problem)};
    }

    std::vector<fs::path> apps;
    const fs::path products = folder / "Build" / "Products" / project.configuration;
    // Constructing the iterator resets the error code, so an earlier failure to create the folder
    // doesn't end the loop. A missing products folder simply yields no apps.
    for (fs::directory_iterator it(products, ignored), end; !ignored && it != end; it.increment(ignored))
        if (it->path().extension() == ".app")
            apps.push_back(it->path());
    std::optional<fs::path> chosen;
    std::optional<BundleInfo> info;
    // A build can leave several apps here, so the project's bundle identifier picks the right one,
    // and an unreadable app is skipped.
    for (const auto& app : apps) {
        try {
            auto read = BundleReader::read(app);
            if (read.bundleIdentifier == project.bundleIdentifier) {
                chosen = app;
                info = std::move(read);
                break;
            }
        } catch (const std::exception&) {
        }
    }
    // Without a match the first app found stands in, so the user still gets items. Directory order
    // is unspecified, so which one that is can vary.
    if (!chosen && !apps.empty()) {
        chosen = apps.front();
        try {
            info = BundleReader::read(*chosen);
        } catch (const std::exception&) {
        }
    }
    if (!info) {
        removeQuietly(resultBundle);
        return {{}, Problems::lostArtifact("built app")};
    }

    std::vector<Item> items;
    // A missing version fails before the comparison, and the minimum version itself passes.
    const bool sparkleOK = info->sparkleVersion && SparkleVersionComparator::compare(
                                                       *info->sparkleVersion, Constants::minimumSparkleVersion) >= 0;
    items.push_back({"Sparkle is inside the app", sparkleOK,
                     info->sparkleVersion ? "Sparkle " + *info->sparkleVersion
                                          : "Sparkle.framework is missing from the built app."});

    const auto location = project.uploadLocation();
    // The addresses are compared as exact text, so even an extra trailing slash fails. The item
    // also fails when the project has no upload location.
    items.push_back({"The update address is set",
                     location && info->feedURL && *info->feedURL == location->feedURL.text(),
                     info->feedURL.value_or("SUFeedURL is missing.")});

    const bool keyOK = info->publicKey && project.sparkle && *info->publicKey == project.sparkle->publicKey;
    items.push_back({"The update key matches", keyOK,
                     keyOK              ? "Same key as in your Keychain"
                     : !info->publicKey ? "SUPublicEDKey is missing."
                                        : "SUPublicEDKey is a different key"});

    // If reading throws, signature stays empty: the hardened runtime item fails and no sandbox
    // item is added.
    std::optional<SignatureDetails> signature;
    try {
        signature = configuration_.codeSignature->readDetails(*chosen, stop);
    } catch (const std::exception&) {
    }
    const bool hardened = signature && signature->hardenedRuntime;
    items.push_back({"Hardened runtime is on", hardened, hardened ? "On" : hardenedRuntimeAdvice});
    if (signature && signature->sandboxed) {
        // Only the first issue fits the item's detail; any others stay unmentioned until a later
        // check.
        const auto sentences = AppVerifier::sandboxIssues(*info, *signature, project.bundleIdentifier);
        items.push_back({"Updates can install from the sandbox", sentences.empty(),
                         sentences.empty() ? "Sparkle's sandbox settings are in place" : sentences.front()});
    }
    if (auto hookup = hookupItem(project))
        items.push_back(std::move(*hookup));

    const bool all = std::all_of(items.begin(), items.end(), [](const Item& item) { return item.passed; });
    say(all ? "Everything checks out" : "Some checks didn't pass");
    removeQuietly(resultBundle);
    return {std::move(items), std::nullopt};
}

} // namespace qm
