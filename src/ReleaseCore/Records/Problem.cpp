/*
 * Supplies the button wording for problem actions and the JSON form of a problem record. The
 * wording is for display: the names used in JSON come from the EnumTraits tables in the header, so
 * a title can change without touching saved records. The two halves of the codec must agree on the
 * key names and on which fields are optional.
 */
#include "ReleaseCore/Records/Problem.hpp"

namespace qm {

// Titles aren't unique: setUpNotary and setUp both give "Set Up", so a title can't be mapped back
// to its action. The switch has no default, which lets a compiler warn about an action without a
// case.
std::string_view title(Problem::Action action) {
    using A = Problem::Action;
    switch (action) {
    case A::openInXcode:
        return "Open in Xcode";
    case A::tryAgain:
        return "Try Again";
    case A::showFile:
        return "Show the File";
    case A::startOver:
        return "Start Over";
    case A::showDetails:
        return "Show Details";
    case A::openXcodeAccounts:
        return "Open Xcode Accounts";
    case A::remindMeLater:
        return "Remind Me Later";
    case A::setUpNotary:
        return "Set Up";
    case A::changeNotaryKey:
        return "Change Key";
    case A::setUp:
        return "Set Up";
    case A::showMeHow:
        return "Show Me How";
    case A::checkAgain:
        return "Check Again";
    case A::cancelRelease:
        return "Cancel Release";
    case A::resume:
        return "Resume";
    case A::discard:
        return "Discard";
    case A::importFeedFile:
        return "Import from a File\u2026";
    case A::finishSetup:
        return "Finish Setup";
    case A::uploadFiles:
        return "Upload Files";
    case A::cancelStagedRelease:
        return "Cancel Release\u2026";
    case A::locateProject:
        return "Locate Project\u2026";
    case A::restoreKeyBackup:
        return "Restore from Backup\u2026";
    case A::addUpdaterFile:
        return "Add Check for Updates\u2026";
    case A::continueRelease:
        return "Continue Release";
    case A::fixSandboxSettings:
        return "Fix Sandbox Settings";
    }
    // Reached only by a value outside the enumeration, which gets an empty title.
    return {};
}

namespace json {

Json Codec<Problem>::encode(const Problem& p) {
    return Writer()
        .set("kind", p.kind)
        .set("severity", p.severity)
        .set("title", p.title)
        .set("message", p.message)
        .set("mainAction", p.mainAction)
        .set("secondaryAction", p.secondaryAction)
        .set("details", p.details)
        .set("filePath", p.filePath)
        .set("line", p.line)
        .set("howTo", p.howTo)
        .set("releaseID", p.releaseID)
        .take();
}

// Fills in a default Problem field by field. details and howTo are required although they may be
// empty, so a card without steps still needs an empty "howTo" list.
Problem Codec<Problem>::decode(const Json& json) {
    const Reader r(json);
    Problem p;
    p.kind = r.required<Problem::Kind>("kind");
    p.severity = r.required<Problem::Severity>("severity");
    p.title = r.required<std::string>("title");
    p.message = r.required<std::string>("message");
    p.mainAction = r.optional<Problem::Action>("mainAction");
    p.secondaryAction = r.optional<Problem::Action>("secondaryAction");
    p.details = r.required<std::string>("details");
    p.filePath = r.optional<std::string>("filePath");
    p.line = r.optional<std::int64_t>("line");
    p.howTo = r.required<std::vector<std::string>>("howTo");
    p.releaseID = r.optional<Uuid>("releaseID");
    return p;
}

} // namespace json
} // namespace qm
