/*
 * Checks how the setup decides what to do for an app's address before anything is changed. It
 * finds the zone that covers a host, then chooses between using a bucket that already serves the
 * host, moving a live app, and making a new bucket. Each test arranges the simulated account and
 * the old host, then compares the plan or the exact sentence of the refusal. Plans are read afresh
 * from the account on each call, so one setup object can be asked again after the account changes.
 */
#include "CloudflareSetupSupport.hpp"

namespace qm {
namespace {

using namespace cloudflare_test;
using S = CloudflareSetupStep;

class CloudflareSetupPlanTest : public SetupFixture {};

TEST_F(CloudflareSetupPlanTest, ChoosesTheLongestCoveringZoneOfTheAccount) {
    // No account is given for this zone, and it still counts for the account being asked about.
    const CloudflareZone apex{"z1", "example.org", true, {}, std::nullopt};
    const CloudflareZone feedPending{"z2", "feed.example.org", false, {"a.ns"}, account};
    const CloudflareZone otherAccount{"z3", "dl.feed.example.org", true, {}, "another-account"};
    const CloudflareZone sameNameLater{"z4", "example.org", true, {}, account};
    // The order matters for the two zones named example.org: the one listed first, apex, is
    // expected to win.
    edit([&](auto& w) { w.zones = {otherAccount, apex, feedPending, sameNameLater}; });
    const auto s = setup();
    EXPECT_EQ(s.zoneState("example.org", account, {}), CloudflareZoneState::active(apex));
    // Three zones cover this host. The longest, z3, belongs to another account, so
    // feed.example.org is next. It wins over the shorter example.org although it is still pending,
    // because length is decided before state.
    EXPECT_EQ(s.zoneState("dl.feed.example.org", account, {}), CloudflareZoneState::pending(feedPending));
    // The name ends in the text "example.org" but not at a dot, so it is a different domain.
    EXPECT_EQ(s.zoneState("notexample.org", account, {}), CloudflareZoneState::missing());
    EXPECT_EQ(s.zoneState("dl.feed.example.org", "another-account", {}), CloudflareZoneState::active(otherAccount));
}

// One setup object goes through the three kinds of plan as the account changes around it. A new
// bucket takes the host's name with hyphens for dots, so dl.example.org gives dl-example-org.
TEST_F(CloudflareSetupPlanTest, UsesMakesOrMoves) {
    auto s = setup();
    // Nothing live and no bucket: make one named after the host.
    EXPECT_EQ(s.plan(address(false), account, {}), CloudflareSetupPlan::make("dl-example-org"));
    // A live app on its current host: move it.
    publishLiveApp();
    const auto move = s.plan(address(), account, {});
    ASSERT_TRUE(std::holds_alternative<CloudflareMovePlan>(move.value));
    EXPECT_EQ(move.bucket(), "dl-example-org");
    // A bucket already serving the host: use it.
    cf->makeBucket("served", account, {});
    // The app is still live, but a bucket that serves its host comes before a move, whatever that
    // bucket is called.
    cf->attachDomain("dl.example.org", "zone-1", "served", account, {});
    EXPECT_EQ(s.plan(address(), account, {}), CloudflareSetupPlan::use("served"));
}

// An app whose feed and downloads are on different hosts needs both on one bucket. One host served
// and the other not is refused, just like two hosts on two buckets, and the sentence says for each
// host who serves it.
TEST_F(CloudflareSetupPlanTest, RefusesHostsSplitOverBuckets) {
    auto a = address(false);
    a.location.downloadPrefix = *Url::parse("https://files.example.org/app/");
    cf->makeBucket("b1", account, {});
    cf->attachDomain("dl.example.org", "zone-1", "b1", account, {});
    EXPECT_EQ(
        failure([&] { setup().plan(a, account, {}); }),
        CloudflareError::blocked("Quillmark uploads an app to one bucket, but dl.example.org is served by the bucket "
                                 "b1, and no bucket serves files.example.org. Attach both addresses to one bucket "
                                 "in Cloudflare, then click Try Again."));
    cf->makeBucket("b2", account, {});
    cf->attachDomain("files.example.org", "zone-1", "b2", account, {});
    EXPECT_EQ(failure([&] { setup().plan(a, account, {}); }).payload(),
              "Quillmark uploads an app to one bucket, but dl.example.org is served by the bucket b1, and "
              "files.example.org is served by the bucket b2. Attach both addresses to one bucket in Cloudflare, then "
              "click Try Again.");
    // The address parses as a URL, but its host has an underscore, and planning refuses it before
    // any bucket is chosen.
    auto bad = CloudflareAppAddress::make(UploadLocation::forFolder(*Url::parse("https://under_score.org/a/")));
    EXPECT_EQ(failure([&] { setup().plan(bad, account, {}); }),
              CloudflareError::unreadableResponse("The address https://under_score.org/a/"));
}

/// The simulated account, except that listing buckets is refused, as for a grant without that permission.
class NoListing final : public CloudflareHost {
public:
    // Shares the account with the fixture, so buckets made through cf are visible through this
    // host as well.
    explicit NoListing(std::shared_ptr<SimulatedCloudflare> cf) : cf_(std::move(cf)) {}
    std::vector<CloudflareAccount> listAccounts(std::stop_token s) override { return cf_->listAccounts(s); }
    std::vector<CloudflareZone> listZones(std::stop_token s) override { return cf_->listZones(s); }
    void makeBucket(const std::string& n, const std::string& a, std::stop_token s) override {
        cf_->makeBucket(n, a, s);
    }
    // Throws whatever the account holds, so a plan has to manage without the list of buckets.
    std::vector<std::string> listBuckets(const std::string&, std::stop_token) override {
        throw CloudflareError::refused("HTTP 403");
    }
    std::vector<std::string> listBucketDomains(const std::string& b, const std::string& a, std::stop_token s) override {
        return cf_->listBucketDomains(b, a, s);
    }
    // The bucket's name is noted before the question is passed on, so asked also shows the lookups
    // that were answered with no.
    bool isDomainAttached(const std::string& d, const std::string& b, const std::string& a,
                          std::stop_token s) override {
        asked.push_back(b);
        return cf_->isDomainAttached(d, b, a, s);
    }
    void attachDomain(const std::string& d, const std::string& z, const std::string& b, const std::string& a,
                      std::stop_token s) override {
        cf_->attachDomain(d, z, b, a, s);
    }
    CloudflareKey makeUploadKey(const std::string& n, const std::string& b, const std::string& a,
                                std::stop_token s) override {
        return cf_->makeUploadKey(n, b, a, s);
    }
    void deleteUploadKey(const std::string& i, const std::string& a, std::stop_token s) override {
        cf_->deleteUploadKey(i, a, s);
    }
    bool addressAnswers(const std::string& d, std::stop_token s) override { return cf_->addressAnswers(d, s); }
    std::vector<std::string> asked;

private:
    std::shared_ptr<SimulatedCloudflare> cf_;
};

// Without the list, planning can ask about just one bucket, the one named after the host. The
// bucket "other" does serve the host, yet the plan is "make", because nothing reveals it. Once
// dl-example-org is attached too, the same question leads to "use".
TEST_F(CloudflareSetupPlanTest, WithoutBucketListingAHostCountsOnlyWhereItsOwnBucketServesIt) {
    auto host = std::make_shared<NoListing>(cf);
    auto s = setup();
    s.host = host;
    cf->makeBucket("other", account, {});
    cf->attachDomain("dl.example.org", "zone-1", "other", account, {});
    EXPECT_EQ(s.plan(address(false), account, {}), CloudflareSetupPlan::make("dl-example-org"));
    cf->makeBucket("dl-example-org", account, {});
    cf->attachDomain("dl.example.org", "zone-1", "dl-example-org", account, {});
    EXPECT_EQ(s.plan(address(false), account, {}), CloudflareSetupPlan::use("dl-example-org"));
    // One question for each of the two plans, and none about "other".
    EXPECT_EQ(host->asked, (std::vector<std::string>{"dl-example-org", "dl-example-org"}));
}

TEST_F(CloudflareSetupPlanTest, MovePlansListTheAppsFilesOnce) {
    publishLiveApp();
    auto a = address();
    a.feeds.push_back(*Url::parse("https://dl.example.org/app/appcast.xml")); // the same feed twice
    // App-2.zip is in the feed already, so naming it again as an extra must not add a second entry
    // or change its kind from archive to latest.
    a.extras = {*Url::parse("https://dl.example.org/app/App-latest.zip"),
                *Url::parse("https://dl.example.org/app/App-2.zip")};
    put("app/App-latest.zip", "latest copy");
    const auto plan = setup().movePlan(a, "bucket", {});
    ASSERT_TRUE(plan);
    using K = UploadFile::Kind;
    std::vector<std::pair<std::string, K>> files;
    for (const auto& f : plan->files)
        files.emplace_back(f.url.text(), f.kind);
    // The order is part of the result: the feed, its notes, its archives with the newer first,
    // then the extras.
    EXPECT_EQ(files,
              (std::vector<std::pair<std::string, K>>{{"https://dl.example.org/app/appcast.xml", K::feed},
                                                      {"https://dl.example.org/app/notes/2.html", K::latest},
                                                      {"https://dl.example.org/app/App-2.zip", K::archive},
                                                      {"https://dl.example.org/app/App-1.zip", K::archive},
                                                      {"https://dl.example.org/app/App-latest.zip", K::latest}}));
    EXPECT_EQ(plan->elsewhere, 1);
    EXPECT_EQ(plan->files[0].length, static_cast<std::int64_t>(feedText().size()));
    EXPECT_EQ(plan->files[2].length, 28);
    EXPECT_TRUE(plan->files[2].edSignature);
    EXPECT_EQ(plan->files[4].length, 11);
    // The notes page adds nothing to the sum. The last three numbers are App-2.zip with 28 bytes,
    // and App-1.zip and App-latest.zip with 11 each.
    EXPECT_EQ(plan->totalLength(), static_cast<std::int64_t>(feedText().size()) + 28 + 11 + 11);
}

// For an address that isn't live, each obstacle means there is nothing to move. For a live one, a
// 404 means the same, but a feed that can't be parsed or reached is an error, since going on could
// leave published files behind.
TEST_F(CloudflareSetupPlanTest, MovePlanAnswersForAnAddressThatIsntLiveYet) {
    auto s = setup();
    auto none = address(false);
    none.feeds.clear();
    EXPECT_EQ(s.movePlan(none, "b", {}), std::nullopt);
    EXPECT_EQ(s.movePlan(address(false), "b", {}), std::nullopt); // the feed answers 404
    EXPECT_EQ(s.movePlan(address(true), "b", {}), std::nullopt);  // so does a live one: nothing published yet
    put("app/appcast.xml", "not a feed");
    EXPECT_EQ(s.movePlan(address(false), "b", {}), std::nullopt);
    // The same bytes gave no plan just above; the live flag alone turns them into a refusal.
    EXPECT_EQ(failure([&] { s.movePlan(address(true), "b", {}); }),
              CloudflareError::blocked("https://dl.example.org/app/appcast.xml isn't a feed Quillmark can read, so it "
                                       "can't tell what to move. Nothing was changed."));
    // A host nothing serves: the feed can't be read at all. The reason's own full stop ends its sentence.
    edit([](auto& w) { w.elsewhere.reset(); });
    EXPECT_EQ(s.movePlan(address(false), "b", {}), std::nullopt);
    EXPECT_EQ(
        failure([&] { s.movePlan(address(true), "b", {}); }).payload(),
        "Quillmark couldn't read the feed at https://dl.example.org/app/appcast.xml: A server with the "
        "specified hostname could not be found. Nothing was changed. Check your connection, then click Try Again.");
}

} // namespace
} // namespace qm
