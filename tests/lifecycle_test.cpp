// Starting, stopping and restarting a deliverable; the tick counter; the
// final cycle.
#include "plc_test.h"

#include "platform.h"

namespace {

using qxtest::plc_test;

class lifecycle : public plc_test {};

// Starting runs no cycle of its own: the tick counter and TASK0 both stay 0 until cycle() drives
// the first one.
TEST_F(lifecycle, first_cycle_comes_one_tick_after_start)
{
    auto p = load("dorvik1");
    p->start_manual();
    EXPECT_EQ(*p->api().__tick, 0u);
    EXPECT_EQ(*p->api().TASK0, 0);
    p->cycle();
    EXPECT_EQ(*p->api().__tick, 1u);
    EXPECT_EQ(*p->api().TASK0, 1);
}

// One run of the counter: modulus goes into greatest_tick_count__, start into __tick, and seen
// lists the counter after each cycle in turn.
struct tick_case {
    uint32_t modulus;
    uint32_t start;
    std::vector<uint32_t> seen;
};

class tick_counting : public plc_test,
                      public ::testing::WithParamInterface<tick_case> {};

TEST_P(tick_counting, follows_the_modulus)
{
    const tick_case &c = GetParam();
    auto p = load("dorvik1");
    *p->api().greatest_tick_count__ = c.modulus;
    *p->api().__tick = c.start;
    // Both settings are written before the start, which must leave them as they are: the first
    // expected value already builds on c.start.
    p->start_manual();
    p->put_bool("IN_A", true);
    p->put_bool("IN_B", true);
    for (uint32_t expected : c.seen) {
        // Cleared before each cycle, so that finding it true afterwards proves this cycle ran the
        // program; otherwise the value left by the previous cycle would pass.
        p->put_bool("AND_OUT1", false);
        p->cycle();
        EXPECT_EQ(*p->api().__tick, expected);
        // The program runs in every cycle, also those whose tick is 0.
        EXPECT_TRUE(p->get_bool("AND_OUT1"));
    }
}

// With modulus 3 the counter goes 1, 2, 0; with modulus 1 it never leaves 0. Modulus 0 sets no
// limit, so from 0xFFFFFFFE it reaches 0xFFFFFFFF and then wraps to 0 with the 32-bit type.
INSTANTIATE_TEST_SUITE_P(
    cases, tick_counting,
    ::testing::Values(tick_case{0, 0, {1, 2, 3}},
                      tick_case{3, 0, {1, 2, 0, 1, 2, 0}},
                      tick_case{1, 0, {0, 0}},
                      tick_case{0, 0xFFFFFFFEu, {0xFFFFFFFFu, 0, 1}}));

TEST_F(lifecycle, base_tick_settings)
{
    // A tick time of 0 is replaced by 1000000 at the start; a nonzero one is kept exactly, without
    // rounding.
    struct {
        uint64_t set;
        uint64_t after_start;
    } cases[] = {{0, 1000000}, {500000, 500000}, {20999999, 20999999}};
    for (const auto &c : cases) {
        auto p = load("dorvik1");
        *p->api().common_ticktime__ = c.set;
        ASSERT_TRUE(p->lib().start());
        EXPECT_EQ(*p->api().common_ticktime__, c.after_start) << c.set;
        p->stop();
    }
}

TEST_F(lifecycle, stop_runs_exactly_one_final_cycle)
{
    auto p = load("dorvik1");
    p->start_manual();
    p->cycles(3);
    EXPECT_EQ(qxtest::shared(p->api().PLC_shutdown), 0);
    EXPECT_EQ(p->api().ForceSaveRetainReq(), 0);
    EXPECT_NE(p->api().stopPLC(), 0);
    // Three cycles by hand plus the final one that stopPLC runs before it returns.
    EXPECT_EQ(*p->api().__tick, 4u);
    EXPECT_EQ(*p->api().PLC_shutdown, 1);
    EXPECT_EQ(p->api().ForceSaveRetainReq(), 1);
    EXPECT_EQ(*p->api().PLC_timer, nullptr);
    EXPECT_EQ(*p->api().PLC_thread, nullptr);
}

TEST_F(lifecycle, start_while_running_and_stop_while_stopped_change_nothing)
{
    auto p = load("dorvik1");
    EXPECT_EQ(p->api().stopPLC(), 0);
    p->start_manual();
    p->cycle();
    // Kept to show that the refused start, which returns 1, leaves the same thread in place.
    qx_handle thread = *p->api().PLC_thread;
    EXPECT_EQ(p->api().startPLC(0, nullptr), 1);
    EXPECT_EQ(*p->api().PLC_thread, thread);
    EXPECT_EQ(*p->api().__tick, 1u);
    EXPECT_NE(p->api().stopPLC(), 0);
    EXPECT_EQ(p->api().stopPLC(), 0);
    // One cycle by hand and one final cycle from the first stop; the second stop adds none.
    EXPECT_EQ(*p->api().__tick, 2u);
}

TEST_F(lifecycle, restart_reinitialises_values_keeps_flags_and_counts_on)
{
    auto p = load("dorvik1");
    p->start_manual();
    p->put_bool("IN_A", true);
    p->put_bool("IN_B", true);
    p->cycle();
    ASSERT_TRUE(p->get_bool("AND_OUT1"));
    p->flags(p->index_of("SPARE1")) |= VAR_WATCHED;
    p->force_bool("AND_OUT2", true);
    p->stop();
    // Read after the stop, so it includes the final cycle; the restart must count on from here.
    const uint32_t last = *p->api().__tick;

    p->start_manual();
    EXPECT_FALSE(p->get_bool("IN_A"));
    EXPECT_FALSE(p->get_bool("AND_OUT1"));
    EXPECT_EQ(*p->api().TASK0, 0);
    EXPECT_EQ(p->flags(p->index_of("SPARE1")), VAR_WATCHED);
    EXPECT_EQ(p->flags(p->index_of("AND_OUT2")), VAR_WATCHED | VAR_FORCED);
    p->cycle();
    EXPECT_EQ(*p->api().__tick, last + 1);
    // Initialisation wrote the forced cell; program code then keeps off it.
    EXPECT_FALSE(p->get_bool("AND_OUT2"));
}

// Real ticks: the timer drives the cycles until stop (bounded wait, not a
// timing assertion).
TEST_F(lifecycle, real_ticks_drive_cycles_until_stop)
{
    auto p = load("dorvik2");
    *p->api().common_ticktime__ = 1000000;
    ASSERT_TRUE(p->lib().start());
    // Ten seconds in nanoseconds, so a timer that never fires fails the test instead of hanging
    // it.
    const int64_t give_up = plat_monotonic_ns() + 10000000000;
    while (qxtest::shared(p->api().__tick) < 5 && plat_monotonic_ns() < give_up)
        plat_sleep_ms(1);
    EXPECT_GE(qxtest::shared(p->api().__tick), 5u);
    p->stop();
    // Taken once the stop has returned, so the final cycle is already counted and any later change
    // would mean that a cycle ran after it.
    const uint32_t after_stop = *p->api().__tick;
    plat_sleep_ms(20);
    EXPECT_EQ(*p->api().__tick, after_stop);
    EXPECT_EQ(*p->api().PLC_shutdown, 1);
}

} // namespace
