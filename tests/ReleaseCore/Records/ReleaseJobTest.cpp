/*
 * Checks how a release job is stored as JSON and read back, and how its stage, overlay and own
 * problem decide whether it is active, waits on the user and has a problem to show. newJob holds
 * little more than the constructor needs, while fullJob also fills the optional fields. Encoding
 * the first gives the keys that must always exist, and the second adds the optional ones;
 * alwaysPresent separates the two groups. The tests for bad input start from good JSON, damage a
 * copy and expect the whole record to fail.
 */
#include "ReleaseCore/Records/ReleaseJob.hpp"
#include "JobSamples.hpp"
#include "RecordSamples.hpp"

#include <gtest/gtest.h>

#include <set>

namespace qm {
namespace {

using json::Json;

// The keys that a new job writes even when their value is empty, and whose absence fails decoding.
// A key that stored jobs may lack doesn't belong here. The optional keys are found by taking these
// away from a full job's keys.
const std::set<std::string> alwaysPresent{
    "build",
    "createdAt",
    "format",
    "id",
    "log",
    "notes",
    "projectID",
    "retryCount",
    "schemaVersion",
    "simulated",
    "stage",
    "stageFinishedAt",
    "stageStartedAt",
    "updatedAt",
    "version",
    "versionWrittenToProject",
};

using records::keysOf;

Track betaTrack() {
    Track track;
    track.id = *Uuid::parse("11111111-2222-3333-4444-555555555555");
    track.name = "Beta";
    track.scheme = "App";
    track.configuration = "Release";
    track.format = ArchiveFormat::dmg;
    track.destination = TrackDestination::channel("beta");
    track.createdAt = samples::at(1000);
    return track;
}

// The two nullopts are the notes format and the track, as the same positions in fullJob show.
// samples::at counts seconds, unlike records::at, which counts milliseconds.
ReleaseJob newJob() {
    return ReleaseJob(*Uuid::parse("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"),
                      *Uuid::parse("12345678-1234-4234-8234-123456789ABC"), "1.2", "42", "Fixes.", std::nullopt,
                      std::nullopt, ArchiveFormat::zip, false, samples::at(1'700'000'000));
}

// A job that went all the way: every field has a value.
ReleaseJob fullJob() {
    ReleaseJob job(newJob().id, newJob().projectID, "1.2", "42", "Fixes.\n- one", NotesFormat::markdown, betaTrack(),
                   ArchiveFormat::dmg, true, samples::at(1'700'000'000));
    // Overlay, problem and resumeStage are set together so that each of their keys is written; the
    // record accepts the combination as it is.
    job.stage = JobStage::failed;
    job.overlay = JobOverlay::retrying(samples::problem(), 3, samples::at(1'700'000'600));
    job.problem = samples::fullProblem();
    job.resumeStage = JobStage::stapling;
    // The constructor sets both times from its one argument, so updatedAt needs its own value to
    // show that the two are stored apart.
    job.updatedAt = samples::at(1'700'000'900);
    // Archiving starts at second 2, long before preparing. The round trip must keep this, so
    // decoding can't demand that stage times rise.
    job.stageStartedAt = {{JobStage::preparing, samples::at(1'700'000'001)}, {JobStage::archiving, samples::at(2)}};
    job.stageFinishedAt = {{JobStage::preparing, samples::at(1'700'000'002)}};
    job.archivePath = "/w/App.xcarchive";
    job.exportedAppPath = "/w/export/App.app";
    job.submissionPackagePath = "/w/App.zip";
    job.finalArchivePath = "/w/App.dmg";
    job.submissionID = "2efe2717-52ef-43a5-96dc-0797e4ca1041";
    job.submittedAt = samples::at(1'700'000'100);
    job.notaryStatus = "Accepted";
    job.lastPolledAt = samples::at(1'700'000'200);
    // Three parts stay nullopt, so the nested record is written with gaps and must still compare
    // equal after decoding.
    job.appInfo = VerifiedApp{"com.example.App", "1.2",        "42",         "App",       "", {"arm64"}, "2.6",
                              std::nullopt,      std::nullopt, std::nullopt, "ABCDE12345"};
    job.signedArchive = SignedArchive{std::string(64, 'f'), 5'000'000'000, "sig=="};
    job.appcastPath = "/w/appcast.xml";
    job.staged = StagedUpload{"/r", "/r/App-1.2.dmg", "/r/App-beta-latest.dmg", "/r/appcast.xml"};
    job.xcodeVersion = "15.4";
    job.gitBranch = "main";
    job.gitCommit = "0123abc";
    job.gitDirty = false;
    job.versionWrittenToProject = true;
    job.retryCount = 3;
    // The second entry has no stage, so log lines with and without one are both stored.
    job.log = {{samples::at(1'700'000'001), "Checking", JobStage::preparing}, {samples::at(3), "Note", std::nullopt}};
    return job;
}

TEST(ReleaseJobTest, ANewJobStartsAtPreparingWithEmptyHistory) {
    const auto job = newJob();
    EXPECT_EQ(job.schemaVersion, 1);
    EXPECT_EQ(job.stage, JobStage::preparing);
    EXPECT_EQ(job.createdAt, job.updatedAt);
    EXPECT_TRUE(job.stageStartedAt.empty());
    EXPECT_TRUE(job.stageFinishedAt.empty());
    EXPECT_TRUE(job.log.empty());
    EXPECT_EQ(job.retryCount, 0);
    EXPECT_FALSE(job.versionWrittenToProject);
    // For the optionals this tests presence, not value: gitDirty must be unset here, and a stored
    // false would fail.
    EXPECT_FALSE(job.overlay || job.problem || job.resumeStage || job.appInfo || job.gitDirty);
}

TEST(ReleaseJobTest, ANewJobWritesExactlyTheSixteenAlwaysPresentKeys) {
    const Json encoded = json::encode(newJob());
    // Compares the exact set, so an absent optional written as null would fail too.
    EXPECT_EQ(keysOf(encoded), alwaysPresent);
    // Empty tables are written with their own type, {} here and [] for the log. Decoding refuses
    // an array in place of a stage table.
    EXPECT_EQ(encoded["stageStartedAt"], Json::object());
    EXPECT_EQ(encoded["log"], Json::array());
    EXPECT_EQ(encoded["id"], Json("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"));
    EXPECT_EQ(encoded["createdAt"], Json("2023-11-14T22:13:20.000Z"));

    // Setting two optional fields must add just their two keys, 16 + 2 = 18.
    auto withTrack = newJob();
    withTrack.notesFormat = NotesFormat::plainText;
    withTrack.track = betaTrack();
    auto expected = alwaysPresent;
    expected.insert({"notesFormat", "track"});
    const Json trackEncoded = json::encode(withTrack);
    EXPECT_EQ(keysOf(trackEncoded), expected);
    // The stored spelling has a hyphen; plainText, the enumerator's name, is refused in the
    // bad-value rows below.
    EXPECT_EQ(trackEncoded["notesFormat"], Json("plain-text"));
}

TEST(ReleaseJobTest, AFullJobRoundTripsThroughItsStoredText) {
    const auto job = fullJob();
    const Json encoded = json::encode(job);
    // 16 required and 21 optional keys. A new optional field has to be set in fullJob and counted
    // both here and in the optional-key test.
    EXPECT_EQ(keysOf(encoded).size(), 37u);
    // The key is signed, although the field is called signedArchive.
    EXPECT_TRUE(encoded.contains("signed"));
    EXPECT_EQ(encoded["format"], Json("dmg"));
    EXPECT_EQ(encoded["notesFormat"], Json("markdown"));
    EXPECT_EQ(json::decode<ReleaseJob>(json::parse(json::pretty(encoded))), job);
}

TEST(ReleaseJobTest, EachRequiredKeyMissingOrNullFailsTheRecord) {
    // Starts from a new job, so the removed key is the only thing that can fail.
    const Json good = json::encode(newJob());
    for (const auto& key : alwaysPresent) {
        SCOPED_TRACE(key);
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(json::decode<ReleaseJob>(missing), JsonError);
        Json null = good;
        null[key] = nullptr;
        EXPECT_THROW(json::decode<ReleaseJob>(null), JsonError);
    }
}

TEST(ReleaseJobTest, OptionalKeysMissingOrNullReadAsAbsentAndUnknownKeysAreIgnored) {
    const auto full = fullJob();
    Json encoded = json::encode(full);
    // Collected from the encoded job rather than typed out, so a new optional field joins by
    // itself; the count below then has to be raised.
    std::vector<std::string> optionalKeys;
    for (auto it = encoded.begin(); it != encoded.end(); ++it)
        if (!alwaysPresent.contains(it.key()))
            optionalKeys.push_back(it.key());
    ASSERT_EQ(optionalKeys.size(), 21u);
    for (std::size_t i = 0; i < optionalKeys.size(); ++i) {
        // Even positions become null and odd ones are erased: of 21 keys, 11 are null and 10 are
        // missing. All are gone at the same time, so no optional key may depend on another.
        if (i % 2 == 0)
            encoded[optionalKeys[i]] = nullptr;
        else
            encoded.erase(optionalKeys[i]);
    }
    encoded["addedLater"] = {{"x", 1}};
    const auto decoded = json::decode<ReleaseJob>(encoded);
    // gitDirty was a set false in the full job, so this passes for it either way; the other fields
    // had values and must now be absent.
    EXPECT_FALSE(decoded.overlay || decoded.problem || decoded.track || decoded.notesFormat || decoded.gitDirty ||
                 decoded.staged || decoded.signedArchive || decoded.submittedAt);
    EXPECT_EQ(decoded.log, full.log);
    EXPECT_EQ(decoded.stage, full.stage);
}

TEST(ReleaseJobTest, BadValuesAnywhereFailTheRecord) {
    const Json good = json::encode(fullJob());
    struct Row {
        std::string_view name;
        Json::json_pointer pointer;
        Json value;
    };
    // Each row leaves the rest of the record valid. In the stage table row the date is good and
    // only the capital in Archiving is wrong. An overlay is stored under its case name with its
    // values as _0 and so on, hence /overlay/retrying/_0/title.
    const Row rows[] = {
        {"unknown stage", Json::json_pointer("/stage"), "Preparing"},
        {"unknown resume stage", Json::json_pointer("/resumeStage"), "done"},
        {"unknown format", Json::json_pointer("/format"), "pkg"},
        {"unknown notes format", Json::json_pointer("/notesFormat"), "plainText"},
        {"id not a UUID", Json::json_pointer("/id"), "job-1"},
        {"date not a date", Json::json_pointer("/createdAt"), "yesterday"},
        {"retry count a fraction", Json::json_pointer("/retryCount"), 1.5},
        {"schema version a text", Json::json_pointer("/schemaVersion"), "1"},
        {"simulated a number", Json::json_pointer("/simulated"), 1},
        {"stage table key", Json::json_pointer("/stageStartedAt/Archiving"), "2023-11-14T22:13:20Z"},
        {"stage table not an object", Json::json_pointer("/stageFinishedAt"), Json::array()},
        {"problem kind", Json::json_pointer("/problem/kind"), "mystery"},
        {"overlay problem missing title", Json::json_pointer("/overlay/retrying/_0/title"), nullptr},
        {"log entry without message", Json::json_pointer("/log/0/message"), nullptr},
        {"verified app mistyped", Json::json_pointer("/appInfo/architectures"), "arm64"},
        {"signed length text", Json::json_pointer("/signed/length"), "12"},
        {"staged without folder", Json::json_pointer("/staged/folder"), nullptr},
        {"track without name", Json::json_pointer("/track/name"), nullptr},
        {"git dirty text", Json::json_pointer("/gitDirty"), "no"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Json bad = good;
        // Assigning through the pointer replaces the value, or adds the key when it doesn't exist,
        // as with Archiving.
        bad[row.pointer] = row.value;
        EXPECT_THROW(json::decode<ReleaseJob>(bad), JsonError);
    }
}

TEST(ReleaseJobTest, OverlayWithTwoCasesFailsTheRecord) {
    Json bad = json::encode(fullJob());
    // The full job already has a retrying overlay. Both cases are well formed, so only their
    // presence together is at fault.
    bad["overlay"]["needsUserAction"] = {{"_0", json::encode(samples::problem())}};
    EXPECT_THROW(json::decode<ReleaseJob>(bad), JsonError);
}

// Completed and discarded jobs are neither active nor waiting, whatever the overlay. Failed,
// rejected and stopped stages wait on the user even while an overlay says retrying. In the other
// stages the overlay decides: needsUserAction and recoverableFailed wait, retrying doesn't. The
// job's own problem comes before the one the overlay carries, and a completed job still reports a
// carried one.
TEST(ReleaseJobTest, PredicatesFollowStageBeforeOverlay) {
    const auto own = samples::fullProblem();
    // Has to differ from own, or the rows couldn't tell which of the two was returned.
    const auto carried = samples::problem("Carried");
    const auto needs = JobOverlay::needsUserAction(carried);
    const auto retrying = JobOverlay::retrying(carried, 1, samples::at(10));
    const auto gaveUp = JobOverlay::recoverableFailed(carried);
    struct Row {
        JobStage stage;
        std::optional<JobOverlay> overlay;
        std::optional<Problem> problem;
        bool active;
        bool waiting;
        std::optional<Problem> current;
    };
    const Row rows[] = {
        {JobStage::failed, std::nullopt, own, true, true, own},
        {JobStage::completed, std::nullopt, std::nullopt, false, false, std::nullopt},
        {JobStage::completed, needs, std::nullopt, false, false, carried},
        {JobStage::discarded, std::nullopt, std::nullopt, false, false, std::nullopt},
        {JobStage::waitingForApple, retrying, std::nullopt, true, false, carried},
        {JobStage::buildFailed, needs, own, true, true, own},
        {JobStage::stoppedWaiting, std::nullopt, std::nullopt, true, true, std::nullopt},
        {JobStage::notarizationRejected, retrying, own, true, true, own},
        {JobStage::exporting, gaveUp, std::nullopt, true, true, carried},
        {JobStage::exporting, std::nullopt, std::nullopt, true, false, std::nullopt},
        {JobStage::packaging, needs, std::nullopt, true, true, carried},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(json::rawValue(row.stage)) + (row.overlay ? " with overlay" : ""));
        auto job = newJob();
        job.stage = row.stage;
        job.overlay = row.overlay;
        job.problem = row.problem;
        EXPECT_EQ(job.isActive(), row.active);
        EXPECT_EQ(job.isWaitingOnUser(), row.waiting);
        EXPECT_EQ(job.currentProblem(), row.current);
    }
}

TEST(ReleaseJobTest, EqualityCoversLogAndUpdateTime) {
    auto a = fullJob();
    auto b = fullJob();
    EXPECT_EQ(a, b);
    b.log[1].message = "Other";
    EXPECT_NE(a, b);
    auto c = fullJob();
    // One millisecond is enough to make two jobs unequal.
    c.updatedAt += std::chrono::milliseconds(1);
    EXPECT_NE(a, c);
}

} // namespace
} // namespace qm
