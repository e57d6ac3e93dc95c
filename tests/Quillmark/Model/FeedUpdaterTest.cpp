/*
 * Tests the app's check for its own updates, from judging a parsed feed to the timing of automatic
 * checks. The updater fetches over real HTTP from a loopback server, while its results come back
 * through a main queue that the test runs by hand. Automatic waits sleep on a manual clock, so a
 * day passes when the test advances it. Settings live in a temporary folder, which lets a second
 * updater stand for a restart. Workers report to the queue, so they must have finished before it
 * is destroyed.
 */
#include "Quillmark/Model/FeedUpdater.hpp"

#include "Platform/Concurrency/Task.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Http/CurlFetcher.hpp"
#include "Quillmark/Model/UpdatePreferences.hpp"
#include "fakes/Gate.hpp"
#include "fakes/LoopbackWebServer.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace qm {
namespace {

// Makes a small appcast from pairs of version and build, with an archive address derived from the
// version. The values go into the XML unescaped, so they must not hold markup characters.
std::string ownFeed(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string text = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>Quillmark</title>)";
    for (const auto& [version, build] : items)
        text += "<item><title>Quillmark " + version + "</title><sparkle:version>" + build +
                "</sparkle:version><sparkle:shortVersionString>" + version +
                "</sparkle:shortVersionString><enclosure url=\"https://downloads.example.com/Quillmark-" + version +
                ".tar.gz\" length=\"10\" type=\"application/octet-stream\"/></item>";
    return text + "</channel></rss>";
}

TEST(OwnUpdateCheckTest, PicksTheNewestBuildAboveOurs) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> items;
        std::string current;
        std::optional<std::string> page;
        OwnUpdateCheck expected;
    };
    using Check = OwnUpdateCheck;
    const std::string archive = "https://downloads.example.com/Quillmark-";
    // Builds decide, not versions, and the running build here is 5. In the case with three items
    // build 12 wins although it is in the middle; compared as text, "9" would beat "12". An equal
    // or lower build means up to date, as does an empty feed. A given web page replaces the
    // archive's address in the result.
    const Case cases[] = {
        {{}, "5", std::nullopt, {Check::UpToDate{}}},
        {{{"0.1.0", "5"}}, "5", std::nullopt, {Check::UpToDate{}}},
        {{{"0.1.0", "4"}}, "5", std::nullopt, {Check::UpToDate{}}},
        {{{"0.2.0", "6"}, {"0.3.0", "12"}, {"0.2.5", "9"}},
         "5",
         std::nullopt,
         {Check::Available{"0.3.0", "12", archive + "0.3.0.tar.gz"}}},
        {{{"0.2.0", "6"}},
         "5",
         "https://quillmark.example.com/download",
         {Check::Available{"0.2.0", "6", "https://quillmark.example.com/download"}}},
        // A page that isn't a web address is never opened; the archive's address serves instead.
        {{{"0.2.0", "6"}}, "5", "file:///etc/passwd", {Check::Available{"0.2.0", "6", archive + "0.2.0.tar.gz"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Check::judge(AppcastImporter::parse(ownFeed(c.items)), c.current, c.page), c.expected)
            << c.current << " " << c.items.size();
}

class FeedUpdaterTest : public ::testing::Test {
protected:
    // An updater gone at the end of a test cancels its wait for the next automatic check; the worker that slept
    // for it reports back to the queue, which must still be here then.
    void TearDown() override { ASSERT_TRUE(runUntilSettled(queue)); }

    // Updaters run as version 0.1.0, build 5, and append their outcomes to the shared `results`.
    // Passing `settings` gives an updater its own stored preferences; otherwise it shares
    // `defaults` with the others in the test, which is how a restart finds the earlier choice. The
    // callback holds `this`, so an updater must not outlive the fixture.
    FeedUpdater makeUpdater(std::optional<Url> feed, Defaults* settings = nullptr) {
        return FeedUpdater(std::move(feed), std::nullopt, fetcher, queue, clock,
                           AppPreferences(settings ? *settings : defaults), AppBundleInfo{"0.1.0", "5"},
                           [this](const OwnUpdateCheck& check) { results.push_back(check); });
    }
    // `count` is the total since the test began, not the number of new results, so a second check
    // waits for 2. It also waits for the workers to end. A timeout isn't reported here, which is
    // why callers assert the size of `results` afterwards.
    void runUntilDone(std::size_t count) {
        queue.runUntil([&] { return results.size() >= count && backgroundWorkInFlight() == 0; });
    }
    /// Runs the queue until the updaters rest: no check runs and nothing is posted, while each wait for an
    /// automatic check sleeps on the clock.
    bool rest() {
        // Measured in real time, because the manual clock stands still until a test advances it
        // and could never end this loop.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // A wait for the next check occupies a worker while it sleeps, so it counts on both sides.
        // One worker and one sleeper means rest; one worker and no sleeper means that something is
        // still running.
        const auto resting = [&] { return backgroundWorkInFlight() == clock->sleeperCount(); };
        while (std::chrono::steady_clock::now() < limit) {
            // Posted steps may start new workers, so the queue is emptied before the counts are
            // compared.
            queue.runUntilIdle();
            if (resting() && queue.pendingCount() == 0)
                return true;
            // The short limit brings control back to the loop, which looks at the pending steps
            // and the overall deadline again.
            queue.runUntil(resting, std::chrono::milliseconds(200));
        }
        return false;
    }

    // Declared first and so destroyed last among these members, after those that may be tied to
    // it.
    ManualMainQueue queue;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Must come before `defaults`, whose file lies in this folder; members are destroyed in
    // reverse, so the folder goes after it.
    TemporaryFolder folder{"Quillmark-own-updates-"};
    Defaults defaults{folder.path() / "defaults.json"};
    std::shared_ptr<HTTPFetching> fetcher = std::make_shared<CurlFetcher>();
    std::vector<OwnUpdateCheck> results;
};

TEST_F(FeedUpdaterTest, WithoutAFeedItIsOffAndNeverChecks) {
    auto updater = makeUpdater(std::nullopt);
    EXPECT_FALSE(updater.isEnabled());
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_FALSE(updater.allowsAutomaticUpdates());
    // Without a feed a direct request does nothing at all: it doesn't even report a failure.
    updater.checkForUpdates();
    queue.runUntilIdle();
    EXPECT_TRUE(results.empty());
}

TEST_F(FeedUpdaterTest, ChecksTheFeedOnceAtATimeAndInforms) {
    // Paths other than the feed's get a 404, which the second updater below uses for its failure.
    fakes::LoopbackWebServer server([](const fakes::LoopbackWebServer::Request& request) {
        if (request.target == "/appcast.xml")
            return fakes::LoopbackWebServer::Response{200, ownFeed({{"0.2.0", "7"}}), {}};
        return fakes::LoopbackWebServer::Response{404, "no", {}};
    });
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    auto updater = makeUpdater(Url::parse(base + "/appcast.xml"));
    UpdatePreferences preferences(updater);
    EXPECT_TRUE(preferences.canCheck.get());

    updater.checkForUpdates();
    EXPECT_FALSE(preferences.canCheck.get()) << "the menu item follows canCheck while the check runs";
    updater.checkForUpdates(); // ignored while running
    runUntilDone(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front(), (OwnUpdateCheck{OwnUpdateCheck::Available{
                                   "0.2.0", "7", "https://downloads.example.com/Quillmark-0.2.0.tar.gz"}}));
    EXPECT_TRUE(preferences.canCheck.get());
    // The clock hasn't been advanced, so the stored time can be compared exactly.
    EXPECT_EQ(preferences.lastCheck.get(), time::toTimestamp(clock->now()));
    // A single request proves that the second call was dropped and not queued for later.
    EXPECT_EQ(server.requests().size(), 1u);

    // Unlike an automatic check that finds nothing new, a check the user asked for reports its
    // failure.
    auto missing = makeUpdater(Url::parse(base + "/missing.xml"));
    missing.checkForUpdates();
    runUntilDone(2);
    ASSERT_EQ(results.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<OwnUpdateCheck::Failed>(results.back().outcome));
    EXPECT_EQ(std::get<OwnUpdateCheck::Failed>(results.back().outcome).message,
              "Quillmark's update feed answered with HTTP 404.");
}

TEST_F(FeedUpdaterTest, AnUpdaterGoneBeforeItsCheckEndsTellsNobody) {
    fakes::LoopbackWebServer server([](const fakes::LoopbackWebServer::Request&) {
        return fakes::LoopbackWebServer::Response{200, ownFeed({}), {}};
    });
    {
        // The updater is destroyed at the end of this block, before the queue has run any step of
        // its check.
        auto updater = makeUpdater(Url::parse("http://127.0.0.1:" + std::to_string(server.port()) + "/appcast.xml"));
        updater.checkForUpdates();
    }
    // The check's first step may still be posted: it starts a worker, which must report back before the queue goes.
    ASSERT_TRUE(runUntilSettled(queue));
    EXPECT_TRUE(results.empty());
}

// The app quits while its own feed answers slowly: the check goes with the updater, its fetch stopped, so no worker
// is left to report to a queue that goes next.
TEST_F(FeedUpdaterTest, AnUpdaterGoneWhileItsFeedIsSlowLeavesNoWorker) {
    fakes::Gate answer;
    fakes::LoopbackWebServer server(
        [&](const fakes::LoopbackWebServer::Request&) {
            // Keeps the request unanswered until the gate is released, so the fetch can't finish
            // by itself while the test looks.
            answer.hold({});
            return fakes::LoopbackWebServer::Response{200, ownFeed({}), {}};
        },
        fakes::LoopbackWebServer::Serving::concurrently);
    // Let go before the server, which waits for its handler.
    struct AnsweredAtEnd {
        fakes::Gate& gate;
        ~AnsweredAtEnd() { gate.release(); }
    } answeredAtEnd{answer};
    {
        auto updater = makeUpdater(Url::parse(server.base() + "/appcast.xml"));
        updater.checkForUpdates();
        queue.runUntilIdle(); // the check's first step starts the fetch
        // Waits for the request to reach the server; otherwise the updater could be gone before a
        // fetch was under way, and the test would prove nothing.
        ASSERT_TRUE(answer.waitUntilEntered());
        ASSERT_EQ(backgroundWorkInFlight(), 1u);
    }
    // The gate is still closed here, so the worker can end in time only if destroying the updater
    // stopped the fetch.
    EXPECT_TRUE(queue.runUntil([] { return backgroundWorkInFlight() == 0; }, std::chrono::seconds(1)))
        << "the fetch outlived the updater";
    EXPECT_TRUE(results.empty());
}

TEST_F(FeedUpdaterTest, ARestartKeepsTheChoiceAndTheLastCheck) {
    fakes::LoopbackWebServer server([](const fakes::LoopbackWebServer::Request&) {
        return fakes::LoopbackWebServer::Response{200, ownFeed({}), {}};
    });
    const auto feed = Url::parse("http://127.0.0.1:" + std::to_string(server.port()) + "/appcast.xml");
    {
        auto updater = makeUpdater(feed);
        updater.startAutomaticChecks();
        EXPECT_FALSE(updater.automaticallyChecksForUpdates()) << "off until the user turns it on";
        // Turning the setting on after the checks were started takes effect at once, without
        // another start.
        updater.setAutomaticallyChecksForUpdates(true);
        ASSERT_TRUE(rest());
        EXPECT_EQ(server.requests().size(), 1u) << "never checked before: it checks at once";
    }
    const Timestamp checkedAt = time::toTimestamp(clock->now());
    // The first updater is gone, and its cancelled wait must leave the clock before sleepers are
    // counted for the next one.
    ASSERT_TRUE(rest());

    // Quit, and start again three hours later.
    clock->advance(std::chrono::hours(3));
    auto restarted = makeUpdater(feed);
    restarted.startAutomaticChecks();
    UpdatePreferences preferences(restarted);
    EXPECT_TRUE(preferences.automaticallyChecks.get());
    EXPECT_EQ(preferences.lastCheck.get(), checkedAt);
    ASSERT_TRUE(rest());
    EXPECT_EQ(server.requests().size(), 1u) << "the last check is only three hours old";
    // With a check due every 24 hours and three gone by, 21 remain.
    EXPECT_EQ(clock->sleeperCount(), 1u) << "it waits for the next one";

    // Turned off, it stops waiting, and stays off after the next start.
    restarted.setAutomaticallyChecksForUpdates(false);
    ASSERT_TRUE(rest());
    EXPECT_EQ(clock->sleeperCount(), 0u);
    // A fresh updater reads the choice from the shared defaults, which shows that it was saved and
    // not just held in memory.
    EXPECT_FALSE(makeUpdater(feed).automaticallyChecksForUpdates());
    EXPECT_TRUE(results.empty()) << "an automatic check that finds nothing new tells nobody";
}

TEST_F(FeedUpdaterTest, AutomaticChecksComeAtStartWhenADayHasPassedThenADayApart) {
    fakes::LoopbackWebServer server([](const fakes::LoopbackWebServer::Request&) {
        return fakes::LoopbackWebServer::Response{200, ownFeed({}), {}};
    });
    const auto feed = Url::parse("http://127.0.0.1:" + std::to_string(server.port()) + "/appcast.xml");
    using std::chrono::hours;
    struct Case {
        const char* name;
        bool hasFeed;
        bool on;
        std::optional<hours> lastCheckAgo; ///< negative: a date after now, as when the clock went back
        std::size_t atStart;
        std::optional<hours> next; ///< when the next check comes after start; none: never
    };
    // The next check is due 24 hours after the last: one made 2 hours ago leaves 22, and one made
    // 72 hours ago is overdue, so it runs at start and the next follows a day later. A last check
    // dated after now also counts as due; otherwise a clock set back could put off checks for a
    // long time.
    const Case cases[] = {
        {"on, never checked", true, true, std::nullopt, 1, hours(24)},
        {"on, checked 2 hours ago", true, true, hours(2), 0, hours(22)},
        {"on, checked 3 days ago", true, true, hours(72), 1, hours(24)},
        {"on, checked 5 hours after now", true, true, hours(-5), 1, hours(24)},
        {"off", true, false, hours(72), 0, std::nullopt},
        {"on without a feed", false, true, hours(72), 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own settings file, so neither the choice nor the last check carries
        // over to the next.
        TemporaryFolder caseFolder{"Quillmark-own-updates-"};
        Defaults settings(caseFolder.path() / "defaults.json");
        AppPreferences(settings).setAutomaticallyChecksForUpdates(c.on);
        if (c.lastCheckAgo)
            AppPreferences(settings).setLastUpdateCheck(time::toTimestamp(clock->now()) - *c.lastCheckAgo);
        // Server and clock are shared by the cases, so requests are counted from here.
        const std::size_t before = server.requests().size();
        const auto checks = [&] { return server.requests().size() - before; };
        {
            auto updater = makeUpdater(c.hasFeed ? feed : std::nullopt, &settings);
            ASSERT_TRUE(rest());
            EXPECT_EQ(checks(), 0u) << "nothing before start-up starts the checks";
            updater.startAutomaticChecks();
            ASSERT_TRUE(rest());
            EXPECT_EQ(checks(), c.atStart);
            if (c.next) {
                // Stops one minute short of the due time, then goes the last minute, which pins
                // the moment from both sides: 21:59 and 22:00 hours after start for the check made
                // 2 hours ago.
                clock->advance(*c.next - std::chrono::minutes(1));
                ASSERT_TRUE(rest());
                EXPECT_EQ(checks(), c.atStart) << "not yet";
                clock->advance(std::chrono::minutes(1));
                ASSERT_TRUE(rest());
                EXPECT_EQ(checks(), c.atStart + 1);
                EXPECT_EQ(clock->sleeperCount(), 1u) << "and it waits for the one after";
            } else {
                EXPECT_EQ(clock->sleeperCount(), 0u);
                // Two days would be long enough for a check if one had been scheduled.
                clock->advance(hours(48));
                ASSERT_TRUE(rest());
                EXPECT_EQ(checks(), 0u);
            }
        }
        // Lets the cancelled wait end before this case's settings go, and leaves no sleeper to
        // disturb the next case's counts.
        ASSERT_TRUE(rest());
    }
    EXPECT_TRUE(results.empty()) << "an automatic check that finds nothing new tells nobody";
}

TEST_F(FeedUpdaterTest, AnAutomaticCheckTellsOfANewVersion) {
    fakes::LoopbackWebServer server([](const fakes::LoopbackWebServer::Request&) {
        return fakes::LoopbackWebServer::Response{200, ownFeed({{"0.2.0", "7"}}), {}};
    });
    // Stored before the updater exists, so starting the checks is enough to make the first one
    // run.
    AppPreferences(defaults).setAutomaticallyChecksForUpdates(true);
    auto updater = makeUpdater(Url::parse("http://127.0.0.1:" + std::to_string(server.port()) + "/appcast.xml"));
    updater.startAutomaticChecks();
    ASSERT_TRUE(rest());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<OwnUpdateCheck::Available>(results.front().outcome));
}

} // namespace
} // namespace qm
