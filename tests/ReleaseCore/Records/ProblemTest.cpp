/*
 * Pins how a Problem is stored as JSON and how a StageFailure carries one. The Problem tests take
 * a sample record, encode it, change the JSON where a rule is at stake and decode it again,
 * expecting either an equal record or a JsonError. Two further tests hold the enumerations to
 * fixed tables of stored texts and button titles, so a changed name or a reordered case shows up
 * here. The last test throws a StageFailure and catches it through its base class.
 */
#include "ReleaseCore/Records/Problem.hpp"
#include "JobSamples.hpp"
#include "RecordSamples.hpp"
#include "ReleaseCore/Engine/StageFailure.hpp"

#include <gtest/gtest.h>

#include <set>

namespace qm {
namespace {

using json::Json;

using records::keysOf;

// Unset optionals are left out of the object, not written as null. Empty required values are still
// written: details as "" and howTo as an empty array.
TEST(ProblemTest, AProblemWithoutOptionalsHasExactlySixKeys) {
    const Json encoded = json::encode(samples::problem());
    EXPECT_EQ(keysOf(encoded), (std::set<std::string>{"details", "howTo", "kind", "message", "severity", "title"}));
    EXPECT_EQ(encoded["kind"], Json("network"));
    EXPECT_EQ(encoded["severity"], Json("warning"));
    EXPECT_EQ(encoded["details"], Json(""));
    EXPECT_EQ(encoded["howTo"], Json::array());
    EXPECT_EQ(json::decode<Problem>(encoded), samples::problem());
}

TEST(ProblemTest, AFullProblemRoundTrips) {
    const auto p = samples::fullProblem();
    const Json encoded = json::encode(p);
    // The six required keys plus mainAction, secondaryAction, filePath and line.
    EXPECT_EQ(keysOf(encoded).size(), 10u);
    EXPECT_EQ(encoded["mainAction"], Json("openInXcode"));
    EXPECT_EQ(encoded["line"], Json(12));
    // Goes through printed text, not just the Json value, so printing and parsing must also
    // preserve the record.
    EXPECT_EQ(json::decode<Problem>(json::parse(json::pretty(encoded))), p);
}

// A null optional decodes to the same record as a missing key, which is why the result must equal
// the sample that never had these four.
TEST(ProblemTest, NullOptionalsReadAsAbsentAndUnknownKeysAreIgnored) {
    Json encoded = json::encode(samples::problem());
    for (const char* key : {"mainAction", "secondaryAction", "filePath", "line"})
        encoded[key] = nullptr;
    encoded["somethingNew"] = "x";
    EXPECT_EQ(json::decode<Problem>(encoded), samples::problem());
}

// Starts from the full sample and spoils one key per pass on a fresh copy, so each exception can
// only come from the key named in the trace.
TEST(ProblemTest, RequiredKeysMissingOrNullFail) {
    const Json good = json::encode(samples::fullProblem());
    for (const char* key : {"kind", "severity", "title", "message", "details", "howTo"}) {
        SCOPED_TRACE(key);
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(json::decode<Problem>(missing), JsonError);
        // Null is refused just like a missing key. A required text with nothing to say has to be
        // stored as "", as the plain sample does with details.
        Json null = good;
        null[key] = nullptr;
        EXPECT_THROW(json::decode<Problem>(null), JsonError);
    }
}

TEST(ProblemTest, WrongTypesAndUnknownEnumerationTextsFail) {
    const Json good = json::encode(samples::fullProblem());
    // Each row puts one bad value into an otherwise valid record. Enumeration texts are matched
    // with their case, so "certificatemissing" is not "certificateMissing". Numbers are not
    // converted: the text "12" and the fraction 1.5 both fail for line. A lone text is not wrapped
    // into a howTo list, and a list holding a number fails as well.
    const std::pair<const char*, Json> changes[] = {
        {"kind", "certificatemissing"}, {"kind", "Generic"}, {"severity", "fatal"}, {"mainAction", "open"},
        {"secondaryAction", 3},         {"line", "12"},      {"line", 1.5},         {"howTo", "step"},
        {"howTo", Json::array({1})},    {"title", 5},        {"filePath", false},
    };
    for (const auto& [key, value] : changes) {
        SCOPED_TRACE(std::string(key) + " = " + value.dump());
        Json bad = good;
        bad[key] = value;
        EXPECT_THROW(json::decode<Problem>(bad), JsonError);
    }
}

// The sample must have a secondary action, and a last step other than the replacement text, or
// these changes would leave the copy equal to the base.
TEST(ProblemTest, EveryFieldTakesPartInEquality) {
    const auto base = samples::fullProblem();
    auto noLine = base;
    noLine.line.reset();
    auto lineOne = base;
    lineOne.line = 1;
    EXPECT_NE(noLine, lineOne);
    auto otherStep = base;
    otherStep.howTo.back() = "Fix the error.";
    EXPECT_NE(base, otherStep);
    auto otherAction = base;
    otherAction.secondaryAction.reset();
    EXPECT_NE(base, otherAction);
}

// The stored texts, in declaration order: job files already on disk hold them.
TEST(ProblemTest, KindsAndActionsKeepTheirNamesAsRawValues) {
    // The position in this list is also the expected numeric value of the enumerator:
    // "buildFailed" is 0 and "network" is 13. A new kind therefore has to go at the same place in
    // the enumeration, in its cases table and here.
    const std::string_view kinds[] = {
        "buildFailed",         "notarizationRejected",
        "finalCheckFailed",    "certificateMissing",
        "certificateExpiring", "notaryKey",
        "keychainDenied",      "needsSetup",
        "setupMismatch",       "environment",
        "hostStale",           "hostMissingFile",
        "hostMismatch",        "network",
        "interrupted",         "feedImport",
        "keyMissing",          "projectMissing",
        "uploadFailed",        "notUploaded",
        "sandboxSettings",     "generic",
        "historyUnreadable",
    };
    const std::string_view actions[] = {
        "openInXcode",
        "tryAgain",
        "showFile",
        "startOver",
        "showDetails",
        "openXcodeAccounts",
        "remindMeLater",
        "setUpNotary",
        "changeNotaryKey",
        "setUp",
        "showMeHow",
        "checkAgain",
        "cancelRelease",
        "resume",
        "discard",
        "importFeedFile",
        "finishSetup",
        "uploadFiles",
        "cancelStagedRelease",
        "locateProject",
        "restoreKeyBackup",
        "addUpdaterFile",
        "continueRelease",
        "fixSandboxSettings",
    };
    const auto& kindCases = json::EnumTraits<Problem::Kind>::cases;
    const auto& actionCases = json::EnumTraits<Problem::Action>::cases;
    // Stops the test on a length mismatch, since the loops below index the cases tables by the
    // positions of these lists.
    ASSERT_EQ(kindCases.size(), std::size(kinds));
    ASSERT_EQ(actionCases.size(), std::size(actions));
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(kinds[i]);
        // Ties the table's order to the enumerator's own value. The next two checks then cover
        // writing and reading separately, because a wrong text could break just one direction.
        EXPECT_EQ(static_cast<std::size_t>(kindCases[i].first), i);
        EXPECT_EQ(json::encode(kindCases[i].first), Json(kinds[i]));
        EXPECT_EQ(json::decode<Problem::Kind>(Json(kinds[i])), kindCases[i].first);
    }
    for (std::size_t i = 0; i < std::size(actions); ++i) {
        SCOPED_TRACE(actions[i]);
        EXPECT_EQ(static_cast<std::size_t>(actionCases[i].first), i);
        EXPECT_EQ(json::encode(actionCases[i].first), Json(actions[i]));
        EXPECT_EQ(json::decode<Problem::Action>(Json(actions[i])), actionCases[i].first);
    }
    EXPECT_EQ(json::encode(Problem::Severity::error), Json("error"));
    EXPECT_EQ(json::encode(Problem::Severity::warning), Json("warning"));
}

TEST(ProblemTest, ActionTitles) {
    using A = Problem::Action;
    // Titles are not unique: setUpNotary and setUp both read "Set Up", so an action cannot be
    // found from its title. The escaped bytes are the UTF-8 form of the ellipsis character, and
    // they are the only difference between the titles of cancelRelease and cancelStagedRelease.
    const std::pair<A, std::string_view> titles[] = {
        {A::openInXcode, "Open in Xcode"},
        {A::tryAgain, "Try Again"},
        {A::showFile, "Show the File"},
        {A::startOver, "Start Over"},
        {A::showDetails, "Show Details"},
        {A::openXcodeAccounts, "Open Xcode Accounts"},
        {A::remindMeLater, "Remind Me Later"},
        {A::setUpNotary, "Set Up"},
        {A::changeNotaryKey, "Change Key"},
        {A::setUp, "Set Up"},
        {A::showMeHow, "Show Me How"},
        {A::checkAgain, "Check Again"},
        {A::cancelRelease, "Cancel Release"},
        {A::resume, "Resume"},
        {A::discard, "Discard"},
        {A::importFeedFile, "Import from a File\xE2\x80\xA6"},
        {A::finishSetup, "Finish Setup"},
        {A::uploadFiles, "Upload Files"},
        {A::cancelStagedRelease, "Cancel Release\xE2\x80\xA6"},
        {A::locateProject, "Locate Project\xE2\x80\xA6"},
        {A::restoreKeyBackup, "Restore from Backup\xE2\x80\xA6"},
        {A::addUpdaterFile, "Add Check for Updates\xE2\x80\xA6"},
        {A::continueRelease, "Continue Release"},
        {A::fixSandboxSettings, "Fix Sandbox Settings"},
    };
    // An action added to the cases table without a row here fails at this line.
    ASSERT_EQ(std::size(titles), json::EnumTraits<Problem::Action>::cases.size());
    for (const auto& [action, text] : titles) {
        SCOPED_TRACE(json::rawValue(action));
        EXPECT_EQ(title(action), text);
    }
}

// The failure's what() text is the message of the problem it carries, so code that only knows the
// base exception still gets the readable message.
TEST(StageFailureTest, CarriesKindProblemAndResumeStage) {
    const StageFailure failure(StageFailure::Kind::needsUserAction, samples::fullProblem(), JobStage::archiving);
    EXPECT_EQ(failure.kind, StageFailure::Kind::needsUserAction);
    EXPECT_EQ(failure.problem, samples::fullProblem());
    EXPECT_EQ(failure.resumeAt, JobStage::archiving);
    EXPECT_STREQ(failure.what(), samples::fullProblem().message.c_str());
    try {
        // Without a third argument the resume stage stays empty, as checked below.
        throw StageFailure(StageFailure::Kind::fatal, samples::problem());
    } catch (const Error& e) {
        // Catching by reference keeps the thrown object whole, so the cast can get back to the
        // StageFailure and its extra fields. The assertion after it guards the dereference that
        // follows.
        const auto* thrown = dynamic_cast<const StageFailure*>(&e);
        ASSERT_NE(thrown, nullptr);
        EXPECT_EQ(thrown->resumeAt, std::nullopt);
    }
}

} // namespace
} // namespace qm
