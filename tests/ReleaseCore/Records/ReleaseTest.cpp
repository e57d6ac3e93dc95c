/*
 * Checks how a release is written to JSON, what is refused on reading, and how setTrack fills the
 * fields that depend on a track. The tests start from fullRelease, which has no track, and add one
 * where track keys are needed. The two key lists together name what a main-feed release writes;
 * they serve as an exact set in the first test and as input to the shared required and optional
 * checks in the second.
 */
#include "RecordSamples.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

using records::fullRelease;
using records::keysOf;

// These 19 keys are written for each sample here, and decoding fails when one is missing or null.
const std::vector<std::string> requiredReleaseKeys{
    "schemaVersion", "id",           "projectID",       "version",
    "build",         "notes",        "completedAt",     "minimumSystemVersion",
    "architectures", "format",       "archiveFilename", "latestFilename",
    "enclosureURL",  "length",       "sha256",          "edSignature",
    "feedStatus",    "uploadStatus", "simulated"};

// Written only when set. The track keys are kept out of this list because a main-feed release must
// not write them.
const std::vector<std::string> mainFeedOptionalKeys{
    "notesFormat", "notarySubmissionID", "sparkleVersion", "xcodeVersion", "gitBranch",
    "gitCommit",   "gitDirty",           "stagedFolder",   "verifiedAt",   "automaticUploadStartedAt"};

TEST(ReleaseTest, AMainFeedReleaseRoundTripsWithoutTrackKeys) {
    const Release r = fullRelease();
    EXPECT_EQ(records::roundTrip(r), r);
    std::set<std::string> expected(requiredReleaseKeys.begin(), requiredReleaseKeys.end());
    expected.insert(mainFeedOptionalKeys.begin(), mainFeedOptionalKeys.end());
    const auto j = json::encode(r);
    // Exact equality of 19 + 10 = 29 keys, so a stray trackID or channel would fail.
    EXPECT_EQ(keysOf(j), expected);
    EXPECT_EQ(j["length"], 5'000'000'000LL);
    EXPECT_EQ(j["notesFormat"], "markdown");
    EXPECT_EQ(j["feedStatus"], "inFeed");
    EXPECT_EQ(j["uploadStatus"], "verifiedLive");
    // Encodes again after reading, so decoding can't have filled in track keys that were absent.
    EXPECT_EQ(keysOf(json::encode(records::roundTrip(r))), expected);
}

TEST(ReleaseTest, RequiredKeysAreRefusedAndOptionalKeysMayBeMissingOrNull) {
    Release r = fullRelease();
    // Needed before encoding: without a track, the three track keys added below wouldn't be in the
    // JSON, and erasing them would test nothing.
    r.setTrack(records::channelTrack());
    const auto full = json::encode(r);
    records::expectRequired<Release>(full, requiredReleaseKeys);
    auto optional = mainFeedOptionalKeys;
    optional.insert(optional.end(), {"trackID", "trackName", "channel"});
    records::expectOptional<Release>(full, optional);
}

TEST(ReleaseTest, EnumerationsAcceptOnlyTheirRawValues) {
    const auto full = json::encode(fullRelease());
    // Covers wrong case, enumerator names in place of stored ones, wrong types, a fraction as
    // length and a date with month 13.
    const std::vector<std::pair<std::string, json::Json>> bad{{"notesFormat", "Markdown"},
                                                              {"notesFormat", "plainText"},
                                                              {"feedStatus", "InFeed"},
                                                              {"uploadStatus", "live"},
                                                              {"format", "ZIP"},
                                                              {"length", 1.5},
                                                              {"simulated", "true"},
                                                              {"architectures", "arm64"},
                                                              {"verifiedAt", "2024-13-01"},
                                                              {"automaticUploadStartedAt", 5}};
    for (const auto& [key, value] : bad) {
        json::Json j = full;
        j[key] = value;
        EXPECT_THROW(json::decode<Release>(j), JsonError) << key << " " << value;
    }
    // The accepted counterpart to the plainText row: the same change with the stored spelling
    // decodes.
    json::Json plain = full;
    plain["notesFormat"] = "plain-text";
    EXPECT_EQ(json::decode<Release>(plain).notesFormat, NotesFormat::plainText);
}

TEST(ReleaseTest, TrackFieldsComeFromTheTrack) {
    struct Case {
        std::optional<Track> track;
        bool hasTrack;
        std::optional<std::string> channel, separateFeedURL;
    };
    // A separate feed's URL is the folder plus /appcast.xml. With "not a folder" no URL can be
    // formed, yet the track's id and name are still recorded.
    const std::vector<Case> cases{
        {std::nullopt, false, std::nullopt, std::nullopt},
        {records::channelTrack("Beta", "early"), true, "early", std::nullopt},
        {records::separateTrack("https://example.com/nightly"), true, std::nullopt,
         "https://example.com/nightly/appcast.xml"},
        {records::separateTrack("not a folder"), true, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Release r = fullRelease();
        r.setTrack(records::channelTrack()); // earlier values never leak through
        // Has to clear as well as set: nullopt must remove the id, name and channel left by the
        // call above, and a separate feed must remove the channel.
        r.setTrack(c.track);
        EXPECT_EQ(r.trackID.has_value(), c.hasTrack);
        EXPECT_EQ(r.trackName.has_value(), c.hasTrack);
        if (c.track) {
            EXPECT_EQ(r.trackID, c.track->id);
            EXPECT_EQ(r.trackName, c.track->name);
        }
        EXPECT_EQ(r.channel, c.channel);
        EXPECT_EQ(r.separateFeedURL, c.separateFeedURL);
    }
}

TEST(ReleaseTest, TitlesAndEquality) {
    // Titles are display text, apart from the stored values: inFeed in JSON, "In feed" here.
    EXPECT_EQ(title(FeedStatus::inFeed), "In feed");
    EXPECT_EQ(title(FeedStatus::removed), "Removed from feed");
    EXPECT_EQ(title(UploadStatus::staged), "Staged");
    EXPECT_EQ(title(UploadStatus::verifiedLive), "Verified live");
    EXPECT_EQ(title(NotesFormat::plainText), "Plain text");
    EXPECT_EQ(title(NotesFormat::markdown), "Markdown");

    Release other = fullRelease();
    // Clearing a single optional field must be enough to make two releases unequal.
    other.verifiedAt.reset();
    EXPECT_NE(other, fullRelease());
}

} // namespace
} // namespace qm
