#include "Quillmark/Model/CloudflareKeyClaim.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::testing {
namespace {

/// A claim whose settle action records each run's keep flag.
struct RecordedClaim {
    ManualMainQueue queue;
    std::vector<bool> runs;
    std::shared_ptr<CloudflareKeyClaim> claim =
        std::make_shared<CloudflareKeyClaim>("KEY1", queue, [this](bool keep) -> Task<void> {
            runs.push_back(keep);
            co_return;
        });
};

TEST(CloudflareKeyClaimTest, SettlesOnceWhateverComesFirst) {
    struct Case {
        const char* name;
        std::function<void(CloudflareKeyClaim&)> steps;
        std::vector<bool> runs;
    };
    const std::vector<Case> cases = {
        {"a save that keeps the key, then a drop",
         [](auto& c) {
             c.hold();
             c.finish(true);
             c.release();
             c.discard();
         },
         {true}},
        {"a drop during a save that keeps the key",
         [](auto& c) {
             c.hold();
             c.discard();
             c.finish(true);
             c.release();
         },
         {true}},
        {"a drop during a save that fails",
         [](auto& c) {
             c.hold();
             c.discard();
             c.release();
         },
         {false}},
        {"a save with another key",
         [](auto& c) {
             c.hold();
             c.finish(false);
             c.release();
         },
         {false}},
        {"a drop with no save",
         [](auto& c) {
             c.discard();
             c.discard();
         },
         {false}},
        {"a failed save without a drop",
         [](auto& c) {
             c.hold();
             c.release();
         },
         {}},
        {"two saves, the drop waits for the second",
         [](auto& c) {
             c.hold();
             c.hold();
             c.discard();
             c.release();
         },
         {}},
    };
    for (const auto& c : cases) {
        RecordedClaim recorded;
        c.steps(*recorded.claim);
        recorded.queue.runUntilIdle();
        EXPECT_EQ(recorded.runs, c.runs) << c.name;
    }
}

TEST(CloudflareKeyClaimTest, TheActionOutlivesTheClaimThatStartedIt) {
    ManualMainQueue queue;
    auto ran = std::make_shared<int>(0);
    {
        auto claim = std::make_shared<CloudflareKeyClaim>("KEY1", queue, [ran](bool) -> Task<void> {
            ++*ran;
            co_return;
        });
        claim->discard();
        EXPECT_TRUE(claim->isSettled());
    }
    queue.runUntilIdle();
    EXPECT_EQ(*ran, 1);
}

} // namespace
} // namespace qm::testing
