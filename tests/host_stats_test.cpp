// Run statistics over a known sequence of received samples: a missed
// cycle, an overrun, the repeated tick of the stop wake-up, a wrapped
// counter; and the stats command.
#include "live/commands.h"
#include "live/run_stats.h"
#include "live/tick_note.h"
#include "plc_test.h"
#include "sync/aligned_period.h"

namespace {

using qxtest::plc_test;

// One millisecond in nanoseconds, the unit in which the statistics take stamps and periods.
constexpr int64_t kMs = 1'000'000;

// One received sample, with its stamp in milliseconds to keep the sequences below readable.
struct arrival {
    uint32_t tick;
    int64_t stamp_ms;
};

// Feeds the arrivals in order to statistics that start at tick 0 and expect 20 ms. Tests that need
// another start, a stop or a changed period build their own.
qxhost::stats_figures figures_after(const std::vector<arrival> &arrivals)
{
    qxhost::run_stats stats(0, 20 * kMs);
    for (const arrival &a : arrivals)
        stats.sample(a.tick, a.stamp_ms * kMs);
    return stats.figures();
}

TEST(host_stats, counts_misses_and_overruns_and_measures_the_period)
{
    // Tick 3 never arrived; tick 5 came 50 ms after tick 4; tick 6 again
    // is the wake-up at stop.
    const qxhost::stats_figures f = figures_after(
        {{1, 20}, {2, 40}, {4, 80}, {5, 130}, {6, 150}, {6, 150}});
    // The step from tick 2 to tick 4 is one interval of 40 ms over two ticks, so it counts as 20
    // ms a tick and is no overrun. The mean is weighted by ticks: 130 ms from tick 1 to tick 6,
    // divided by 5, gives 26 ms. The repeated tick 6 adds neither a sample nor an interval.
    EXPECT_EQ(f.cycles, 6u);
    EXPECT_EQ(f.received, 5u);
    EXPECT_EQ(f.missed, 1u);
    EXPECT_EQ(f.intervals, 4u);
    EXPECT_DOUBLE_EQ(f.min_period_ns, 20.0 * kMs);
    EXPECT_DOUBLE_EQ(f.max_period_ns, 50.0 * kMs);
    EXPECT_DOUBLE_EQ(f.mean_period_ns, 26.0 * kMs);
    EXPECT_EQ(f.overruns, 1u);
    EXPECT_EQ(qxhost::stats_line(f),
              "6 cycles, 5 samples received, 1 missed; period min 20.000 / "
              "mean 26.000 / max 50.000 ms over 4 intervals, 1 overrun "
              "(> 30.000 ms)");
}

TEST(host_stats, a_period_of_one_and_a_half_ticks_is_no_overrun_yet)
{
    // The limit is 1.5 times 20 ms, and reaching it is not enough: the interval of 30 ms passes
    // and the one of 31 ms is the overrun.
    const qxhost::stats_figures f = figures_after({{1, 0}, {2, 30}, {3, 61}});
    EXPECT_EQ(f.overruns, 1u);
    EXPECT_EQ(f.missed, 0u);
}

TEST(host_stats, a_wrapped_tick_starts_the_intervals_afresh)
{
    // The step from tick 10 back to 0 is neither an interval nor a gap, which leaves 9 to 10 and 0
    // to 1. All four samples still count as received.
    const qxhost::stats_figures f =
        figures_after({{9, 0}, {10, 20}, {0, 40}, {1, 60}});
    EXPECT_EQ(f.received, 4u);
    EXPECT_EQ(f.intervals, 2u);
    EXPECT_EQ(f.missed, 0u);
    EXPECT_DOUBLE_EQ(f.max_period_ns, 20.0 * kMs);
}

TEST(host_stats, before_any_sample_only_the_counts_are_shown)
{
    qxhost::run_stats stats(100, 20 * kMs);
    stats.set_cycles_run(3);
    EXPECT_EQ(qxhost::stats_line(stats.figures()),
              "3 cycles, 0 samples received, 0 missed");
    stats.sample(101, 0);
    // Tick 101 is one past the starting tick 100, yet it does not replace the 3 given before.
    EXPECT_EQ(stats.figures().cycles, 3u) << "the count given at the end stays";
}

// The stop's final cycle (tick 4, 0.75 ms after tick 3) is left out
// whether its sample came before the stop was known or after.
TEST(host_stats, the_stop_cycle_is_left_out_of_every_figure)
{
    for (const bool sample_first : {true, false}) {
        qxhost::run_stats stats(0, 20 * kMs);
        stats.sample(1, 20 * kMs);
        stats.sample(2, 40 * kMs);
        stats.sample(3, 60 * kMs);
        if (sample_first)
            stats.sample(4, 60 * kMs + 750'000);
        // Names the stop's final tick. If its sample is already in, the figures must drop it
        // again, and if it comes later, it must not enter them.
        stats.set_stopped(4);
        if (!sample_first)
            stats.sample(4, 60 * kMs + 750'000);
        // The same tick a second time, 1 ms after tick 3. The gap shown must remain the 0.750 ms
        // of its first sample.
        stats.sample(4, 61 * kMs); // the wake-up
        const qxhost::stats_figures f = stats.figures();
        EXPECT_EQ(qxhost::stats_line(f),
                  "3 cycles, 3 samples received, 0 missed; period min 20.000 "
                  "/ mean 20.000 / max 20.000 ms over 2 intervals, 0 "
                  "overruns (> 30.000 ms); the stop's final cycle, 0.750 ms "
                  "after the last, left out")
            << (sample_first ? "sample first" : "stop first");
    }
}

// The start at tick 10 and the stop at tick 14 leave cycles 11, 12 and 13. Tick 13 brought no
// sample, so two are received with one interval between them.
TEST(host_stats, a_stop_cycle_never_received_is_still_not_counted)
{
    qxhost::run_stats stats(10, 20 * kMs);
    stats.sample(11, 0);
    stats.sample(12, 20 * kMs);
    stats.set_stopped(14);
    const qxhost::stats_figures f = stats.figures();
    EXPECT_EQ(f.cycles, 3u);
    EXPECT_EQ(f.received, 2u);
    EXPECT_EQ(f.intervals, 1u);
    // Compares the text from the last semicolon on. With no sample of tick 14 there is no gap to
    // state.
    EXPECT_EQ(qxhost::stats_line(f).substr(qxhost::stats_line(f).rfind(';')),
              "; the stop's final cycle left out");
}

TEST(host_stats, overruns_follow_the_aligned_period)
{
    // Aligned to a 35 ms sync, 35 ms cycles are no overrun; 60 ms is.
    qxhost::run_stats stats(0, 20 * kMs);
    stats.sample(1, 0);
    stats.sample(2, 35 * kMs);
    // The new period applies to samples from here on; the 35 ms interval already judged against
    // the 30 ms limit stays an overrun. The limit is now 52.5 ms, which 35 ms keeps and 60 ms
    // exceeds.
    stats.follow_period(35 * kMs);
    stats.sample(3, 70 * kMs);
    stats.sample(4, 130 * kMs);
    const qxhost::stats_figures f = stats.figures();
    EXPECT_EQ(f.overruns, 2u) << "35 ms before the alignment, and 60 ms";
    EXPECT_DOUBLE_EQ(f.expected_period_ns, 35.0 * kMs);
    EXPECT_NE(qxhost::stats_line(f).find("(> 52.500 ms)"), std::string::npos);
}

// A sync period that holds one or more ticks is divided by the whole number that fit: 50 / 20
// gives 2, hence 25 ms. A shorter one is multiplied until it reaches the tick: three times 8 ms is
// 24 ms.
TEST(host_stats, the_aligned_period_of_a_sync)
{
    struct {
        int64_t sync_ms, tick_ms, period_ms;
    } const cases[] = {
        {50, 20, 25}, // two ticks share a sync period
        {30, 20, 30}, // one tick, stretched
        {35, 20, 35},
        {8, 20, 24}, // the next whole number of syncs above the tick
        {100, 20, 20},
        {20, 20, 20},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qxhost::aligned_period_ns(c.sync_ms * kMs, c.tick_ms * kMs),
                  c.period_ms * kMs)
            << c.sync_ms << " ms sync, " << c.tick_ms << " ms tick";
    // One tick fits into 3.5 ms, and the result is cut down to 3 ms.
    EXPECT_EQ(qxhost::aligned_period_ns(3'500'000, 2 * kMs), 3 * kMs)
        << "whole milliseconds";
}

// A fraction is dropped, so 2.5 ms becomes 2 ms. Below 1 ms that would leave a period of zero, so
// there the note speaks of rounding up.
TEST(host_stats, a_tick_the_timer_cannot_keep_gets_a_note)
{
    struct {
        uint64_t tick_ns;
        const char *note;
    } const cases[] = {
        {20'000'000, ""},
        {2'500'000, "--tick-ns 2500000 is not whole milliseconds; the "
                    "runtime's timer rounds the period down to 2 ms"},
        {999'999, "--tick-ns 999999 is not whole milliseconds; the runtime's "
                  "timer rounds the period up to 1 ms"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qxhost::tick_rounding_note(c.tick_ns), c.note);
}

TEST_F(plc_test, host_stats_command_answers_with_the_figures_of_the_run)
{
    auto p = load("dorvik1");
    qxhost::debug_session session(p->lib());
    qxhost::run_stats stats(0, 20 * kMs);
    stats.sample(1, 20 * kMs);
    stats.sample(3, 60 * kMs);
    // The blanks around the command must not matter. Ticks 1 and 3 without tick 2 make 3 cycles, 2
    // samples and 1 missed.
    const qxhost::command_result answered =
        qxhost::run_command(session, p->api(), " stats ", &stats);
    EXPECT_FALSE(answered.failed);
    // rfind from position 0 compares the beginning alone; the period figures after it are left
    // open.
    EXPECT_EQ(answered.reply.rfind(
                  "stats: 3 cycles, 2 samples received, 1 missed; period", 0),
              0u)
        << answered.reply;
    // Without statistics to read from, the same command has to fail.
    const qxhost::command_result without =
        qxhost::run_command(session, p->api(), "stats");
    EXPECT_TRUE(without.failed);
}

} // namespace
