/*
 * Checks the engine's small value types directly, without running an engine: retry and polling
 * arithmetic, error wording and equality, the JSON form of notary reports, and the log buffer with
 * several threads writing at once. The tests share no state, and the timing tests are tables whose
 * failing input is printed next to the mismatch.
 */
#include "ReleaseCore/Engine/EngineError.hpp"
#include "ReleaseCore/Engine/EngineTiming.hpp"
#include "ReleaseCore/Engine/LogBuffer.hpp"
#include "ReleaseCore/Records/NotaryLogReport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace qm {
namespace {

using namespace std::chrono_literals;
using Duration = EngineTiming::Duration;

TEST(EngineTimingTest, RetryDelayDoublesFromTheBaseUpToTheCap) {
    const EngineTiming t = EngineTiming::standard();
    // The delay is 5 s doubled attempt - 1 times, so attempt 3 gives 5 * 2 * 2 = 20 s. Attempt 8
    // would give 640 s and is cut to 600 s. Attempts below 1 count as the first, and 5000 must
    // still end at the cap.
    const std::vector<std::pair<std::int64_t, Duration>> cases{
        {-3, 5s}, {0, 5s}, {1, 5s}, {2, 10s}, {3, 20s}, {7, 320s}, {8, 600s}, {20, 600s}, {5000, 600s},
    };
    for (const auto& [attempt, delay] : cases)
        EXPECT_EQ(t.retryDelay(attempt), delay) << attempt;
}

TEST(EngineTimingTest, PollIntervalSwitchesAtTheWholeSecondsOfTheWindow) {
    const EngineTiming t = EngineTiming::standard();
    // NaN compares false with every number, so its row fixes which interval an unusable elapsed
    // time gets.
    const std::vector<std::pair<double, Duration>> cases{
        {0, 30s}, {599.9, 30s}, {600, 120s}, {7200, 120s}, {std::numeric_limits<double>::quiet_NaN(), 120s},
    };
    for (const auto& [elapsed, interval] : cases)
        EXPECT_EQ(t.pollInterval(elapsed), interval) << elapsed;

    EngineTiming fractional = t;
    fractional.pollFastWindow = 600500ms; // the fraction of the window is dropped
    EXPECT_EQ(fractional.pollInterval(600.2), Duration(120s));
}

TEST(EngineTimingTest, ScaledMultipliesEveryDurationButNotTheAttempts) {
    EngineTiming half = EngineTiming::standard().scaled(0.5);
    // The third field, 20, is the number of attempts and stays whole while the five durations
    // around it are halved.
    EXPECT_EQ(half, (EngineTiming{2500ms, 300s, 20, 15s, 300s, 60s}));
}

TEST(EngineErrorTest, DescribesItselfWithTheUsersSentence) {
    InputProblem input = InputProblem::versionEmpty();
    const std::vector<std::pair<EngineError, std::string>> cases{
        {EngineError::invalidInput(input), input.description()},
        {EngineError::unknownProject(), "That app is no longer connected."},
        {EngineError::jobAlreadyRunning(), "A release of this app is already in progress."},
        {EngineError::unknownJob(), "That release no longer exists."},
        {EngineError::notRetryable(), "This release can't be retried. Start a new one."},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(error.what(), text);
    // Equality covers the carried input problem as well as the kind of error.
    EXPECT_EQ(EngineError::invalidInput(input), EngineError::invalidInput(InputProblem::versionEmpty()));
    EXPECT_FALSE(EngineError::invalidInput(input) == EngineError::invalidInput(InputProblem::versionTooLong()));
    EXPECT_FALSE(EngineError::unknownJob() == EngineError::unknownProject());
}

TEST(NotaryLogReportTest, IssuePathIsOptionalAndSeverityRequired) {
    // A missing path leaves its key out of the JSON instead of writing null.
    NotaryIssue noPath{std::nullopt, "Not signed", "error"};
    json::Json encoded = json::encode(noPath);
    EXPECT_EQ(encoded, json::parse(R"({"message":"Not signed","severity":"error"})"));
    EXPECT_EQ(json::decode<NotaryIssue>(encoded), noPath);
    EXPECT_THROW(json::decode<NotaryIssue>(json::parse(R"({"message":"x"})")), JsonError);

    NotaryLogReport report{"Invalid", "Rejected.", {{"a/b", "m", "warning"}, noPath}, Bytes{'{', '}'}};
    EXPECT_EQ(json::decode<NotaryLogReport>(json::encode(report)), report);
    // Status, summary and issues are all given here, so the absent raw log bytes alone must make
    // decoding throw.
    EXPECT_THROW(json::decode<NotaryLogReport>(json::parse(R"({"status":"x","summary":"y","issues":[]})")), JsonError);
}

TEST(LogBufferTest, TakeReturnsLinesInWritingOrderOnce) {
    LogBuffer buffer;
    Uuid a = Uuid::random();
    Uuid b = Uuid::random();
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        // w is captured by value because the loop changes it while earlier threads run. Writers 1
        // and 3 write for a, writers 0 and 2 for b, 200 lines per id.
        writers.emplace_back([&, w] {
            for (int i = 0; i < 100; ++i)
                buffer.append(w % 2 ? a : b, JobLogEntry{{}, std::to_string(w * 1000 + i), {}});
        });
    }
    for (auto& t : writers)
        t.join();
    auto lines = buffer.take(a);
    EXPECT_EQ(lines.size(), 200u);
    int lastOf1 = -1;
    for (const auto& e : lines) {
        int n = std::stoi(e.message);
        // Writer 1 wrote 1000 to 1099 and writer 3 wrote 3000 to 3099. The two may interleave
        // freely, so only one writer's numbers can be expected to rise.
        if (n < 2000) {
            EXPECT_GT(n, lastOf1); // one writer's lines keep their order
            lastOf1 = n;
        }
    }
    // Taking a's lines used them up but must leave b's untouched.
    EXPECT_TRUE(buffer.take(a).empty());
    EXPECT_EQ(buffer.take(b).size(), 200u);
}

} // namespace
} // namespace qm
