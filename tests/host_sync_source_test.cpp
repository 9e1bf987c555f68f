// The simulated sync source: the calls it makes to align_tick, and how its
// report sums up cycle starts against sync events (on made-up timelines, so
// that nothing depends on real timing).
#include "plc_test.h"
#include "sync/sync_source.h"

#include <condition_variable>
#include <mutex>

namespace {

using qxhost::summarize;
using qxhost::sync_timeline;

constexpr int64_t ms = 1000000;

// Times from first to first + step * (count - 1).
std::vector<int64_t> every(int64_t first, int64_t step, int count)
{
    std::vector<int64_t> times;
    for (int i = 0; i < count; ++i)
        times.push_back(first + step * i);
    return times;
}

// Cycles stamped step apart from 0, ticks counting from 1.
std::vector<qxhost::cycle_stamp> cycles_every(int64_t step, int count)
{
    std::vector<qxhost::cycle_stamp> cycles;
    for (int i = 0; i < count; ++i)
        cycles.push_back({step * i, static_cast<uint32_t>(i + 1)});
    return cycles;
}

TEST(host_sync_report, sums_up_period_and_phase_of_aligned_cycles)
{
    // Two 25 ms cycles per 50 ms sync period; each sync 5 ms after a cycle.
    const sync_timeline timeline{50 * ms, every(105 * ms, 50 * ms, 10),
                                 cycles_every(25 * ms, 40)};
    const qxhost::sync_summary summary = summarize(timeline, 20);
    EXPECT_DOUBLE_EQ(summary.period_ms.mean, 25.0);
    EXPECT_DOUBLE_EQ(summary.period_ms.min, 25.0);
    EXPECT_DOUBLE_EQ(summary.period_ms.max, 25.0);
    // Only the 17 periods between cycles 125 ms and 550 ms count: the
    // aligned syncs run from 105 ms to 555 ms.
    EXPECT_EQ(summary.period_ms.count, 17u);
    EXPECT_DOUBLE_EQ(summary.phase_percent.mean, 20.0);
    EXPECT_EQ(summary.phase_percent.count, 10u);
}

TEST(host_sync_report, spreads_phases_around_the_wanted_one)
{
    // Syncs alternately 1 ms after a 20 ms cycle and 1 ms before the next.
    sync_timeline timeline{40 * ms, {}, cycles_every(20 * ms, 50)};
    for (int i = 1; i <= 8; ++i)
        timeline.aligned_syncs.push_back(i * 40 * ms + (i % 2 ? 1 : -1) * ms);
    const qxhost::sync_summary near_zero = summarize(timeline, 0);
    EXPECT_DOUBLE_EQ(near_zero.phase_percent.min, -5.0);
    EXPECT_DOUBLE_EQ(near_zero.phase_percent.max, 5.0);
    EXPECT_DOUBLE_EQ(near_zero.phase_percent.mean, 0.0);
    const qxhost::sync_summary near_end = summarize(timeline, 90);
    EXPECT_DOUBLE_EQ(near_end.phase_percent.min, 95.0);
    EXPECT_DOUBLE_EQ(near_end.phase_percent.max, 105.0);
}

TEST(host_sync_report, takes_the_first_of_several_syncs_in_a_cycle)
{
    // 8 ms syncs against 20 ms cycles: the phase is in sync periods, and
    // only the first sync after each cycle counts.
    const sync_timeline timeline{8 * ms, every(102 * ms, 8 * ms, 25),
                                 cycles_every(20 * ms, 20)};
    const qxhost::sync_summary summary = summarize(timeline, 50);
    EXPECT_DOUBLE_EQ(summary.period_ms.mean, 20.0);
    EXPECT_EQ(summary.period_ms.count, 8u);
    // Cycles 100 ms to 280 ms; the first sync after each comes 2 ms or 6 ms
    // later, alternately: 25% and 75% of 8 ms.
    EXPECT_EQ(summary.phase_percent.count, 10u);
    EXPECT_DOUBLE_EQ(summary.phase_percent.min, 25.0);
    EXPECT_DOUBLE_EQ(summary.phase_percent.max, 75.0);
    EXPECT_DOUBLE_EQ(summary.phase_percent.mean, 50.0);
}

TEST(host_sync_report, leaves_out_periods_around_a_cycle_not_seen)
{
    sync_timeline timeline{50 * ms, every(0, 50 * ms, 5),
                           cycles_every(20 * ms, 11)};
    timeline.cycles.erase(timeline.cycles.begin() + 5);
    const qxhost::sync_summary summary = summarize(timeline, 0);
    EXPECT_EQ(summary.period_ms.count, 8u);
    EXPECT_DOUBLE_EQ(summary.period_ms.max, 20.0);
}

TEST(host_sync_report, says_when_there_is_nothing_to_report)
{
    const sync_timeline no_syncs{50 * ms, {}, cycles_every(20 * ms, 10)};
    const sync_timeline no_cycles{50 * ms, every(0, 50 * ms, 5), {}};
    for (const sync_timeline &timeline : {no_syncs, no_cycles}) {
        const qxhost::sync_summary summary = summarize(timeline, 10);
        EXPECT_EQ(summary.period_ms.count, 0u);
        EXPECT_EQ(summary.phase_percent.count, 0u);
        EXPECT_EQ(qxhost::describe(summary),
                  "sync: no cycles between aligned sync events to report\n");
    }
}

// A stand-in for align_tick that records its arguments.
std::mutex calls_mutex;
std::condition_variable calls_changed;
std::vector<int32_t> align_calls;
uint32_t fake_tick = 0;
IEC_TIME fake_stamp{};

void fake_clock(IEC_TIME *now) { *now = {7, 0}; }

void recording_align(int32_t phase_percent)
{
    std::lock_guard<std::mutex> lock(calls_mutex);
    align_calls.push_back(phase_percent);
    calls_changed.notify_all();
}

TEST(host_sync_source, calibrates_then_aligns_to_the_wanted_phase)
{
    for (const int calibration : {0, 4}) {
        {
            std::lock_guard<std::mutex> lock(calls_mutex);
            align_calls.clear();
        }
        const qxhost::sync_target target{recording_align, fake_clock,
                                         &fake_tick, &fake_stamp};
        qxhost::sync_source source(target, {1.0, 35, calibration, 0});
        {
            std::unique_lock<std::mutex> lock(calls_mutex);
            ASSERT_TRUE(
                calls_changed.wait_for(lock, std::chrono::seconds(60), [&] {
                    return align_calls.size() >=
                           static_cast<size_t>(calibration) + 4;
                }));
        }
        const sync_timeline timeline = source.stop();
        std::lock_guard<std::mutex> lock(calls_mutex);
        const size_t calibrating = static_cast<size_t>(calibration) + 1;
        EXPECT_EQ(source.events_sent(), align_calls.size());
        for (size_t i = 0; i < align_calls.size(); ++i)
            EXPECT_EQ(align_calls[i], i < calibrating ? -1 : 35) << i;
        EXPECT_EQ(timeline.aligned_syncs.size(),
                  align_calls.size() - calibrating);
        EXPECT_EQ(timeline.sync_period_ns, 1 * ms);
        // Aligned events carry the deliverable's time.
        for (const int64_t sync : timeline.aligned_syncs)
            EXPECT_EQ(sync, 7000000000);
    }
}

} // namespace
