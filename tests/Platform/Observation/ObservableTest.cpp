/*
 * Checks how observable values and tracking passes work together. A pass runs its body, and a
 * value read during that time registers the pass; the first later change to such a value calls the
 * pass's callback and removes the pass from the other values it read. To hear of further changes,
 * a new pass has to be made. The tests go through which writes count as changes, which reads are
 * recorded, nested and throwing bodies, and passes registering while another thread writes.
 */
#include "Platform/Observation/Observable.hpp"
#include "Platform/Observation/ObservationTracking.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

// Runs `body` in a tracking pass and counts how often its change callback runs.
struct TrackedPass {
    int changes = 0;
    template <class Body> void track(Body&& body) {
        // The callback keeps a pointer to this object, so a TrackedPass has to outlive the changes
        // its pass may still hear of.
        withObservationTracking(body, [this] { ++changes; });
    }
};

TEST(ObservableTest, OnlyChangesNotify) {
    struct Case {
        const char* name;
        std::function<void(Observable<std::string>&)> act;
        int expectedChanges;
        std::string expectedValue;
    };
    // set() compares with the old value, while mutate() notifies even if its function left the
    // value alone. Going to "next" and back to "start" counts 1, not 2, because the first change
    // already spent the pass.
    const std::vector<Case> cases{
        {"an equal value", [](auto& o) { o.set("start"); }, 0, "start"},
        {"a different value", [](auto& o) { o.set("next"); }, 1, "next"},
        {"a change and back again", [](auto& o) { o = std::string("next"), o = std::string("start"); }, 1, "start"},
        {"mutate that changes nothing", [](auto& o) { o.mutate([](std::string&) {}); }, 1, "start"},
        {"mutate in place", [](auto& o) { o.mutate([](std::string& s) { s += "!"; }); }, 1, "start!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Observable<std::string> value("start");
        TrackedPass pass;
        pass.track([&] { value.get(); });
        c.act(value);
        EXPECT_EQ(pass.changes, c.expectedChanges);
        EXPECT_EQ(value.get(), c.expectedValue);
    }
}

TEST(ObservableTest, APassFiresOnceAndThenWatchesNothing) {
    Observable<int> a(1);
    Observable<int> b(2);
    Observable<int> unread(3);
    TrackedPass pass;
    pass.track([&] {
        a.get();
        a.get(); // a second read registers once
        // read() registers the pass just as get() does.
        b.read([](const int& v) { return v; });
    });
    EXPECT_EQ(a.observerCount(), 1u);
    EXPECT_EQ(b.observerCount(), 1u);

    unread.set(30);
    EXPECT_EQ(pass.changes, 0);
    // This change fires the pass and takes it off `b` as well, so setting `b` to 20 and `a` to 11
    // finds no one to tell and the count stays at 1.
    a.set(10);
    b.set(20);
    a.set(11);
    EXPECT_EQ(pass.changes, 1);
    // Firing unregisters the pass everywhere, so a value that never changes again keeps no spent observers.
    EXPECT_EQ(a.observerCount(), 0u);
    EXPECT_EQ(b.observerCount(), 0u);
}

TEST(ObservableTest, ReadsOutsideATrackingPassAreNotRecorded) {
    Observable<int> a(1);
    // Read before the pass begins, so it must not be credited to the pass that follows.
    a.get();
    TrackedPass pass;
    pass.track([] {});
    a.set(2);
    EXPECT_EQ(pass.changes, 0);
    EXPECT_EQ(a.observerCount(), 0u);
}

TEST(ObservableTest, AReadAfterTheBodyEndedIsNotRecorded) {
    Observable<int> a(1);
    TrackedPass pass;
    pass.track([] {});
    a.get(); // the pass is over
    a.set(2);
    EXPECT_EQ(pass.changes, 0);
}

TEST(ObservableTest, NestedPassesRecordTheirOwnReads) {
    Observable<int> outerValue(1);
    Observable<int> innerValue(2);
    TrackedPass outer;
    TrackedPass inner;
    outer.track([&] {
        // The inner pass is current only while its own body runs. Afterwards the outer one is
        // current again and gets the read of `outerValue`, but not that of `innerValue`.
        inner.track([&] { innerValue.get(); });
        outerValue.get();
    });
    innerValue.set(20);
    EXPECT_EQ(inner.changes, 1);
    EXPECT_EQ(outer.changes, 0);
    outerValue.set(10);
    EXPECT_EQ(outer.changes, 1);
}

TEST(ObservableTest, TheCallbackSeesTheNewValue) {
    Observable<std::map<std::string, int>> table;
    std::optional<int> seen;
    // The table starts empty, so at("a") would throw if the callback ran before the change was
    // stored. The callback reads the very value that is notifying, which must therefore be
    // readable at that moment.
    withObservationTracking([&] { table.get(); }, [&] { seen = table.read([](const auto& t) { return t.at("a"); }); });
    table.mutate([](auto& t) { t["a"] = 7; });
    EXPECT_EQ(seen, 7);
}

TEST(ObservableTest, AThrowingBodyEndsItsPass) {
    Observable<int> a(1);
    TrackedPass pass;
    // The exception has to reach the caller and still end the pass; otherwise the read below would
    // register with it.
    EXPECT_THROW(pass.track([] { throw std::runtime_error("render failed"); }), std::runtime_error);
    a.get(); // no pass is current any more
    a.set(2);
    EXPECT_EQ(a.observerCount(), 0u);
    EXPECT_EQ(pass.changes, 0);
}

// Passes registering on several threads while another thread keeps changing the value: every pass fires exactly
// once in the end, never twice, and none is lost. Run under ThreadSanitizer by scripts/tsan.sh.
TEST(ObservableTest, RegistrationFromManyThreadsIsSafe) {
    Observable<int> value(0);
    constexpr int threads = 4;
    constexpr int passesPerThread = 500;
    // One counter for each of the 4 * 500 = 2000 passes, so that one firing twice can't make up
    // for one that never fired.
    std::vector<std::atomic<int>> fired(threads * passesPerThread);
    std::atomic<bool> stop = false;

    std::thread setter([&] {
        int next = 1;
        while (!stop.load())
            value.set(next++);
    });
    std::vector<std::thread> trackers;
    for (int t = 0; t < threads; ++t)
        trackers.emplace_back([&, t] {
            for (int i = 0; i < passesPerThread; ++i) {
                // Each pass has its own slot: pass 7 of thread 2 uses 2 * 500 + 7 = 1007.
                auto& counter = fired[t * passesPerThread + i];
                withObservationTracking([&] { value.get(); }, [&counter] { counter.fetch_add(1); });
            }
        });
    for (auto& tracker : trackers)
        tracker.join();
    // Stopped only once the trackers are done, so that registrations compete with writes from
    // first to last.
    stop = true;
    setter.join();

    // Passes registered after the setter's last write are still waiting. This change fires them,
    // and mutate() is sure to notify whatever the value is.
    value.mutate([](int& v) { ++v; });
    for (std::size_t i = 0; i < fired.size(); ++i)
        ASSERT_EQ(fired[i].load(), 1) << "pass " << i;
    EXPECT_EQ(value.observerCount(), 0u);
}

} // namespace
} // namespace qm
