/*
 * Fixes the texts, predicates and JSON forms of job stages, user steps, overlays and log entries.
 * One table describes each stage, and the stage tests compare the functions and the list of
 * working stages with it. The JSON tests check both directions: values must survive encoding and
 * decoding, and malformed input must end in a JsonError. Unknown extra keys are tolerated in
 * overlays and log entries, but names must match in exact letter case.
 */
#include "ReleaseCore/Records/JobStage.hpp"
#include "JobSamples.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm {
namespace {

using json::Json;

// One stage with the answers expected from each function that takes a stage.
struct StageRow {
    JobStage stage;
    std::string_view raw;
    // Text shown to people, unlike the raw value, which is what gets stored.
    std::string_view plainName;
    // Empty for the halted stages, which do no work of their own. Labels needn't be unique:
    // submitting and waitingForApple share P7.
    std::optional<std::string_view> label;
    // Halted is wider than terminal: a failed build is halted but can be tried again, while
    // completed and discarded are both.
    bool halted;
    // Turns true at waitingForApple, not at submitting, where the upload is still under way. It
    // isn't simply a matter of position in the list, because discarded comes last and is false.
    bool afterSubmission;
    bool terminal;
    UserStep step;
};

// In declaration order: the position in this table is the position in allJobStages.
const StageRow stageTable[] = {
    {JobStage::preparing, "preparing", "Checking everything is ready", "P1", false, false, false, UserStep::build},
    {JobStage::updatingProject, "updatingProject", "Writing the version into the project", "P2", false, false, false,
     UserStep::build},
    {JobStage::archiving, "archiving", "Building with Xcode", "P3", false, false, false, UserStep::build},
    {JobStage::buildFailed, "buildFailed", "Build failed", std::nullopt, true, false, false, UserStep::build},
    {JobStage::exporting, "exporting", "Exporting with Developer ID signing", "P4", false, false, false,
     UserStep::build},
    {JobStage::verifyingApp, "verifyingApp", "Checking the exported app", "P5", false, false, false, UserStep::build},
    {JobStage::packaging, "packaging", "Packaging for Apple", "P6", false, false, false, UserStep::notarize},
    {JobStage::submitting, "submitting", "Sending to Apple", "P7", false, false, false, UserStep::notarize},
    {JobStage::waitingForApple, "waitingForApple", "Waiting for Apple's check", "P7", false, true, false,
     UserStep::notarize},
    {JobStage::stoppedWaiting, "stoppedWaiting", "Stopped waiting for Apple", std::nullopt, true, true, false,
     UserStep::notarize},
    {JobStage::notarizationRejected, "notarizationRejected", "Apple didn't notarize it", std::nullopt, true, true,
     false, UserStep::notarize},
    {JobStage::stapling, "stapling", "Stapling Apple's ticket", "P8", false, true, false, UserStep::notarize},
    {JobStage::sparkleSigning, "sparkleSigning", "Signing the update", "P9", false, true, false,
     UserStep::signAndPackage},
    {JobStage::writingAppcast, "writingAppcast", "Writing the update feed", "P10", false, true, false,
     UserStep::signAndPackage},
    {JobStage::stagingFiles, "stagingFiles", "Preparing the files to upload", "P11", false, true, false,
     UserStep::signAndPackage},
    {JobStage::completed, "completed", "Ready to upload", std::nullopt, true, true, true, UserStep::signAndPackage},
    {JobStage::failed, "failed", "A final check failed", std::nullopt, true, true, false, UserStep::signAndPackage},
    {JobStage::discarded, "discarded", "Discarded", std::nullopt, true, false, true, UserStep::signAndPackage},
};

TEST(JobStageTest, EveryStageHasItsTextsCodeAndPredicatesInDeclarationOrder) {
    // Has to stop the test on a mismatch, because the loop uses one index for both lists and would
    // read past the end of a shorter table.
    ASSERT_EQ(std::size(stageTable), allJobStages.size());
    for (std::size_t i = 0; i < allJobStages.size(); ++i) {
        const auto& row = stageTable[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(allJobStages[i], row.stage);
        EXPECT_EQ(json::rawValue(row.stage), row.raw);
        // The raw value is checked in both directions, so two stages sharing one text would fail
        // here.
        EXPECT_EQ(json::fromRawValue<JobStage>(row.raw), row.stage);
        EXPECT_EQ(plainName(row.stage), row.plainName);
        EXPECT_EQ(pipelineLabel(row.stage), row.label);
        EXPECT_EQ(isHalted(row.stage), row.halted);
        EXPECT_EQ(isAfterSubmission(row.stage), row.afterSubmission);
        EXPECT_EQ(isTerminal(row.stage), row.terminal);
        EXPECT_EQ(userStep(row.stage), row.step);
    }
}

TEST(JobStageTest, WorkStagesAreTheTwelveWorkingStagesInOrder) {
    // Collects the rows that aren't halted, in table order. Of the 18 stages six are halted, which
    // leaves the twelve that workStages must list in the same order.
    std::vector<JobStage> working;
    for (const auto& row : stageTable)
        if (!row.halted)
            working.push_back(row.stage);
    EXPECT_EQ(std::vector<JobStage>(workStages.begin(), workStages.end()), working);
    // The count is stated on its own so that a change to the table and to workStages together
    // still gets noticed.
    EXPECT_EQ(workStages.size(), 12u);
}

TEST(JobStageTest, RawValuesAreCaseSensitive) {
    EXPECT_EQ(json::fromRawValue<JobStage>("Preparing"), std::nullopt);
    EXPECT_EQ(json::fromRawValue<JobStage>("waitingforapple"), std::nullopt);
    // The same unknown text has two outcomes: fromRawValue returns nothing, while decoding throws.
    EXPECT_THROW(json::decode<JobStage>(Json("Preparing")), JsonError);
    EXPECT_EQ(json::decode<JobStage>(Json("waitingForApple")), JobStage::waitingForApple);
}

TEST(JobStageTest, UserStepsAreIntegersWithTitles) {
    struct Row {
        UserStep step;
        std::int64_t raw;
        std::string_view title;
    };
    // These numbers are the stored form of a step, so reordering the steps would change the
    // meaning of saved data.
    const Row rows[] = {
        {UserStep::build, 0, "Build"},
        {UserStep::notarize, 1, "Notarize with Apple"},
        {UserStep::signAndPackage, 2, "Sign and package"},
    };
    // Guards the shared index below in the same way as in the stage table.
    ASSERT_EQ(allUserSteps.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(allUserSteps[i], rows[i].step);
        EXPECT_EQ(title(rows[i].step), rows[i].title);
        EXPECT_EQ(json::encode(rows[i].step), Json(rows[i].raw));
        EXPECT_EQ(json::decode<UserStep>(Json(rows[i].raw)), rows[i].step);
        EXPECT_EQ(userStepFromRawValue(rows[i].raw), rows[i].step);
    }
    // The values just outside the range 0 to 2 are refused on both sides, and decoding also
    // refuses a number written as text.
    EXPECT_EQ(userStepFromRawValue(3), std::nullopt);
    EXPECT_EQ(userStepFromRawValue(-1), std::nullopt);
    EXPECT_THROW(json::decode<UserStep>(Json(3)), JsonError);
    EXPECT_THROW(json::decode<UserStep>(Json("1")), JsonError);
}

TEST(JobStageTest, StageTablesAreObjectsKeyedByRawValue) {
    // Uses two stages, so that the encoded size of 2 shows one key for each entry.
    const std::map<JobStage, Timestamp> table{{JobStage::preparing, samples::at(100)},
                                              {JobStage::archiving, samples::at(200)}};
    const Json encoded = json::encode(table);
    // Has to be an object before the key checks below mean anything.
    ASSERT_TRUE(encoded.is_object());
    EXPECT_EQ(encoded.size(), 2u);
    EXPECT_TRUE(encoded.contains("preparing"));
    EXPECT_TRUE(encoded.contains("archiving"));
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((json::decode<std::map<JobStage, Timestamp>>(encoded)), table);

    Json bad = encoded;
    // The misspelled key is added beside the correct one with a valid time as its value, so the
    // key alone causes the refusal.
    bad["Archiving"] = bad["archiving"];
    EXPECT_THROW((json::decode<std::map<JobStage, Timestamp>>(bad)), JsonError);
}

// --- Overlays -----------------------------------------------------------------------------------

TEST(JobOverlayTest, EachCaseRoundTripsInTheKeyedForm) {
    const auto p = samples::problem();
    // One overlay of each case, in the same order as the names below, since the loop pairs them by
    // index.
    const JobOverlay overlays[] = {
        JobOverlay::needsUserAction(p),
        JobOverlay::retrying(p, 2, samples::at(1'700'000'000)),
        JobOverlay::recoverableFailed(p),
    };
    const std::string_view names[] = {"needsUserAction", "retrying", "recoverableFailed"};
    for (std::size_t i = 0; i < std::size(overlays); ++i) {
        SCOPED_TRACE(names[i]);
        const Json encoded = json::encode(overlays[i]);
        // The case is stored as the single key of the object, with its payload underneath. Both
        // checks stop the test, because the next line reads through that key.
        ASSERT_EQ(encoded.size(), 1u);
        ASSERT_TRUE(encoded.contains(names[i]));
        // The problem is stored under "_0" in all three cases, which lets problem() give the same
        // answer for each.
        EXPECT_EQ(encoded[std::string(names[i])]["_0"], json::encode(p));
        EXPECT_EQ(json::decode<JobOverlay>(encoded), overlays[i]);
        EXPECT_EQ(overlays[i].problem(), p);
        EXPECT_EQ(overlays[i].isRetrying(), names[i] == "retrying");
    }
}

TEST(JobOverlayTest, RetryingCarriesAttemptAndNextAttemptBesideTheProblem) {
    const Json encoded = json::encode(JobOverlay::retrying(samples::problem(), 2, samples::at(1'700'000'000)));
    const Json& payload = encoded["retrying"];
    // Three keys are the problem under "_0", the attempt and the next attempt.
    EXPECT_EQ(payload.size(), 3u);
    EXPECT_EQ(payload["attempt"], Json(2));
    // 1,700,000,000 seconds after the Unix epoch, written in UTC with three digits for
    // milliseconds even when they are zero.
    EXPECT_EQ(payload["nextAttempt"], Json("2023-11-14T22:13:20.000Z"));
}

TEST(JobOverlayTest, MalformedOverlaysAreRefused) {
    const Json problem = json::encode(samples::problem());
    const Json nextAttempt = "2023-11-14T22:13:20.000Z";
    struct Row {
        std::string_view name;
        Json value;
    };
    // Each row breaks one rule of the keyed form: exactly one known case name, a problem that is
    // present and not null, and for retrying both a whole-number attempt and a next attempt.
    const Row rows[] = {
        {"two cases", Json{{"needsUserAction", {{"_0", problem}}}, {"retrying", {{"_0", problem}}}}},
        {"no case", Json::object()},
        {"unknown case", Json{{"waiting", {{"_0", problem}}}}},
        {"case in other letter case", Json{{"NeedsUserAction", {{"_0", problem}}}}},
        {"problem missing", Json{{"needsUserAction", Json::object()}}},
        {"problem null", Json{{"recoverableFailed", {{"_0", nullptr}}}}},
        {"attempt missing", Json{{"retrying", {{"_0", problem}, {"nextAttempt", nextAttempt}}}}},
        {"next attempt missing", Json{{"retrying", {{"_0", problem}, {"attempt", 1}}}}},
        {"attempt not an integer",
         Json{{"retrying", {{"_0", problem}, {"attempt", 1.5}, {"nextAttempt", nextAttempt}}}}},
        {"not an object", Json("needsUserAction")},
    };
    // Each row has to throw a JsonError, so a malformed overlay is never read as some default
    // case.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(json::decode<JobOverlay>(row.value), JsonError);
    }
    try {
        // Just the error text is checked here, using the row with two cases. That it throws at all
        // is already required by the loop above.
        json::decode<JobOverlay>(rows[0].value);
    } catch (const JsonError& e) {
        EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
    }
}

TEST(JobOverlayTest, ExtraPayloadKeysAreIgnored) {
    // A payload may carry keys this code doesn't know, such as "later", and still decode to the
    // same overlay. This tolerance covers the payload only: a second key beside the case name is
    // refused.
    const Json value{{"needsUserAction", {{"_0", json::encode(samples::problem())}, {"later", true}}}};
    EXPECT_EQ(json::decode<JobOverlay>(value), JobOverlay::needsUserAction(samples::problem()));
}

TEST(JobOverlayTest, EqualityComparesCaseAndWholePayload) {
    // All pairs start from the same problem, so each inequality below comes down to one
    // difference: the case, the next attempt, the attempt number or the problem's title.
    const auto p = samples::problem();
    EXPECT_NE(JobOverlay::needsUserAction(p), JobOverlay::recoverableFailed(p));
    EXPECT_NE(JobOverlay::needsUserAction(p), JobOverlay::retrying(p, 1, samples::at(10)));
    // One second between the next attempts is enough to make the overlays unequal.
    EXPECT_NE(JobOverlay::retrying(p, 1, samples::at(10)), JobOverlay::retrying(p, 1, samples::at(11)));
    EXPECT_NE(JobOverlay::retrying(p, 1, samples::at(10)), JobOverlay::retrying(p, 2, samples::at(10)));
    EXPECT_NE(JobOverlay::needsUserAction(p), JobOverlay::needsUserAction(samples::problem("Other")));
    // Two separately built overlays with equal contents compare equal, so the comparison goes by
    // value.
    EXPECT_EQ(JobOverlay::retrying(p, 1, samples::at(10)), JobOverlay::retrying(p, 1, samples::at(10)));
}

// --- Log entries --------------------------------------------------------------------------------

TEST(JobLogEntryTest, StageIsLeftOutWhenAbsentAndReadNullAsAbsent) {
    const JobLogEntry plain{samples::at(0), "Starting", std::nullopt};
    const Json encoded = json::encode(plain);
    // Comparing the whole object shows that an absent stage leaves no key behind, not even one
    // holding null.
    EXPECT_EQ(encoded, (Json{{"date", "1970-01-01T00:00:00.000Z"}, {"message", "Starting"}}));
    EXPECT_EQ(json::decode<JobLogEntry>(encoded), plain);

    Json withNull = encoded;
    // Reading is more lenient than writing: a null stage counts as absent, and the unknown key is
    // ignored.
    withNull["stage"] = nullptr;
    withNull["extra"] = 1;
    EXPECT_EQ(json::decode<JobLogEntry>(withNull), plain);

    const JobLogEntry staged{samples::at(5), "Archiving", JobStage::archiving};
    // The stage is stored by its raw value, the same text that the stage table lists.
    EXPECT_EQ(json::encode(staged)["stage"], Json("archiving"));
    EXPECT_EQ(json::decode<JobLogEntry>(json::encode(staged)), staged);
}

TEST(JobLogEntryTest, RequiredKeysAndStageTextAreChecked) {
    // The date has no milliseconds here, so reading accepts the shorter form although encoding
    // writes three digits.
    const Json good{{"date", "1970-01-01T00:00:00Z"}, {"message", "m"}, {"stage", "archiving"}};
    // Shows that the starting object is valid, so each failure below comes from the one change
    // made to a copy of it.
    EXPECT_NO_THROW(json::decode<JobLogEntry>(good));
    // Unlike the stage, these two keys may be neither missing nor null.
    for (const char* key : {"date", "message"}) {
        SCOPED_TRACE(key);
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(json::decode<JobLogEntry>(missing), JsonError);
        Json null = good;
        null[key] = nullptr;
        EXPECT_THROW(json::decode<JobLogEntry>(null), JsonError);
    }
    Json badStage = good;
    // Optional doesn't mean unchecked: a stage that is present but unknown is refused and not
    // dropped.
    badStage["stage"] = "Archiving";
    EXPECT_THROW(json::decode<JobLogEntry>(badStage), JsonError);
    Json badDate = good;
    badDate["date"] = "yesterday";
    EXPECT_THROW(json::decode<JobLogEntry>(badDate), JsonError);
}

} // namespace
} // namespace qm
