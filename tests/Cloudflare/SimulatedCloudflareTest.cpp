#include "Cloudflare/SimulatedCloudflare.hpp"
#include "Cloudflare/CloudflareError.hpp"
#include "Platform/Files/Files.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace qm {
namespace {

namespace fs = std::filesystem;

class SimulatedCloudflareTest : public ::testing::Test {
protected:
    TemporaryFolder folder{"qm-simcf-"};
    ManualClock clock;
    SimulatedCloudflare cf{folder.path() / "cf", Clock::Duration::zero(), clock};

    void edit(auto&& change) {
        auto world = cf.readWorld();
        change(world);
        cf.writeWorld(world);
    }

    CloudflareError::Kind failure(auto&& call) {
        try {
            call();
        } catch (const CloudflareError& e) {
            return e.kind();
        }
        ADD_FAILURE() << "no CloudflareError";
        return CloudflareError::Kind::blocked;
    }
};

TEST_F(SimulatedCloudflareTest, AnEmptyFolderIsTheDefaultAccount) {
    EXPECT_EQ(cf.listAccounts({}),
              (std::vector<CloudflareAccount>{{"0123456789abcdef0123456789abcdef", "Simulated Account"}}));
    EXPECT_TRUE(cf.listZones({}).empty());
    EXPECT_TRUE(cf.listBuckets("a", {}).empty());
    EXPECT_TRUE(cf.addressAnswers("anything.example", {}));
    EXPECT_EQ(clock.sleeperCount(), 0u); // no delay, no wait
}

TEST_F(SimulatedCloudflareTest, AnIncompleteStateFileCountsAsTheDefault) {
    files::writeAtomically(cf.worldFile(), R"({"accounts":[],"zones":[],"r2Off":false,"expired":true})");
    EXPECT_NO_THROW(cf.listAccounts({}));
    EXPECT_EQ(cf.listAccounts({}).size(), 1u);
    files::writeAtomically(cf.worldFile(), "not json");
    EXPECT_EQ(cf.readWorld(), SimulatedCloudflare::World::defaultWorld());
}

TEST_F(SimulatedCloudflareTest, ExpiredAndR2OffFailTheirCalls) {
    cf.makeBucket("b", "a", {});
    edit([](auto& w) { w.expired = true; });
    using K = CloudflareError::Kind;
    EXPECT_EQ(failure([&] { cf.listAccounts({}); }), K::signInExpired);
    EXPECT_EQ(failure([&] { cf.listZones({}); }), K::signInExpired);
    EXPECT_EQ(failure([&] { cf.makeBucket("c", "a", {}); }), K::signInExpired);
    EXPECT_EQ(failure([&] { cf.listBucketDomains("b", "a", {}); }), K::signInExpired);
    EXPECT_EQ(failure([&] { cf.isDomainAttached("d.org", "b", "a", {}); }), K::signInExpired);
    EXPECT_EQ(failure([&] { cf.makeUploadKey("k", "b", "a", {}); }), K::signInExpired);
    EXPECT_NO_THROW(cf.deleteUploadKey("x", "a", {}));
    EXPECT_TRUE(cf.addressAnswers("d.org", {}));
    EXPECT_NO_THROW(cf.signIn({}, {}));

    edit([](auto& w) {
        w.expired = false;
        w.r2Off = true;
        w.zones = {{"z1", "d.org", true, {}, std::nullopt}};
    });
    EXPECT_EQ(failure([&] { cf.makeBucket("c", "a", {}); }), K::r2Off);
    EXPECT_EQ(failure([&] { cf.listBuckets("a", {}); }), K::r2Off);
    cf.attachDomain("d.org", "z1", "b", "a", {});
    EXPECT_TRUE(cf.isDomainAttached("d.org", "b", "a", {}));
    EXPECT_EQ(cf.listBucketDomains("b", "a", {}), std::vector<std::string>{"d.org"});
}

TEST_F(SimulatedCloudflareTest, BucketsDomainsAndHostFolders) {
    cf.makeBucket("b2", "a", {});
    std::ofstream(cf.root() / "b2" / "kept.txt") << "x";
    cf.makeBucket("b2", "a", {}); // exists: fine, contents stay
    EXPECT_TRUE(fs::exists(cf.root() / "b2" / "kept.txt"));
    cf.makeBucket("b1", "a", {});
    fs::create_directory(cf.root() / ".cache");
    std::ofstream(cf.root() / "old") << "file";
    EXPECT_EQ(cf.listBuckets("a", {}), (std::vector<std::string>{"b1", "b2"}));

    edit([](auto& w) {
        w.zones = {{"z", "example.org", false, {}, std::nullopt}, {"z", "example.org", true, {}, std::nullopt}};
        w.elsewhere = std::map<std::string, std::string>{{"old.example.org", "/srv/old"}, {"dl.example.org", "/x"}};
    });
    try {
        cf.attachDomain("dl.example.org", "z", "b1", "a", {});
        FAIL();
    } catch (const CloudflareError& e) {
        EXPECT_EQ(e, CloudflareError::service(400, "The specified zone id is not valid."));
    }
    edit([](auto& w) { w.zones[0].isActive = true; });
    cf.attachDomain("dl.example.org", "z", "b2", "a", {});
    cf.attachDomain("dl.example.org", "z", "b1", "a", {});
    cf.attachDomain("a.example.org", "z", "missing", "a", {});    // a missing bucket folder is ignored
    EXPECT_EQ(cf.hostFolder("dl.example.org"), cf.root() / "b1"); // the first bucket wins over elsewhere
    EXPECT_EQ(cf.hostFolder("old.example.org"), fs::path("/srv/old"));
    EXPECT_EQ(cf.hostFolder("nobody.example.org"), std::nullopt);
}

TEST_F(SimulatedCloudflareTest, NamesNeverReachOutsideTheirFolder) {
    edit([](auto& w) { w.zones = {{"z", "example.org", true, {}, std::nullopt}}; });
    for (const char* bad : {"../out", "a/b", ".hidden", "", ".."}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(failure([&] { cf.makeBucket(bad, "a", {}); }), CloudflareError::Kind::service);
        EXPECT_EQ(failure([&] { cf.attachDomain(bad, "z", "b", "a", {}); }), CloudflareError::Kind::service);
        EXPECT_FALSE(cf.isDomainAttached(bad, "b", "a", {}));
        EXPECT_TRUE(cf.listBucketDomains(bad, "a", {}).empty());
    }
    EXPECT_FALSE(fs::exists(folder.path() / "out"));
    EXPECT_EQ(cf.listBuckets("a", {}), std::vector<std::string>{});
}

TEST_F(SimulatedCloudflareTest, UploadKeysAreFilesOfTheirOwn) {
    const CloudflareKey one = cf.makeUploadKey("Quillmark App", "b", "a", {});
    const CloudflareKey two = cf.makeUploadKey("Quillmark App", "b", "a", {});
    EXPECT_NE(one.id(), two.id());
    EXPECT_NE(one.value(), two.value());
    EXPECT_EQ(one.id().size(), 32u);
    EXPECT_TRUE(one.value().starts_with("simulated-"));
    EXPECT_EQ(one.value().size(), 10u + 36u);
    auto ids = std::vector<std::string>{one.id(), two.id()};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(cf.keyIDs(), ids);
    cf.deleteUploadKey(one.id(), "a", {});
    cf.deleteUploadKey("unknown", "a", {});
    cf.deleteUploadKey("..", "a", {});
    cf.deleteUploadKey("../cloudflare.json", "a", {});
    EXPECT_EQ(cf.keyIDs(), std::vector<std::string>{two.id()});
}

TEST_F(SimulatedCloudflareTest, SilentDomainsAndTheSignIn) {
    edit([](auto& w) { w.silent = {"quiet.example.org"}; });
    EXPECT_FALSE(cf.addressAnswers("quiet.example.org", {}));
    EXPECT_TRUE(cf.addressAnswers("loud.example.org", {}));
    bool opened = false;
    const CloudflareGrant grant = cf.signIn([&](const Url&) { opened = true; }, {});
    EXPECT_FALSE(opened);
    EXPECT_EQ(grant.accessToken(), "pretend-edge-service-grant");
    EXPECT_EQ(grant.expires(), clock.now() + std::chrono::seconds(3600));
}

TEST_F(SimulatedCloudflareTest, EachCallWaitsItsDelayOnTheClock) {
    SimulatedCloudflare slow(cf.root(), std::chrono::milliseconds(400), clock);
    std::stop_source source;
    std::thread call([&] {
        try {
            slow.signIn({}, source.get_token());
            ADD_FAILURE() << "signed in";
        } catch (const CloudflareError& e) {
            EXPECT_EQ(e.kind(), CloudflareError::Kind::signInCancelled);
        }
    });
    ASSERT_TRUE(clock.waitForSleepers(1));
    EXPECT_EQ(clock.sleepers().front().duration, std::chrono::milliseconds(400));
    source.request_stop();
    call.join();

    std::thread listing([&] { EXPECT_EQ(slow.listAccounts({}).size(), 1u); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(std::chrono::milliseconds(400));
    listing.join();
}

} // namespace
} // namespace qm
