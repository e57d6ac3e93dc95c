/*
 * Defines the failure record behind a problem card, the exception that carries it and its JSON
 * mapping. Failing code fills in a Problem and can throw it inside a ProblemError, whose catcher
 * gets the message through Error and the full record through problem(). The EnumTraits tables tie
 * each enumerator to its JSON name, and Codec handles the record as a whole. A new enumerator
 * therefore needs a row in its table, and a new action also needs a case in title().
 */
#pragma once

#include "Platform/Core/Error.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Uuid/Uuid.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

/// The one user-facing failure record: everything a problem card shows.
struct Problem {
    // The category of failure. In JSON it appears under its name from the table below, so
    // enumerators may be reordered, but a name already used in saved records must keep its
    // spelling.
    enum class Kind {
        buildFailed,
        notarizationRejected,
        finalCheckFailed,
        certificateMissing,
        certificateExpiring,
        notaryKey,
        keychainDenied,
        needsSetup,
        setupMismatch,
        environment,
        hostStale,
        hostMissingFile,
        hostMismatch,
        network,
        interrupted,
        feedImport,
        keyMissing,
        projectMissing,
        uploadFailed,
        notUploaded,
        sandboxSettings,
        generic,
        /// An app's stored release history couldn't be read; trying again reads it again.
        historyUnreadable,
    };

    // Independent of Kind: a record of any kind can carry either value.
    enum class Severity { error, warning };

    /// The buttons a problem card can carry; the coordinator carries them out.
    enum class Action {
        openInXcode,
        tryAgain,
        showFile,
        startOver,
        showDetails,
        openXcodeAccounts,
        remindMeLater,
        setUpNotary,
        changeNotaryKey,
        setUp,
        showMeHow,
        checkAgain,
        cancelRelease,
        resume,
        discard,
        importFeedFile,
        finishSetup,
        uploadFiles,
        cancelStagedRelease,
        locateProject,
        restoreKeyBackup,
        addUpdaterFile,
        continueRelease,
        fixSandboxSettings,
    };

    // A default-built record is a generic error with empty texts, no buttons and no steps.
    Kind kind = Kind::generic;
    Severity severity = Severity::error;
    std::string title;
    std::string message;
    // Each button is optional on its own, and nothing here ties the second to the first, so code
    // that shows a card must test both.
    std::optional<Action> mainAction;
    std::optional<Action> secondaryAction;
    /// Shown behind the card's "Details" toggle; empty means no toggle.
    std::string details;
    std::optional<std::string> filePath;
    std::optional<std::int64_t> line;
    std::vector<std::string> howTo;
    /// The release the card is about, when its buttons act on that one release (not the app's first staged one).
    std::optional<Uuid> releaseID;

    // Compares every field, so two problems of the same kind with different details are unequal.
    bool operator==(const Problem&) const = default;
};

/// The button title of an action.
std::string_view title(Problem::Action action);

/// Lets an operation throw a problem; what() is the problem's message.
class ProblemError final : public Error {
public:
    // The base class is initialised before the member, so the message is read while the parameter
    // is still whole, and only then is the problem moved into place.
    explicit ProblemError(Problem problem) : Error(problem.message), problem_(std::move(problem)) {}
    // The reference is valid as long as this exception object; copy the problem to keep it beyond
    // the catch block.
    const Problem& problem() const noexcept { return problem_; }

private:
    Problem problem_;
};

namespace json {

template <> struct EnumTraits<Problem::Kind> {
    using K = Problem::Kind;
    // The size must match the 23 enumerators. One row too many fails to compile, but one too few
    // compiles and leaves a zeroed last row, which reads as buildFailed with an empty name.
    static constexpr std::array<std::pair<K, std::string_view>, 23> cases{{
        {K::buildFailed, "buildFailed"},
        {K::notarizationRejected, "notarizationRejected"},
        {K::finalCheckFailed, "finalCheckFailed"},
        {K::certificateMissing, "certificateMissing"},
        {K::certificateExpiring, "certificateExpiring"},
        {K::notaryKey, "notaryKey"},
        {K::keychainDenied, "keychainDenied"},
        {K::needsSetup, "needsSetup"},
        {K::setupMismatch, "setupMismatch"},
        {K::environment, "environment"},
        {K::hostStale, "hostStale"},
        {K::hostMissingFile, "hostMissingFile"},
        {K::hostMismatch, "hostMismatch"},
        {K::network, "network"},
        {K::interrupted, "interrupted"},
        {K::feedImport, "feedImport"},
        {K::keyMissing, "keyMissing"},
        {K::projectMissing, "projectMissing"},
        {K::uploadFailed, "uploadFailed"},
        {K::notUploaded, "notUploaded"},
        {K::sandboxSettings, "sandboxSettings"},
        {K::generic, "generic"},
        {K::historyUnreadable, "historyUnreadable"},
    }};
};

template <> struct EnumTraits<Problem::Severity> {
    static constexpr std::array<std::pair<Problem::Severity, std::string_view>, 2> cases{{
        {Problem::Severity::error, "error"},
        {Problem::Severity::warning, "warning"},
    }};
};

template <> struct EnumTraits<Problem::Action> {
    using A = Problem::Action;
    // One row for each of the 24 actions. These names are all different, so setUp and setUpNotary
    // stay apart when read back even though their buttons share a title.
    static constexpr std::array<std::pair<A, std::string_view>, 24> cases{{
        {A::openInXcode, "openInXcode"},
        {A::tryAgain, "tryAgain"},
        {A::showFile, "showFile"},
        {A::startOver, "startOver"},
        {A::showDetails, "showDetails"},
        {A::openXcodeAccounts, "openXcodeAccounts"},
        {A::remindMeLater, "remindMeLater"},
        {A::setUpNotary, "setUpNotary"},
        {A::changeNotaryKey, "changeNotaryKey"},
        {A::setUp, "setUp"},
        {A::showMeHow, "showMeHow"},
        {A::checkAgain, "checkAgain"},
        {A::cancelRelease, "cancelRelease"},
        {A::resume, "resume"},
        {A::discard, "discard"},
        {A::importFeedFile, "importFeedFile"},
        {A::finishSetup, "finishSetup"},
        {A::uploadFiles, "uploadFiles"},
        {A::cancelStagedRelease, "cancelStagedRelease"},
        {A::locateProject, "locateProject"},
        {A::restoreKeyBackup, "restoreKeyBackup"},
        {A::addUpdaterFile, "addUpdaterFile"},
        {A::continueRelease, "continueRelease"},
        {A::fixSandboxSettings, "fixSandboxSettings"},
    }};
};

template <> struct Codec<Problem> {
    static Json encode(const Problem& problem);
    static Problem decode(const Json& json);
};

} // namespace json
} // namespace qm
