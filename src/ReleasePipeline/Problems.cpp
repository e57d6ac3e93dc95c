/*
 * Builds the problem cards shown when a release or setup step can't go on. Each builder hands its
 * wording to make, which fills a Problem of error severity; builders whose severity, actions or
 * steps depend on their input then adjust that result before returning it. The actions are only
 * values stored in the card, so carrying them out is up to whoever receives it. Cards without
 * variable parts are kept as function-local constants, the others are composed on each call.
 */
#include "ReleasePipeline/Problems.hpp"

#include "Platform/Text/ByteCountFormatter.hpp"
#include "Platform/Text/Sentence.hpp"
#include "ReleaseCore/Records/SparkleSandbox.hpp"

#include <sys/stat.h>

#include <utility>
#include <vector>

namespace qm::Problems {

namespace {

using Kind = Problem::Kind;
using Action = Problem::Action;

// Severity is fixed to error here, so a builder that wants a warning must change it afterwards.
// std::nullopt means the card has no such action. Details come before the steps, which is why
// callers that have steps but no details pass an empty {} in between.
Problem make(Kind kind, std::string title, std::string message, std::optional<Action> main,
             std::optional<Action> secondary, std::string details = {}, std::vector<std::string> howTo = {}) {
    Problem problem;
    problem.kind = kind;
    problem.severity = Problem::Severity::error;
    problem.title = std::move(title);
    problem.message = std::move(message);
    problem.mainAction = main;
    problem.secondaryAction = secondary;
    problem.details = std::move(details);
    problem.howTo = std::move(howTo);
    return problem;
}

// The separator goes in only once the text holds something, so there is no trailing newline and an
// empty list gives an empty text. Empty lines at the start vanish, while later ones stay: "a", "",
// "b" gives "a\n\nb".
std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty())
            text += "\n";
        text += line;
    }
    return text;
}

// Ends without a space, so every sentence appended to it has to bring its own leading space.
const std::string sandboxLead = "It's sandboxed, and Sparkle needs a few settings there. Without them, people "
                                "download updates that never install.";

} // namespace

// Returned by value, so a caller can change its card without altering the shared constant.
Problem certificateMissing() {
    static const Problem problem =
        make(Kind::certificateMissing, "Your signing certificate is missing",
             "Quillmark can't find your Developer ID certificate. Add it in Xcode's Accounts settings, then try again.",
             Action::openXcodeAccounts, Action::tryAgain);
    return problem;
}

Problem notaryNotSetUp() {
    static const Problem problem = make(Kind::notaryKey, "Apple notarization isn't set up",
                                        "Add your App Store Connect key once, and every release can be notarized.",
                                        Action::setUpNotary, std::nullopt);
    return problem;
}

Problem keychainDenied() {
    static const Problem problem = make(Kind::keychainDenied, "macOS didn't let Quillmark use your Keychain",
                                        "Try again and choose Allow when macOS asks.", Action::tryAgain, std::nullopt);
    return problem;
}

// The main action is showMeHow, which has something to show only because the steps are filled in;
// keep the two together.
Problem xcodeMissing() {
    static const Problem problem =
        make(Kind::environment, "Quillmark can't find Xcode",
             "Install Xcode from the App Store, open it once, then try again.", Action::showMeHow, Action::tryAgain, {},
             {"Install Xcode from the Mac App Store.", "Open Xcode once so it can finish installing its tools.",
              "Come back and try again."});
    return problem;
}

Problem xcodeLicense() {
    static const Problem problem =
        make(Kind::environment, "Xcode needs you to accept its license",
             "Open Xcode once and accept the license, then try again.", Action::showMeHow, Action::tryAgain, {},
             {"Open Xcode.", "Read and accept the license agreement (it asks for your password).",
              "Come back and try again."});
    return problem;
}

// Each {} takes the next argument in order, so the app's name is passed twice for the message. The
// key itself appears only in the details.
Problem updateKeyMissing(const std::string& app, const std::string& publicKey) {
    return make(Kind::keyMissing, text::sentence("{}'s update key isn't on this Mac", app),
                text::sentence("Quillmark found no update key matching {}'s SUPublicEDKey. Restore it from the backup "
                               "you saved when you set up {}.",
                               app, app),
                Action::restoreKeyBackup, Action::checkAgain, "SUPublicEDKey: " + publicKey);
}

// An environment without a note leaves the message empty, and the title then carries the warning
// alone.
Problem untestedXcode(const XcodeEnvironment& environment) {
    Problem problem = make(Kind::environment, "Xcode " + environment.version + " isn't tested with Quillmark",
                           environment.testedVersionNote().value_or(""), Action::showMeHow, std::nullopt, {},
                           {"Install Xcode " + std::to_string(XcodeEnvironment::testedMajorVersionsUpper) +
                                " next to your current Xcode. Older versions are on Apple's developer site.",
                            "In Quillmark Settings, under Xcode, click Change\u2026 and choose it.",
                            "Each app can also pick its own Xcode in its App Settings."});
    // Has to follow make, which has already set error.
    problem.severity = Problem::Severity::warning;
    return problem;
}

Problem needsSetup(const std::string& app) {
    return make(Kind::needsSetup, text::sentence("{} needs setup", app),
                "Sparkle updates aren't set up yet. Set Up takes care of it.", Action::setUp, Action::showMeHow);
}

// Only an absent value is replaced by a word; an empty one is shown as it is. With no value and
// "abc" expected, the message says "The project says nothing; Quillmark expects abc" and the
// details read "Project: none" above "Expected: abc".
Problem settingMismatch(const std::string& app, const std::string& setting,
                        const std::optional<std::string>& projectValue, const std::string& expected) {
    return make(Kind::setupMismatch, text::sentence("{}'s {} no longer matches", app, setting),
                text::sentence("The project says {}; Quillmark expects {}. Set Up puts it back.",
                               projectValue.value_or("nothing"), expected),
                Action::setUp, Action::showMeHow,
                "Project: " + projectValue.value_or("none") + "\nExpected: " + expected);
}

// Starts without actions because both branches below set them. The missing requirements go to the
// details, one per line, and the steps are kept in either case, since showMeHow is offered both
// times.
Problem sandboxSettingsMissing(const std::string& app, const SandboxAdvice& advice) {
    Problem problem = make(Kind::sandboxSettings, text::sentence("{} can't install updates yet", app), sandboxLead,
                           std::nullopt, std::nullopt, joinLines(advice.missing), advice.steps);
    if (advice.canAddSettings) {
        problem.message += " Quillmark can add them, and shows you each change first.";
        problem.mainAction = Action::fixSandboxSettings;
        problem.secondaryAction = Action::showMeHow;
    } else {
        // The reason is read only when Quillmark can't add the settings. It sits between the lead
        // and the closing request, so it should be a full sentence with its own full stop.
        if (advice.instructionsOnlyReason)
            problem.message += " " + *advice.instructionsOnlyReason;
        problem.message += " Add them yourself, then try again.";
        problem.mainAction = Action::showMeHow;
        problem.secondaryAction = Action::tryAgain;
    }
    return problem;
}

// Worded as a doubt and paired with continueRelease, because an app may start Sparkle in a way
// that wasn't recognised.
Problem updaterNotStarted(const std::string& app) {
    return make(Kind::needsSetup, text::sentence("{} doesn't seem to start Sparkle", app),
                text::sentence("People who install this release might never get another update. Add Check for Updates "
                               "and paste its two lines, then continue. If {} starts Sparkle another way, just "
                               "continue.",
                               app),
                Action::addUpdaterFile, Action::continueRelease);
}

// The step opens the title unchanged: "xcodebuild" gives "xcodebuild didn't finish".
Problem stepFailed(const std::string& step, const std::string& details) {
    return make(Kind::generic, step + " didn't finish", "Try again. If it keeps failing, check the details.",
                Action::tryAgain, std::nullopt, details);
}

// The artifact follows "its", so pass a noun without an article: "built app" gives "This release
// lost its built app".
Problem lostArtifact(const std::string& artifact) {
    return make(Kind::generic, "This release lost its " + artifact, "Try again; Quillmark redoes the missing step.",
                Action::tryAgain, std::nullopt);
}

// The lead must be a finished sentence, as another one is appended to it. The advice decides the
// rest: if the settings can be added, the card offers the fix; otherwise it keeps showMeHow and
// tryAgain, with the advice's steps or, failing those, general ones.
Problem builtAppSandbox(const std::string& app, const std::string& lead, const std::string& details,
                        const std::optional<SandboxAdvice>& advice) {
    Problem problem = make(Kind::sandboxSettings, text::sentence("The built {} can't install updates", app),
                           lead + " Nothing was sent to Apple.", Action::showMeHow, Action::tryAgain, details);
    if (advice && advice->canAddSettings) {
        problem.howTo = advice->steps;
        problem.mainAction = Action::fixSandboxSettings;
        problem.secondaryAction = Action::showMeHow;
        return problem;
    }
    if (advice)
        problem.howTo = advice->steps;
    // Tests the steps and not the advice, so advice with an empty step list also gets the general
    // steps and showMeHow isn't left without content.
    if (problem.howTo.empty())
        problem.howTo = {text::sentence("Check {}'s Info.plist and entitlements in Xcode, including settings from "
                                        ".xcconfig files.",
                                        app),
                         "Sparkle's sandboxing guide lists what it needs: " + std::string(SparkleSandbox::guideURL),
                         "Come back and try again."};
    return problem;
}

// Offers startOver, not tryAgain, to match the message, which sends the user back to the beginning
// with the same version.
Problem finalCheckFailed(const std::string& app, const std::string& details) {
    return make(Kind::finalCheckFailed, text::sentence("A final check of {} failed", app),
                "Apple approved it, but Quillmark's last checks didn't pass, so nothing was released. Start over "
                "with the same version.",
                Action::showDetails, Action::startOver, details);
}

// stat follows symbolic links, so a link reports its target's size. For a folder it gives the size
// of the directory entry, not of the contents. A missing file and an empty one give the same text.
std::string fileSizeText(const std::filesystem::path& file) {
    struct stat info {};
    const std::int64_t size = ::stat(file.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
    return ByteCountFormatter::fileStyle(size);
}

} // namespace qm::Problems
