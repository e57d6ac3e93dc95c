/*
 * Checks the state shown while files go to a host: upload events change each file's status, and
 * progress is kept in whole hundredths. `apply` returns whether something changed, so small steps
 * that leave the hundredth alone cause no update.
 */
#include "Quillmark/Model/HostUploadState.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qm {
namespace {

TEST(HostUploadStateTest, ProgressIsWholeHundredthsRoundedDown) {
    struct Case {
        std::int64_t sent, total;
        int hundredths;
    };
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    // A total of zero or less gives 0, and values outside the range are held to 0 and 100. For the
    // largest totals, multiplying by 100 first would overflow; half of the odd maximum rounds down
    // to 49.
    const Case cases[] = {
        {29, 100, 29},   // 0.29 × 100 in floating point is 28.999…
        {999, 1000, 99}, // never 1 before the end
        {1000, 1000, 100},  {0, 0, 0},     {5, 0, 0},          {5, -1, 0},
        {-3, 10, 0},        {20, 10, 100}, {big - 1, big, 99}, // no overflow for huge files
        {big / 2, big, 49},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uploadHundredths(c.sent, c.total), c.hundredths) << c.sent << "/" << c.total;
}

TEST(HostUploadStateTest, EventsMoveFilesAndEqualProgressWritesNothing) {
    HostUploadState state = HostUploadState::starting({"A-1.zip", "A.zip", "appcast.xml"});
    EXPECT_TRUE(state.isRunning());
    EXPECT_EQ(state.status.at("A.zip"), HostUploadState::FileStatus::waiting());

    EXPECT_TRUE(state.apply(UploadEvent::uploading("A-1.zip", 0, 1000)));
    EXPECT_TRUE(state.apply(UploadEvent::uploading("A-1.zip", 10, 1000)));
    // 19 of 1000 is 1.9 hundredths, rounded down to the 1 already stored.
    EXPECT_FALSE(state.apply(UploadEvent::uploading("A-1.zip", 19, 1000))); // still 0.01
    EXPECT_EQ(state.status.at("A-1.zip"), HostUploadState::FileStatus::uploading(1));
    EXPECT_DOUBLE_EQ(state.status.at("A-1.zip").fraction(), 0.01);
    EXPECT_TRUE(state.apply(UploadEvent::uploaded("A-1.zip")));
    EXPECT_FALSE(state.apply(UploadEvent::uploaded("A-1.zip")));
    EXPECT_TRUE(state.apply(UploadEvent::alreadyThere("A.zip")));

    // A name the upload didn't list is added.
    EXPECT_TRUE(state.apply(UploadEvent::uploaded("extra.txt")));
    EXPECT_EQ(state.status.at("extra.txt"), HostUploadState::FileStatus::uploaded());
    // The extra name gets a status, but the list of files keeps its three entries.
    EXPECT_EQ(state.files.size(), 3u);

    // A copy, so that a problem and a normal finish are each shown to end the run alone.
    HostUploadState failed = state;
    failed.problem.emplace().title = "failed";
    EXPECT_FALSE(failed.isRunning());
    state.finished = true;
    EXPECT_FALSE(state.isRunning());
}

} // namespace
} // namespace qm
