/*
 * Turns the state of a connect session into what the connect sheet shows: which page, its texts,
 * the cards for failures and manual set-up, and the sheet that follows. These are free functions
 * that work from their arguments alone, touching neither widgets nor the session. connectPageFor
 * picks the page, and the other functions supply the words and switches for the page it picked.
 */
#include "Quillmark/UI/Connect/ConnectSheetState.hpp"

#include "Platform/Text/Counted.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "Quillmark/UI/Connect/InstructionsState.hpp"

namespace qm {

using Kind = ConnectSession::Phase::Kind;

// The phase alone decides the page, except for needsSetup. That kind leaves the switch and is
// settled by the inspection below, as would a kind the switch doesn't list.
ConnectPage connectPageFor(const ConnectSession::Phase& phase, const std::optional<ProjectInspection>& inspection) {
    switch (phase.kind) {
    case Kind::reading:
    case Kind::importing:
    case Kind::applying:
        return ConnectPage::progress;
    case Kind::chooseScheme:
        return ConnectPage::chooseScheme;
    case Kind::failed:
    case Kind::unsupported:
        return ConnectPage::failure;
    case Kind::alreadyConnected:
        return ConnectPage::alreadyConnected;
    case Kind::done:
        return ConnectPage::closed;
    case Kind::needsSetup:
        break;
    }
    // Both set-up pages need an app to talk about, so a missing inspection or one without an app
    // gets the empty page.
    if (!inspection || !inspection->app)
        return ConnectPage::empty;
    // A reason for instructions only rules out the automatic set-up, whatever else the inspection
    // found.
    return inspection->instructionsOnlyReason ? ConnectPage::byHand : ConnectPage::setup;
}

ConnectProgressTexts connectProgressTexts(Kind kind, const std::string& name) {
    switch (kind) {
    case Kind::importing:
        return {text::sentence("Connecting {}\u2026", name),
                "Finding its update key and importing its live feed, so new builds "
                "are numbered above the ones people have."};
    case Kind::applying:
        return {text::sentence("Setting up {}\u2026", name),
                "Backing up the project, then adding Sparkle, the update key, and the update address."};
    // Reading and any kind without a text of its own share this one, so the caller always gets a
    // heading.
    default:
        return {text::sentence("Reading {}\u2026", name),
                "Quillmark reads the project without building or changing it."};
    }
}

// The title depends on the kind, while the message is the phase's own. No main action is set here,
// unlike in byHandProblem.
Problem connectFailureProblem(const ConnectSession::Phase& phase) {
    Problem problem;
    problem.kind = Problem::Kind::needsSetup;
    problem.severity = Problem::Severity::error;
    problem.title = phase.kind == Kind::unsupported ? "Quillmark can't release this project"
                                                    : "Quillmark couldn't read this project";
    problem.message = phase.message;
    return problem;
}

Problem byHandProblem(const std::string& app, const std::string& reason) {
    Problem problem;
    problem.kind = Problem::Kind::needsSetup;
    problem.severity = Problem::Severity::warning;
    problem.title = text::sentence("{} needs a few steps by hand", app);
    // The reason is joined to a second sentence, so it must be a full sentence with its own full
    // stop.
    problem.message = reason + " Quillmark shows you each one and checks the result.";
    problem.mainAction = Problem::Action::showMeHow;
    return problem;
}

std::string setupSubtitle(const SparklePresence& presence) {
    return presence.isIncluded() ? "Sparkle is in the project. A couple of settings are missing."
                                 : "It's a macOS app Quillmark can release. It just needs Sparkle updates set up.";
}

std::optional<std::string> alreadyFineText(const std::vector<std::string>& passingChecks,
                                           const std::optional<std::string>& xcodeVersion) {
    // The Xcode version alone isn't worth a line: without a passing check it is dropped too.
    if (passingChecks.empty())
        return std::nullopt;
    std::string text = "Already fine: ";
    // The comma goes before each entry but the first: checks A and B with an Xcode version give
    // "Already fine: A, B, Xcode" and the version.
    for (std::size_t i = 0; i < passingChecks.size(); ++i)
        text += (i == 0 ? "" : ", ") + passingChecks[i];
    if (xcodeVersion)
        text += ", Xcode " + *xcodeVersion;
    return text;
}

std::string folderPlaceholder(const std::string& app) {
    return exampleUploadFolder(app);
}

std::string reviewLinkTitle(const std::optional<SetupPlan>& plan) {
    // Without a plan the count is 0, so the link still gets a title.
    const std::size_t count = plan ? plan->changeCount() : 0;
    return "Review the " + text::counted(static_cast<std::int64_t>(count), "change", "changes");
}

std::string otherAppCaption(const ConnectSession::OtherApp& app) {
    return text::sentence("Scheme {} \u00b7 {}", app.scheme, app.bundleIdentifier);
}

FolderPreview folderPreview(const std::optional<UploadLocation>& location,
                            const std::optional<std::string>& locationProblem) {
    // A usable location wins over a problem passed with it, so the checkmark, the address and
    // permission to set up go together and exclude the red line. With neither, the preview is
    // blank and set-up stays off.
    if (location)
        return {true, location->feedURL.text(), std::nullopt, true};
    return {false, "", locationProblem, false};
}

ConnectFollowUp connectFollowUp(const std::optional<Project>& project) {
    // No sheet follows when the project is absent or has nothing left to finish. Otherwise its
    // readiness chooses between the manual steps and the finish sheet.
    if (!project || !project->needsFinishSetup())
        return ConnectFollowUp::none;
    return project->readiness.kind == Readiness::Case::needsSetup ? ConnectFollowUp::setUpByHand
                                                                  : ConnectFollowUp::finishSetup;
}

} // namespace qm
