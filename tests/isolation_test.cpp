// Several deliverables in one host process keep fully separate state.
#include "plc_test.h"

#include "platform.h"

namespace {

using qxtest::plc_test;

TEST_F(plc_test, two_loaded_libraries_share_nothing)
{
    auto a = load("dorvik1");
    auto b = load("dorvik1");
    auto c = load("dorvik2");
    a->start_manual();
    b->start_manual();
    c->start_manual();
    a->put_bool("IN_A", true);
    a->put_bool("IN_B", true);
    a->cycles(3);
    EXPECT_TRUE(a->get_bool("AND_OUT1"));
    EXPECT_FALSE(b->get_bool("AND_OUT1"));
    EXPECT_FALSE(b->get_bool("IN_A"));
    EXPECT_EQ(*a->api().__tick, 3u);
    EXPECT_EQ(*b->api().__tick, 0u);
    EXPECT_EQ(*c->api().__tick, 0u);
    a->stop();
    EXPECT_EQ(qxtest::shared(b->api().PLC_shutdown), 0);
    EXPECT_NE(*b->api().PLC_thread, nullptr) << "b still runs";
    b->cycle();
    EXPECT_EQ(*b->api().__tick, 1u);
}

// Each runtime has a timer of its own: with a shared one, each expiry would
// wake only one of them.
TEST_F(plc_test, two_running_libraries_each_get_their_ticks)
{
    auto a = load("dorvik1");
    auto b = load("dorvik2");
    *a->api().common_ticktime__ = 1000000;
    *b->api().common_ticktime__ = 1000000;
    ASSERT_TRUE(a->lib().start());
    ASSERT_TRUE(b->lib().start());
    auto ticks = [](qxtest::plc &p) { return qxtest::shared(p.api().__tick); };
    const int64_t give_up = plat_monotonic_ns() + 10000000000;
    while ((ticks(*a) < 20 || ticks(*b) < 20) && plat_monotonic_ns() < give_up)
        plat_sleep_ms(1);
    EXPECT_GE(ticks(*a), 20u);
    EXPECT_GE(ticks(*b), 20u);
}

} // namespace
