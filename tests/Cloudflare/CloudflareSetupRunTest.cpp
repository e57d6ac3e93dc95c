/*
 * Runs plans that make or use a bucket and checks the steps, the account afterwards and the upload
 * key. Making creates the bucket, attaches the domain, waits for the address and makes the key
 * last; using an existing bucket goes straight to the key. A new key is tried against R2 before it
 * is handed out, and deleted again if that check fails or is cancelled. Waiting runs on the
 * fixture's virtual clock, whose recorded durations let the tests count the pauses.
 */
#include "CloudflareSetupSupport.hpp"

#include "Hosting/R2Error.hpp"
#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"

#include <cstdlib>
#include <deque>

namespace qm {
namespace {

using namespace cloudflare_test;
using S = CloudflareSetupStep;
using Outcome = CloudflareHostingResult::Outcome;

class CloudflareSetupRunTest : public SetupFixture {
protected:
    std::vector<S> reported;
    // The callback writes into this fixture, so it must not outlive the test. Steps from a second
    // run are added to the first unless reported is cleared.
    CloudflareSetup::Progress progress() {
        return [this](S step) { reported.push_back(step); };
    }
    CloudflareSetup::Zones zones() { return {{"dl.example.org", zone}}; }
};

TEST_F(CloudflareSetupRunTest, MakeAttachesWaitsAndMakesAProvenKey) {
    const auto s = setup();
    const auto plan = s.plan(address(false), account, {});
    const auto result =
        inVirtualTime([&] { return s.run(plan, address(false), zones(), "My App", account, progress(), {}); });
    // The run must report exactly the steps its plan announced, in the same order.
    EXPECT_EQ(reported, plan.steps());
    EXPECT_EQ(reported, (std::vector<S>{S::bucket, S::domain, S::address, S::key}));
    EXPECT_EQ(cf->bucketNames(), std::vector<std::string>{"dl-example-org"});
    EXPECT_EQ(cf->domainNames("dl-example-org"), std::vector<std::string>{"dl.example.org"});
    ASSERT_EQ(cf->keyIDs(), std::vector<std::string>{result.settings.keyID});
    EXPECT_EQ(result.folder.text(), "https://dl.example.org/app/");
    EXPECT_EQ(result.settings, (R2UploadSettings{account, "dl-example-org", result.settings.keyID, true}));
    // As many characters as a SHA-256 digest has in hexadecimal.
    EXPECT_EQ(result.secret.size(), 64u);
    EXPECT_TRUE(result.addressAnswered);
    EXPECT_EQ(result.outcome, Outcome::made());

    // A second run (Try Again) makes no second marker and a new key.
    reported.clear();
    // The old plan is run again without planning anew, so making a bucket and attaching a domain
    // that already exist must both succeed.
    const auto again =
        inVirtualTime([&] { return s.run(plan, address(false), zones(), "My App", account, progress(), {}); });
    EXPECT_NE(again.settings.keyID, result.settings.keyID);
    EXPECT_EQ(cf->domainNames("dl-example-org"), std::vector<std::string>{"dl.example.org"});
}

TEST_F(CloudflareSetupRunTest, AnAddressThatNeverAnswersTakesEveryProbe) {
    edit([](auto& w) { w.silent = {"dl.example.org"}; });
    const auto s = setup();
    const auto result = inVirtualTime(
        [&] { return s.run(CloudflareSetupPlan::make("b"), address(false), zones(), "App", account, progress(), {}); });
    EXPECT_FALSE(result.addressAnswered);
    // The comparison covers each wait of the run: 59 pauses of 100 ms, 5.9 seconds of virtual
    // time. The key check that follows was accepted at once and added none.
    EXPECT_EQ(clock->requestedDurations(), std::vector<Clock::Duration>(59, std::chrono::milliseconds(100)));
}

// The zones map is empty, so the run fails at the domain step before it has anything to wait for.
// The key step comes last in this plan, so there is no key to delete.
TEST_F(CloudflareSetupRunTest, MakeStopsWithTheHostsSentenceWhenItHasNoZone) {
    const auto s = setup();
    EXPECT_EQ(
        failure([&] { s.run(CloudflareSetupPlan::make("b"), address(false), {}, "App", account, progress(), {}); }),
        CloudflareError::blocked("dl.example.org isn't in this Cloudflare account yet. Add its domain to "
                                 "Cloudflare, then click Try Again."));
    EXPECT_EQ(cf->bucketNames(), std::vector<std::string>{"b"}); // made before the domain step
    EXPECT_TRUE(cf->keyIDs().empty());
}

TEST_F(CloudflareSetupRunTest, UseOnlyMakesAKey) {
    cf->makeBucket("served", account, {});
    const auto s = setup();
    const auto result = s.run(CloudflareSetupPlan::use("served"), address(), zones(), "App", account, progress(), {});
    EXPECT_EQ(reported, std::vector<S>{S::key});
    // True although nothing was ever attached to this bucket: a "use" plan takes the address as
    // answering and does not probe it.
    EXPECT_TRUE(result.addressAnswered);
    EXPECT_EQ(result.outcome, Outcome::found());
    EXPECT_TRUE(cf->domainNames("served").empty());

    // Each run's key has a name of its own, so a key whose create answer was lost can be found by its name
    // without touching the key an earlier run made for the same app.
    const auto again = s.run(CloudflareSetupPlan::use("served"), address(), zones(), "App", account, {}, {});
    const std::string first = cf->keyName(result.settings.keyID);
    const std::string second = cf->keyName(again.settings.keyID);
    EXPECT_TRUE(first.starts_with("Quillmark App ")) << first;
    EXPECT_TRUE(second.starts_with("Quillmark App ")) << second;
    EXPECT_NE(first, second);
}

// The setup is created before the faults are edited in and still meets them, because the account
// is consulted on each call.
TEST_F(CloudflareSetupRunTest, FaultsEditedIntoTheAccount) {
    const auto s = setup();
    edit([](auto& w) { w.r2Off = true; });
    EXPECT_EQ(failure([&] { s.run(CloudflareSetupPlan::make("b"), address(false), zones(), "App", account, {}, {}); }),
              CloudflareError::r2Off());
    EXPECT_EQ(failure([&] { s.plan(address(false), account, {}); }), CloudflareError::r2Off());
    // R2 is switched on again so that the expired sign-in is the one fault left to report.
    edit([](auto& w) {
        w.r2Off = false;
        w.expired = true;
    });
    EXPECT_EQ(failure([&] { s.plan(address(false), account, {}); }), CloudflareError::signInExpired());
    EXPECT_EQ(failure([&] { s.zoneState("dl.example.org", account, {}); }), CloudflareError::signInExpired());
}

/// An R2 host whose lookups answer from a script, one entry per try.
class ScriptedR2 final : public R2Host {
public:
    // An entry with an error is thrown; an empty entry, like a script that has run out, answers
    // "no such object". The members are mutable because the lookup is const.
    mutable std::deque<std::optional<R2Error>> script;
    mutable int tries = 0;
    std::function<void()> onTry;

    std::vector<R2ListedObject> listObjects(const std::string&, const std::string&, int,
                                            std::stop_token) const override {
        return {};
    }
    // The object asked for need not exist. An answer that it isn't there proves the key was
    // accepted, so returning nothing is the success case.
    std::optional<R2ObjectInfo> headObject(const std::string&, const std::string& key, std::stop_token) const override {
        EXPECT_EQ(key, ".quillmark-key-check");
        ++tries;
        // Called after the count went up, so the callback sees the number of the current try.
        if (onTry)
            onTry();
        if (script.empty())
            return std::nullopt;
        auto next = script.front();
        script.pop_front();
        if (next)
            throw *next;
        return std::nullopt;
    }
    R2PutOutcome putObject(const R2Upload&, const std::string&, const UploadProgress&, std::stop_token) const override {
        return R2PutOutcome::written;
    }
};

TEST_F(CloudflareSetupRunTest, TheKeyCheckWaitsForR2ToKnowTheKey) {
    auto r2 = std::make_shared<ScriptedR2>();
    auto s = setup();
    R2Credentials used;
    // Each run gets the same scripted host, so its tries add up over the runs and are set back to
    // 0 between them.
    s.storage = [&](const R2UploadSettings&, const R2Credentials& c) -> std::shared_ptr<const R2Host> {
        used = c;
        return r2;
    };
    // Four refusals use up the script and the fifth try succeeds, which gives 5 tries with 4 waits
    // between them.
    for (int i = 0; i < 4; ++i)
        r2->script.push_back(R2Error::accessDenied("not yet"));
    const auto result =
        inVirtualTime([&] { return s.run(CloudflareSetupPlan::use("b"), address(), zones(), "App", account, {}, {}); });
    EXPECT_EQ(r2->tries, 5);
    EXPECT_EQ(clock->requestedDurations().size(), 4u);
    EXPECT_EQ(used.accessKeyID, result.settings.keyID);
    EXPECT_EQ(used.secretAccessKey, result.secret);

    // Refused on every try: 12 tries, 11 waits, the key deleted.
    r2->tries = 0;
    // A 401 is retried just as the access-denied error above was.
    for (int i = 0; i < 12; ++i)
        r2->script.push_back(R2Error::service(401, "Unauthorized", "no"));
    const auto refused = failure([&] {
        inVirtualTime([&] { return s.run(CloudflareSetupPlan::use("b"), address(), zones(), "App", account, {}, {}); });
    });
    EXPECT_EQ(refused.kind(), CloudflareError::Kind::keyRefused);
    EXPECT_EQ(r2->tries, 12);
    // The clock keeps counting over both runs: 4 waits from the first and 11 from this one.
    EXPECT_EQ(clock->requestedDurations().size(), 4u + 11u);
    EXPECT_EQ(cf->keyIDs(), std::vector<std::string>{result.settings.keyID});

    // Another R2 failure ends the check at once.
    r2->tries = 0;
    // A bucket that doesn't exist won't appear by waiting, so one try is enough, and the call
    // needs no virtual time.
    r2->script = {R2Error::noSuchBucket("b")};
    EXPECT_EQ(failure([&] { s.run(CloudflareSetupPlan::use("b"), address(), zones(), "App", account, {}, {}); }),
              CloudflareError::keyRefused(R2Error::noSuchBucket("b").what()));
    EXPECT_EQ(r2->tries, 1);
    EXPECT_EQ(cf->keyIDs(), std::vector<std::string>{result.settings.keyID});
}

TEST_F(CloudflareSetupRunTest, CancellingTheKeyCheckDeletesTheKey) {
    auto r2 = std::make_shared<ScriptedR2>();
    std::stop_source source;
    // The callback is stored inside r2 itself, so it refers to the pointer instead of holding a
    // copy, which would keep the object alive forever.
    r2->onTry = [&] {
        if (r2->tries == 2)
            source.request_stop();
    };
    // Five refusals are more than the two tries that happen before the stop, so the check can't
    // succeed first. The result is a cancellation, not a refused key.
    for (int i = 0; i < 5; ++i)
        r2->script.push_back(R2Error::accessDenied("not yet"));
    auto s = setup();
    s.storage = [&](const R2UploadSettings&, const R2Credentials&) -> std::shared_ptr<const R2Host> { return r2; };
    EXPECT_EQ(failure([&] {
                  inVirtualTime([&] {
                      return s.run(CloudflareSetupPlan::use("b"), address(), zones(), "App", account, {},
                                   source.get_token());
                  });
              }),
              CloudflareError::signInCancelled());
    EXPECT_TRUE(cf->keyIDs().empty());
}

// Here the caller gives a zone, a host and a folder name instead of a plan. The bucket is again
// named after the host, and the folder becomes the path of the address.
TEST_F(CloudflareSetupRunTest, MakeOnATypedDomain) {
    const auto s = setup();
    const auto result =
        inVirtualTime([&] { return s.makeOnDomain(zone, "new.example.org", "myapp", "App", account, progress(), {}); });
    EXPECT_EQ(result.folder.text(), "https://new.example.org/myapp/");
    EXPECT_EQ(result.settings.bucket, "new-example-org");
    EXPECT_EQ(cf->domainNames("new-example-org"), std::vector<std::string>{"new.example.org"});
    // The capital letter is refused, not turned into a small one.
    EXPECT_EQ(failure([&] { s.makeOnDomain(zone, "New.example.org", "a", "App", account, {}, {}); }),
              CloudflareError::unreadableResponse("The address New.example.org"));
}

} // namespace
} // namespace qm
