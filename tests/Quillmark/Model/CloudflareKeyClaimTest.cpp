#include "Quillmark/Model/CloudflareKeyClaim.hpp"

#include "Diagnostics/DiagnosticFile.hpp"
#include "Platform/Files/Files.hpp"
#include "fakes/DiagnosticCapture.hpp"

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

TEST(CloudflareKeyClaimTest, AClaimThatGoesUnsettledIsLoggedWithoutItsSecret) {
    TemporaryFolder logs{"qm-claim-log-"};
    fakes::SilentSystemLog systemLog;
    DiagnosticFile file;
    file.configure(logs.path());
    const DiagnosticLog log("cloudflare", systemLog, file);
    ManualMainQueue queue;
    const std::string secret = "claim-secret-that-must-never-be-logged-0001";
    {
        // The action holds the result, secret and all, as the set-up's does.
        CloudflareKeyClaim unsettled(
            "fedcba9876543210fedcba9876543210", queue, [secret](bool) -> Task<void> { co_return; }, log);
        CloudflareKeyClaim settled(
            "0123456789abcdef0123456789abcdef", queue, [secret](bool) -> Task<void> { co_return; }, log);
        settled.discard();
        queue.runUntilIdle();
    }
    const auto records = fakes::diagnosticRecords(logs.path());
    ASSERT_EQ(records.size(), 1u) << "only the claim nobody settled";
    EXPECT_EQ(records[0].category, "cloudflare");
    EXPECT_EQ(records[0].message,
              "An upload key the Cloudflare set-up made was neither kept nor deleted; it stays in Cloudflare");
    EXPECT_EQ(records[0].metadata.at("keyID"), "fedcba9876543210fedcba9876543210");
    EXPECT_EQ(files::read(logs.path() / DiagnosticFile::fileName).find(secret), std::string::npos);
}

} // namespace
} // namespace qm::testing
