// The web monitor's sample stream: the publisher never waits for a reader,
// a reader that falls behind takes the newest sample and counts the ones it
// skipped, one that keeps up misses none, and closing wakes a waiting
// reader at once.
#include "service/web/sample_stream.h"

#include "clock/host_clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using qxhost::sample_stream;
using qxhost::shared_sample;
using qxhost::stream_position;

shared_sample sample_at(uint32_t tick)
{
    auto sample = std::make_shared<qxhost::debug_sample>();
    sample->tick = tick;
    return sample;
}

TEST(web_sample_stream, a_reader_behind_takes_the_newest_and_counts_the_rest)
{
    sample_stream stream;
    stream_position slow, fast;
    stream.publish(sample_at(1));
    ASSERT_EQ(stream.next(&slow, 0)->tick, 1u);
    ASSERT_EQ(stream.next(&fast, 0)->tick, 1u);
    for (uint32_t tick = 2; tick <= 10; ++tick) {
        stream.publish(sample_at(tick));
        ASSERT_EQ(stream.next(&fast, 0)->tick, tick);
    }
    const shared_sample newest = stream.next(&slow, 0);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->tick, 10u);
    EXPECT_EQ(slow.missed, 8u) << "2 to 9 skipped";
    EXPECT_EQ(fast.missed, 0u);
    EXPECT_EQ(slow.seen, stream.published());
    EXPECT_FALSE(stream.next(&slow, 0)) << "nothing newer";
}

// A reader that joins late counts nothing before its first sample.
TEST(web_sample_stream, a_late_reader_starts_at_the_newest)
{
    sample_stream stream;
    for (uint32_t tick = 1; tick <= 5; ++tick)
        stream.publish(sample_at(tick));
    stream_position late;
    EXPECT_EQ(stream.next(&late, 0)->tick, 5u);
    EXPECT_EQ(late.missed, 0u);
}

TEST(web_sample_stream, publishing_goes_on_while_readers_wait_or_sleep)
{
    sample_stream stream;
    stream_position sleeper;
    stream.publish(sample_at(1));
    stream.next(&sleeper, 0);
    std::thread waiter([&] {
        stream_position position;
        while (stream.next(&position, 5000)) {
        }
    });
    // A publisher that waited for the sleeper would never get through.
    for (uint32_t tick = 2; tick <= 100000; ++tick)
        stream.publish(sample_at(tick));
    stream.close();
    waiter.join();
    EXPECT_FALSE(stream.next(&sleeper, 0)) << "closed";
    EXPECT_EQ(stream.published(), 100000u);
}

TEST(web_sample_stream, closing_wakes_a_waiting_reader)
{
    sample_stream stream;
    int64_t woke_after = 0;
    std::thread reader([&] {
        stream_position position;
        const int64_t start = qxhost::now_ns();
        EXPECT_FALSE(stream.next(&position, 30000));
        woke_after = qxhost::now_ns() - start;
    });
    qxhost::sleep_ms(50);
    stream.close();
    reader.join();
    EXPECT_LT(woke_after, 10000000000) << "woken by its timeout, not the close";
}

} // namespace
