// Statistics of a run, from the samples that reached the host: how many
// arrived, how many cycles published nothing the host saw (missed: the
// debugger publishes only once the previous sample was freed), the cycle
// period between received samples and the overruns among them.
//
// The period of two consecutive received samples is their stamp
// difference divided by their tick difference; an overrun is such a
// period longer than 1.5 expected periods: the tick, or the period a sync
// alignment gave the cycle. The final cycle stopPLC runs comes when the
// stop is called, not on the timer: once its tick is known it is left out
// of every figure and only its distance to the cycle before is kept.
// Safe to feed from one thread while another asks for the figures.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace qxhost {

struct stats_figures {
    // Cycles run: the last received tick less the tick before the run,
    // or what set_cycles_run gave; without the stop's final cycle.
    uint64_t cycles = 0;
    uint64_t received = 0;
    // Cycles between received samples that reached the host without one.
    uint64_t missed = 0;
    // Intervals between consecutive received samples measured.
    uint64_t intervals = 0;
    double min_period_ns = 0;
    double mean_period_ns = 0;
    double max_period_ns = 0;
    uint64_t overruns = 0;
    // The period beyond 1.5 times which a period is an overrun, last used.
    double expected_period_ns = 0;
    // The stop's final cycle: whether one was left out, and how long after
    // the sample before it its sample came (0 when none came).
    bool stop_cycle = false;
    double stop_cycle_after_ns = 0;
};

class run_stats {
public:
    // first_tick: __tick before the run's first cycle; tick_ns: the
    // cycle's nominal period.
    run_stats(uint32_t first_tick, uint64_t tick_ns)
        : first_tick_(first_tick),
          expected_period_ns_(static_cast<double>(tick_ns))
    {
    }

    // A sample of the cycle tick arrived, stamped stamp_ns after the
    // start. A repeat of the last tick (the wake-up at stop) is ignored; a
    // smaller tick (the counter wrapped) starts the intervals afresh.
    void sample(uint32_t tick, int64_t stamp_ns);
    // From now on the cycles are expected period_ns apart.
    void follow_period(int64_t period_ns);
    // The PLC has stopped; final_tick, __tick now, is the tick of the
    // stop's final cycle.
    void set_stopped(uint32_t final_tick);
    // The cycles the run ended with, known once the PLC has stopped.
    void set_cycles_run(uint64_t cycles);

    stats_figures figures() const;

private:
    struct interval {
        uint32_t ticks = 0;
        int64_t time_ns = 0;
        bool overrun = false;
    };

    void commit(const interval &measured);
    bool is_stop_cycle(uint32_t tick) const;

    mutable std::mutex mutex_;
    uint32_t first_tick_;
    double expected_period_ns_;
    bool any_ = false;
    uint32_t last_tick_ = 0;
    int64_t last_stamp_ = 0;
    // The newest interval is held back until the next sample, since the
    // stop may yet show that it ends in the final cycle.
    bool pending_ = false;
    interval pending_interval_;
    // Sums over the measured intervals, for the mean period.
    int64_t interval_time_ns_ = 0;
    uint64_t interval_ticks_ = 0;
    bool cycles_known_ = false;
    bool stopped_ = false;
    uint32_t final_tick_ = 0;
    bool final_received_ = false;
    stats_figures figures_;
};

// "400 cycles, 398 samples received, 1 missed; period min 19.874 / mean
// 20.001 / max 41.212 ms over 397 intervals, 1 overrun (> 30.000 ms); the
// stop's final cycle, 0.750 ms after the last, left out".
std::string stats_line(const stats_figures &figures);

} // namespace qxhost
