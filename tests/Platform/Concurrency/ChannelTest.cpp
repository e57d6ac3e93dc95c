#include "Platform/Concurrency/Channel.hpp"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace qm {
namespace {

TEST(ChannelTest, ManyProducersKeepEachProducersOrderAndLoseNothing) {
    Channel<std::pair<int, int>> channel;
    constexpr int producers = 4;
    constexpr int perProducer = 2000;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                channel.send({p, i});
        });
    }
    std::map<int, int> nextExpected;
    for (int received = 0; received < producers * perProducer; ++received) {
        auto item = channel.receive();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->second, nextExpected[item->first]++);
    }
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(channel.tryReceive());
}

TEST(ChannelTest, CloseDrainsQueuedValuesThenEnds) {
    Channel<int> channel;
    channel.send(1);
    channel.send(2);
    channel.close();
    EXPECT_FALSE(channel.send(3));
    EXPECT_EQ(channel.receive(), 1);
    EXPECT_EQ(channel.receive(), 2);
    EXPECT_EQ(channel.receive(), std::nullopt);
}

TEST(ChannelTest, BlockingReceiveEndsOnCloseOrStop) {
    Channel<int> channel;
    std::optional<int> got = 7;
    std::thread consumer([&] { got = channel.receive(); });
    channel.close();
    consumer.join();
    EXPECT_EQ(got, std::nullopt);

    Channel<int> other;
    std::stop_source stop;
    std::thread stopped([&] { got = other.receive(stop.get_token()); });
    stop.request_stop();
    stopped.join();
    EXPECT_EQ(got, std::nullopt);
}

// The consumer may drop the channel as soon as it holds the last value, so a producer must not touch the channel
// after that value can be received. Run under ThreadSanitizer (scripts/tsan.sh), a late touch shows as a race.
TEST(ChannelTest, ConsumerMayDropTheChannelOnceItHasTheLastValue) {
    for (int round = 0; round < 500; ++round) {
        auto channel = std::make_unique<Channel<int>>();
        std::thread producer([sending = channel.get(), round] { sending->send(round); });
        EXPECT_EQ(channel->receive(), round);
        channel.reset();
        producer.join();
    }
}

} // namespace
} // namespace qm
