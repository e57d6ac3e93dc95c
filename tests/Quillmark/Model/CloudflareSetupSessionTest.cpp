/*
 * Drives a Cloudflare hosting setup session against a simulated account and checks the phases it
 * passes through, from sign-in to a finished bucket, address and key. A test edits the simulated
 * world, builds a session, calls begin() and waits for an expected phase; acceptOffer() or
 * signIn() then carries the session past a phase that waits for the user. A PhaseRecorder holds
 * the phases seen since it was constructed, so where a test creates it decides what the test can
 * prove. The authorizer's sign-in count and its granted and revoked lists show whether each
 * sign-in was reused or given back.
 */
#include "CloudflareSessionFixtures.hpp"

#include "Platform/Files/Files.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm::testing {
namespace {

using Step = CloudflareSetupStep;

// Merges only neighbouring repeats: working(bucket), working(bucket), working(domain) gives
// bucket, domain. A step that came back after another one would be listed twice, so comparing the
// result with the session's own steps also catches steps that run out of order or again.
std::vector<Step> workingSteps(const PhaseRecorder& recorder) {
    std::vector<Step> out;
    // The kind is tested before step() is read, and out.empty() before out.back(), because back()
    // on an empty vector is undefined.
    for (const auto& p : recorder.seen)
        if (p.kind == PhaseCase::working && (out.empty() || out.back() != p.step()))
            out.push_back(p.step());
    return out;
}

TEST_F(CloudflareSessionTest, MakesABucketForATypedAddressOnceTheUserAgrees) {
    edit([](auto& w) { w.zones = {zone("example.org")}; });
    // Spaces, a newline and capitals around a valid host: the lookup must work on a cleaned copy,
    // which yields updates.example.org and, with dots turned into hyphens, the bucket
    // updates-example-org.
    auto s = session("  Updates.Example.ORG \n");
    PhaseRecorder recorder(s);

    s->begin();
    ASSERT_TRUE(settleAt(s, PhaseCase::offerMake));
    // The whole list is compared, so a repeated or extra phase fails as well as a missing one. The
    // start phase is not in it: the recorder sees changes, not the phase the session already had.
    EXPECT_EQ(recorder.kinds(), (std::vector<PhaseCase>{PhaseCase::signingIn, PhaseCase::checking, PhaseCase::planning,
                                                        PhaseCase::offerMake}));
    EXPECT_EQ(s->phase.get(), Phase::offerMake("updates-example-org"));
    EXPECT_EQ(s->domain.get(), "  Updates.Example.ORG \n") << "the session never rewrites what was typed";
    EXPECT_EQ(s->account, SimulatedCloudflare::defaultAccountID) << "the one account is taken without asking";
    // No steps are listed while the offer is open; they appear once the user has accepted.
    EXPECT_TRUE(s->steps.get().empty());

    s->acceptOffer();
    ASSERT_TRUE(settleAt(s, PhaseCase::finished));
    EXPECT_EQ(s->steps.get(), (std::vector<Step>{Step::bucket, Step::domain, Step::address, Step::key}));
    EXPECT_EQ(workingSteps(recorder), s->steps.get()) << "each step shows while it runs";
    const auto result = s->phase.get().result();
    EXPECT_EQ(result.outcome, CloudflareHostingResult::Outcome::made());
    EXPECT_EQ(result.folder.text(), "https://updates.example.org/pebble/");
    EXPECT_EQ(result.settings.bucket, "updates-example-org");
    EXPECT_TRUE(result.addressAnswered);
    // Comparing the whole list proves that exactly one key was made and that it is the one handed
    // out in the result.
    EXPECT_EQ(account().keyIDs(), (std::vector<std::string>{result.settings.keyID}));
    EXPECT_EQ(authorizer->signIns(), 1);
}

TEST_F(CloudflareSessionTest, UsesABucketThatAlreadyServesTheAddressWithoutAnOffer) {
    edit([](auto& w) { w.zones = {zone("example.org")}; });
    // In the simulation a bucket is a directory under cloudflareRoot(), and a file named .domain-
    // plus the host marks the domain as attached to it. Both must exist before begin(). The bucket
    // is called releases, unlike the name an offer would suggest, so it can be found only through
    // its domain.
    std::filesystem::create_directories(cloudflareRoot() / "releases");
    files::writeAtomically(cloudflareRoot() / "releases" / ".domain-updates.example.org", "");
    auto s = session("updates.example.org");
    PhaseRecorder recorder(s);

    s->begin();
    ASSERT_TRUE(settleAt(s, PhaseCase::finished));
    EXPECT_EQ(recorder.kinds(), (std::vector<PhaseCase>{PhaseCase::signingIn, PhaseCase::checking, PhaseCase::planning,
                                                        PhaseCase::working, PhaseCase::finished}));
    // With bucket and domain already in place, only a new key is left to make, and the outcome is
    // found() rather than made().
    EXPECT_EQ(s->steps.get(), (std::vector<Step>{Step::key}));
    EXPECT_EQ(s->phase.get().result().outcome, CloudflareHostingResult::Outcome::found());
    EXPECT_EQ(s->phase.get().result().settings.bucket, "releases");
}

TEST_F(CloudflareSessionTest, MovesAnAppServedElsewhereOnceTheUserAgrees) {
    const auto oldHost = h.root() / "old-host";
    std::filesystem::create_directories(oldHost / "app");
    // The text is 11 bytes long (7 for "archive", a space, 3 for "two"), which agrees with the
    // length the feed below gives for this archive.
    files::writeAtomically(oldHost / "app" / "Pebble-2.zip", "archive two");
    files::writeAtomically(oldHost / "app" / "appcast.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>Pebble</title>
<item><title>2</title><sparkle:version>2</sparkle:version>
<enclosure url="https://dl.example.org/app/Pebble-2.zip" length="11" type="application/octet-stream"/></item>
</channel></rss>)");
    edit([&](auto& w) {
        w.zones = {zone("example.org")};
        w.elsewhere = std::map<std::string, std::string>{{"dl.example.org", oldHost.string()}};
    });
    auto fixed = CloudflareAppAddress::make(UploadLocation::forFolder(*Url::parse("https://dl.example.org/app/")));
    fixed.live = true;
    auto s = session(options(fixed));
    EXPECT_EQ(s->domain.get(), "dl.example.org") << "a fixed address starts with its first host";
    PhaseRecorder recorder(s);

    s->begin();
    ASSERT_TRUE(settleAt(s, PhaseCase::offerMove));
    const CloudflareMovePlan plan = s->phase.get().movePlan();
    EXPECT_EQ(plan.bucket, "dl-example-org");
    EXPECT_EQ(plan.files.size(), 2u) << "the feed and the archive it lists";

    s->acceptOffer();
    ASSERT_TRUE(settleAt(s, PhaseCase::finished));
    // Only the first step is pinned by name: the files have to be fetched before they can be put
    // in the new bucket. The rest of the order is checked against the recorder in the next line.
    EXPECT_EQ(s->steps.get().front(), Step::download);
    EXPECT_EQ(workingSteps(recorder), s->steps.get());
    EXPECT_EQ(s->phase.get().result().outcome, CloudflareHostingResult::Outcome::moved({2, 0}));
}

// Covers both ways a domain can be unready, a zone that is listed but inactive and a zone that is
// missing. Both phases keep polling without help from the user and move on by themselves once the
// zone is active.
TEST_F(CloudflareSessionTest, ADomainNotReadyIsCheckedAgainEveryPollUntilItIs) {
    struct Case {
        std::optional<CloudflareZone> zoneAtFirst;
        Phase waiting;
    };
    const std::vector<Case> cases{
        {zone("example.org", false), Phase::waitingForNameservers(zone("example.org", false))},
        {std::nullopt, Phase::noZone()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.waiting.kind));
        edit([&](auto& w) {
            // The pass before this one left an active example.org behind. Without clearing it, the
            // case without a zone would go straight to an offer.
            w.zones.clear();
            if (c.zoneAtFirst)
                w.zones.push_back(*c.zoneAtFirst);
        });
        // The authorizer is shared by the passes of this loop, so the sign-ins are compared with
        // the count taken here, not with a fixed number.
        const int signedIn = authorizer->signIns();
        auto s = session("updates.example.org");
        s->begin();
        ASSERT_TRUE(settleAt(s, c.waiting.kind));
        EXPECT_EQ(s->phase.get(), c.waiting);
        // Created only after the waiting phase has settled, so any phase it records comes from a
        // poll and fails the test.
        PhaseRecorder recorder(s);

        // Three more checks with the same answer: each waits the poll interval, and nobody is told anything.
        const auto polls = [&] {
            // Counts just the sleeps of exactly 15 seconds among those requested from the clock;
            // waits of other lengths don't look like polls.
            const auto asked = h.clock->requestedDurations();
            return std::count(asked.begin(), asked.end(), std::chrono::seconds(15));
        };
        const auto before = polls();
        // An exact match, not a minimum: if one poll had been asked for before, this waits until
        // the count is four.
        ASSERT_TRUE(settle([&] { return polls() == before + 3; }));
        EXPECT_TRUE(recorder.seen.empty());
        // Without a zone the typed domain may be wrong, so it stays editable while polling goes
        // on; with a zone waiting for its nameservers it is locked.
        EXPECT_TRUE(s->canEditDomain() == (c.waiting.kind == PhaseCase::noZone));

        // Nothing is called on the session here. The next poll has to notice the changed world and
        // carry on to the offer.
        edit([](auto& w) { w.zones = {zone("example.org")}; });
        ASSERT_TRUE(settleAt(s, PhaseCase::offerMake));
        EXPECT_EQ(authorizer->signIns(), signedIn + 1) << "polling never signs in again";
        // The polling session is ended and its work run out before the next case edits the same
        // world.
        s->end();
        runOut();
    }
}

TEST_F(CloudflareSessionTest, SeveralAccountsAskWhichOneAndTheChoiceIsRemembered) {
    const CloudflareAccount first{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "Personal"};
    const CloudflareAccount second{SimulatedCloudflare::defaultAccountID, "Work"};
    edit([&](auto& w) {
        w.accounts = {first, second};
        w.zones = {zone("example.org")};
    });
    auto s = session("updates.example.org");
    s->begin();
    ASSERT_TRUE(settleAt(s, PhaseCase::chooseAccount));
    EXPECT_EQ(s->phase.get(), Phase::chooseAccount({first, second}));

    // The choice is made by setting the account on the session; signIn() then goes on with the
    // grant already held, where begin() would start a new sign-in.
    s->account = second.id;
    s->signIn();
    ASSERT_TRUE(settleAt(s, PhaseCase::offerMake));
    EXPECT_EQ(authorizer->signIns(), 1) << "carrying on needs no second sign-in";
    EXPECT_TRUE(opened.empty()) << "the simulated sign-in opens no browser";

    // Signing in again lists the chosen account: nobody is asked, and the replaced sign-in is given back.
    PhaseRecorder recorder(s);
    s->begin();
    ASSERT_TRUE(settleAt(s, PhaseCase::offerMake));
    EXPECT_EQ(recorder.kinds(), (std::vector<PhaseCase>{PhaseCase::signingIn, PhaseCase::checking, PhaseCase::planning,
                                                        PhaseCase::offerMake}));
    EXPECT_EQ(authorizer->signIns(), 2);
    runOut();
    // Giving a grant back is background work, hence the runOut() before this check. Only the first
    // grant is listed, since the session still holds the second.
    EXPECT_EQ(authorizer->revoked(), (std::vector<std::string>{"signed-in-grant-1"}));
}

TEST_F(CloudflareSessionTest, AccountAndServiceStatesBecomeTheirPhases) {
    struct Case {
        std::string name;
        std::function<void(SimulatedCloudflare::World&)> world;
        Phase expected;
    };
    const std::vector<Case> cases{
        {"no account", [](auto& w) { w.accounts.clear(); },
         Phase::failed("Cloudflare didn't list an account for this sign-in.")},
        {"R2 off",
         [](auto& w) {
             w.zones = {zone("example.org")};
             w.r2Off = true;
         },
         Phase::r2Off()},
        {"expired", [](auto& w) { w.expired = true; }, Phase::signInExpired()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        edit([&](auto& w) {
            // Each case starts from the default world, because settings such as r2Off would
            // otherwise carry over and decide the next case's phase.
            w = SimulatedCloudflare::World::defaultWorld();
            c.world(w);
        });
        auto s = session("updates.example.org");
        s->begin();
        // Reaching the phase is not enough: the checks below are about the session at rest, so
        // background work must have ended too.
        ASSERT_TRUE(settle([&] { return s->phase.get() == c.expected && backgroundWorkInFlight() == 0; }));
        EXPECT_TRUE(s->hasGrant()) << "a failure keeps the sign-in";
        EXPECT_TRUE(s->canEditDomain());
    }
}

TEST_F(CloudflareSessionTest, CheckAgainAfterTurningOnR2CarriesOnWithoutTheBrowser) {
    edit([](auto& w) {
        w.zones = {zone("example.org")};
        w.r2Off = true;
    });
    auto s = session("updates.example.org");
    s->begin();
    ASSERT_TRUE(settleAt(s, PhaseCase::r2Off));
    edit([](auto& w) { w.r2Off = false; });
    // Started after r2Off was reached, so the missing signingIn in the list below proves that
    // signIn() reused the grant. Calling begin() here would have put signingIn first and raised
    // the count to two.
    PhaseRecorder recorder(s);
    s->signIn();
    ASSERT_TRUE(settleAt(s, PhaseCase::offerMake));
    EXPECT_EQ(recorder.kinds(),
              (std::vector<PhaseCase>{PhaseCase::checking, PhaseCase::planning, PhaseCase::offerMake}));
    EXPECT_EQ(authorizer->signIns(), 1);
}

TEST_F(CloudflareSessionTest, DownloadsOnAnotherDomainMustBeReadyToo) {
    struct Case {
        std::vector<CloudflareZone> zones;
        std::string message;
    };
    // The two messages name different things. An inactive zone is known by its own name,
    // other.net; when no zone matches, there is only the full download host, dl.other.net, to
    // name.
    const std::vector<Case> cases{
        {{zone("example.org"), zone("other.net", false)},
         "other.net, where Pebble's downloads are, isn't active on Cloudflare yet. Move its nameservers, then click "
         "Try Again."},
        {{zone("example.org")},
         "dl.other.net, where Pebble's downloads are, isn't in this Cloudflare account. Add its domain to Cloudflare, "
         "then click Try Again."},
    };
    // The feed and the downloads sit on separate domains. The feed's zone is active in both cases,
    // so the failure can come only from the download host.
    UploadLocation location = UploadLocation::forFeedURL(*Url::parse("https://feeds.example.org/pebble/appcast.xml"));
    location.downloadPrefix = *Url::parse("https://dl.other.net/pebble/");
    for (const auto& c : cases) {
        edit([&](auto& w) { w.zones = c.zones; });
        auto s = session(options(CloudflareAppAddress::make(location)));
        s->begin();
        ASSERT_TRUE(settleAt(s, PhaseCase::failed));
        EXPECT_EQ(s->phase.get().message(), c.message);
    }
}

// Each case lacks one thing a sign-in needs: a usable host name, an authorizer, or an address the
// user can point at Cloudflare. The session must then stay in its start phase without reporting a
// failure.
TEST_F(CloudflareSessionTest, BeginStartsNothingWithoutWhatASignInNeeds) {
    auto cloudFront = CloudflareAppAddress::make(
        UploadLocation::forFolder(*Url::parse("https://d111111abcdef8.cloudfront.net/pebble/")));
    auto s3 = CloudflareAppAddress::make(
        UploadLocation::forFolder(*Url::parse("https://pebble.s3.us-east-1.amazonaws.com/updates/")));
    struct Case {
        std::string name;
        std::string domain;
        std::optional<CloudflareAppAddress> fixed;
        bool withAuthorizer = true;
    };
    const std::vector<Case> cases{
        {"empty", "", std::nullopt},
        {"blank", " \t\n", std::nullopt},
        {"one label", "localhost", std::nullopt},
        {"hyphen at a label's end", "updates-.example.org", std::nullopt},
        {"no authorizer", "updates.example.org", std::nullopt, false},
        {"CloudFront", "", cloudFront},
        {"S3", "", s3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = options(c.fixed);
        if (!c.withAuthorizer)
            o.authorizing = nullptr;
        auto s = session(std::move(o));
        // A fixed address brings its own host, so the domain is set only in the typed cases.
        if (!c.fixed)
            s->domain = c.domain;
        // Both ways in are tried, and the queue is then run until idle, so work posted by either
        // call would show up in the checks below.
        s->begin();
        s->signIn();
        h.queue.runUntilIdle();
        EXPECT_EQ(s->phase.get(), Phase::start());
        EXPECT_EQ(backgroundWorkInFlight(), 0u);
        EXPECT_EQ(authorizer->signIns(), 0);
    }
}

TEST_F(CloudflareSessionTest, OnlyAFixedAddressOnAmazonsHostsIsRefused) {
    struct Case {
        std::string folder;
        bool fixed;
        std::optional<std::string> refusal;
    };
    // The same CloudFront host appears twice, once fixed and once typed, and only the fixed one is
    // refused. That shows the refusal depends on the address being fixed and not on the host
    // alone.
    const std::vector<Case> cases{
        {"https://d111111abcdef8.cloudfront.net/pebble/", true,
         "d111111abcdef8.cloudfront.net is Amazon's address, not a domain you own, so Cloudflare can't serve it. Every "
         "copy of Pebble checks it, so keep uploading there by hand."},
        {"https://pebble.s3.amazonaws.com/updates/", true,
         "pebble.s3.amazonaws.com is Amazon's address, not a domain you own, so Cloudflare can't serve it. Every copy "
         "of Pebble checks it, so keep uploading there by hand."},
        {"https://updates.example.org/pebble/", true, std::nullopt},
        {"https://d111111abcdef8.cloudfront.net/pebble/", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const auto address = CloudflareAppAddress::make(UploadLocation::forFolder(*Url::parse(c.folder)));
        auto s = session(options(c.fixed ? std::optional(address) : std::nullopt));
        if (!c.fixed)
            s->domain = *Url::parse(c.folder)->host(); // however the typed domain looks
        // Asked without begin(), so the refusal is known before any sign-in.
        EXPECT_EQ(s->amazonRefusal(), c.refusal);
    }
}

TEST_F(CloudflareSessionTest, TheAddressCanBeEditedOnlyWhereTheUserCanGoOn) {
    // The phases are assigned straight to the sessions, which are never started, so the answer can
    // depend only on the phase and on whether the address is fixed. Payloads such as the empty
    // account list are there just to build the phase.
    const std::vector<std::pair<Phase, bool>> phases{
        {Phase::start(), true},
        {Phase::failed("x"), true},
        {Phase::noZone(), true},
        {Phase::r2Off(), true},
        {Phase::signInExpired(), true},
        {Phase::signingIn(), false},
        {Phase::chooseAccount({}), false},
        {Phase::checking(), false},
        {Phase::waitingForNameservers(zone("example.org", false)), false},
        {Phase::planning(), false},
        {Phase::offerMake("b"), false},
        {Phase::offerMove({}), false},
        {Phase::working(Step::key), false},
        {Phase::finished(CloudflareHostingResult{*Url::parse("https://u.example.org/a/"), {}, "s", true, {}}), false},
    };
    auto typed = session("updates.example.org");
    auto fixed = session(
        options(CloudflareAppAddress::make(UploadLocation::forFolder(*Url::parse("https://u.example.org/a/")))));
    for (const auto& [phase, editable] : phases) {
        SCOPED_TRACE(static_cast<int>(phase.kind));
        typed->phase = phase;
        fixed->phase = phase;
        EXPECT_EQ(typed->canEditDomain(), editable);
        EXPECT_FALSE(fixed->canEditDomain());
    }
}

/// Where the make path can be stopped: the phase, and whether work is under way there.
struct StopPoint {
    Phase phase;
    bool accepted = false; ///< reached after "Make Bucket"
};

// Stops one session at each phase on the way to a finished bucket. end() must leave the phase as
// it was, drop the grant, and give back a sign-in that had completed.
TEST_F(CloudflareSessionTest, EndingAtEachStepLeavesThePhaseAndGivesTheSignInBack) {
    const std::vector<StopPoint> points{
        {Phase::signingIn()},
        {Phase::checking()},
        {Phase::planning()},
        {Phase::offerMake("updates-example-org")},
        {Phase::working(Step::bucket), true},
        {Phase::working(Step::domain), true},
        {Phase::working(Step::address), true},
        {Phase::working(Step::key), true},
    };
    edit([](auto& w) { w.zones = {zone("example.org")}; });
    for (const auto& point : points) {
        // Joins kind and step in one number, so the working points can be told apart in a failure:
        // kind 7 with step 2 would print 72. step() is read only for a working phase.
        SCOPED_TRACE(static_cast<int>(point.phase.kind) * 10 +
                     (point.phase.kind == PhaseCase::working ? static_cast<int>(point.phase.step()) : 0));
        // Every pass needs an account where the address isn't served yet. With the bucket from an
        // earlier pass still attached, the session would finish without an offer and the later
        // points would not be reached.
        resetAccount({zone("example.org")});
        auto s = session("updates.example.org");
        s->begin();
        if (point.accepted) {
            ASSERT_TRUE(settleAt(s, PhaseCase::offerMake));
            s->acceptOffer();
        }
        // Compares the whole phase, not just its kind, because four of the points are working
        // phases that differ only in their step.
        ASSERT_TRUE(settle([&] { return s->phase.get() == point.phase; }));
        // At the offer the session is waiting for the user, so there is no work to park. At the
        // other points work is under way when end() is called.
        if (point.phase.kind != PhaseCase::offerMake)
            parkWork();
        const int signedIn = authorizer->signIns();
        const auto revokedBefore = authorizer->revoked().size();
        // Created right before end(), so a phase set late by work that was being stopped would be
        // caught.
        PhaseRecorder recorder(s);

        s->end();
        ASSERT_TRUE(settle([] { return backgroundWorkInFlight() == 0; }));
        EXPECT_TRUE(recorder.seen.empty()) << "the stopped work changes nothing";
        EXPECT_EQ(s->phase.get(), point.phase);
        EXPECT_FALSE(s->hasGrant());
        // The count decides what is expected: above zero there is a grant, and exactly one more
        // must be revoked, the latest granted. At zero there is nothing to give back.
        if (signedIn > 0) {
            ASSERT_EQ(authorizer->revoked().size(), revokedBefore + 1);
            EXPECT_EQ(authorizer->revoked().back(), authorizer->granted().back());
        } else {
            EXPECT_EQ(authorizer->revoked().size(), revokedBefore) << "a sign-in given up before it ended";
        }
    }
}

TEST_F(CloudflareSessionTest, ANewSignInWhilePollingStopsThePollingQuietly) {
    auto s = session("updates.example.org");
    s->begin();
    ASSERT_TRUE(settleAt(s, PhaseCase::noZone));
    // Waits until the poll is asleep on the clock and the queue is empty. The second begin() then
    // replaces a sleeping poll, not a check that is half done.
    ASSERT_TRUE(settle([&] { return h.clock->sleeperCount() > 0 && h.queue.pendingCount() == 0; }));
    // The old poll would find this zone too if it woke up. Its extra phases would break the exact
    // list below.
    edit([](auto& w) { w.zones = {zone("example.org")}; });
    PhaseRecorder recorder(s);

    s->begin();
    ASSERT_TRUE(settleAt(s, PhaseCase::offerMake));
    EXPECT_EQ(recorder.kinds(), (std::vector<PhaseCase>{PhaseCase::signingIn, PhaseCase::checking, PhaseCase::planning,
                                                        PhaseCase::offerMake}))
        << "nothing from the stopped poll";
    runOut();
    EXPECT_EQ(authorizer->revoked(), (std::vector<std::string>{"signed-in-grant-1"}));
}

TEST_F(CloudflareSessionTest, AnUnclaimedResultLosesItsKeyWhenTheSessionEnds) {
    edit([](auto& w) { w.zones = {zone("example.org")}; });
    auto s = session("updates.example.org");
    s->begin();
    ASSERT_TRUE(settleAt(s, PhaseCase::offerMake));
    EXPECT_EQ(s->makeClaim(), nullptr) << "nothing to claim before the result";
    s->acceptOffer();
    ASSERT_TRUE(settleAt(s, PhaseCase::finished));
    // Makes sure there is a key first, so that the empty list after end() means it was deleted and
    // not that it was never made.
    ASSERT_EQ(account().keyIDs().size(), 1u);

    // Nobody has made a claim, so the session still owns the key and the grant, and end() has to
    // remove both.
    s->end();
    runOut();
    EXPECT_TRUE(account().keyIDs().empty());
    EXPECT_EQ(authorizer->revoked(), (std::vector<std::string>{"signed-in-grant-1"}));
    EXPECT_EQ(s->phase.get().kind, PhaseCase::finished) << "a session is never reset";

    s->end(); // again, as the sheet's disappearance does: nothing left to do
    runOut();
    EXPECT_EQ(authorizer->revoked().size(), 1u);
    EXPECT_EQ(s->makeClaim(), nullptr) << "the sign-in is gone";
}

TEST_F(CloudflareSessionTest, AClaimTakesTheKeyAndTheSignInOutOfTheSession) {
    edit([](auto& w) { w.zones = {zone("example.org")}; });
    struct Case {
        std::string name;
        std::function<void(CloudflareKeyClaim&)> settle;
        bool keyStays;
    };
    const std::vector<Case> cases{
        {"kept by a save", [](CloudflareKeyClaim& c) { c.finish(true); }, true},
        {"dropped", [](CloudflareKeyClaim& c) { c.discard(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetAccount({zone("example.org")});
        auto s = session("updates.example.org");
        s->begin();
        ASSERT_TRUE(settleAt(s, PhaseCase::offerMake));
        s->acceptOffer();
        ASSERT_TRUE(settleAt(s, PhaseCase::finished));
        const std::string keyID = s->phase.get().result().settings.keyID;
        const auto revokedBefore = authorizer->revoked().size();

        // Making the claim moves ownership of the key and the grant from the session to the claim.
        // From here on end() must leave both alone.
        auto claim = s->makeClaim();
        ASSERT_NE(claim, nullptr);
        EXPECT_EQ(s->makeClaim(), claim) << "the same claim every time";
        EXPECT_EQ(claim->keyID(), keyID);
        EXPECT_FALSE(s->hasGrant());
        s->end();
        runOut();
        // Compared with the count taken earlier in this pass, because the authorizer's list goes
        // on growing from case to case.
        EXPECT_EQ(authorizer->revoked().size(), revokedBefore) << "the claim's holder decides now";
        EXPECT_TRUE(std::ranges::count(account().keyIDs(), keyID) == 1);

        // finish(true) keeps the key and discard() deletes it, but both give the sign-in back,
        // since it isn't needed once the key's fate is settled.
        c.settle(*claim);
        runOut();
        EXPECT_EQ(std::ranges::count(account().keyIDs(), keyID) == 1, c.keyStays);
        EXPECT_EQ(authorizer->revoked().size(), revokedBefore + 1);
        EXPECT_EQ(authorizer->revoked().back(), authorizer->granted().back());
    }
}

// Checks what the factory sets up before anything is started: names, address, poll interval and
// authorizer.
TEST_F(CloudflareSessionTest, TheSessionForAnAppTakesItsNamesAndAddress) {
    auto fixed = CloudflareAppAddress::make(UploadLocation::forFolder(*Url::parse("https://dl.example.org/app/")));
    const auto s = makeCloudflareSetupSession(h.env(), h.queue, "Pebble Pro",
                                              cloudflareFolderName("Pebble Pro", "com.example.pebble"), fixed, {});
    EXPECT_EQ(s->appName(), "Pebble Pro");
    // The folder name comes from the app's name in lower case with the space turned into a hyphen:
    // "Pebble Pro" becomes pebble-pro.
    EXPECT_EQ(s->folderName(), "pebble-pro");
    EXPECT_EQ(s->fixed(), fixed);
    EXPECT_EQ(s->domain.get(), "dl.example.org");
    // The polling test counts sleeps of this same length, so a changed interval has to be changed
    // there as well.
    EXPECT_EQ(s->pollInterval(), std::chrono::seconds(15));
    EXPECT_NE(s->authorizing(), nullptr);
    EXPECT_EQ(s->phase.get(), Phase::start());

    const auto typed = makeCloudflareSetupSession(h.env(), h.queue, "Pebble", "pebble", std::nullopt, {});
    EXPECT_EQ(typed->domain.get(), "") << "typed by the user";
}

} // namespace
} // namespace qm::testing
