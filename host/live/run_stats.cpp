/*
 * Turns stamped samples into counts, cycle periods and overruns, and those into one printable
 * line. The newest interval waits as pending and reaches the sums only when a later sample
 * arrives. The stop's own sample can come before or after set_stopped, so both sample() and
 * set_stopped can take that cycle out of the figures. The public calls share their state under one
 * mutex.
 */
#include "live/run_stats.h"

#include "clock/nanoseconds.h"

#include <algorithm>
#include <cstdio>

namespace qxhost {

namespace {

// ticks must not be 0; sample() measures only when the tick has grown. 60,000,000 ns over 3 ticks
// is 20,000,000 ns a cycle.
double period_of(uint32_t ticks, int64_t time_ns)
{
    return static_cast<double>(time_ns) / ticks;
}

void add_interval(stats_figures &figures, double period, bool overrun)
{
    // The minimum starts at 0, so the first interval has to replace it; that test needs the count
    // before it goes up below.
    figures.min_period_ns =
        figures.intervals ? std::min(figures.min_period_ns, period) : period;
    figures.max_period_ns = std::max(figures.max_period_ns, period);
    ++figures.intervals;
    if (overrun)
        ++figures.overruns;
}

} // namespace

bool run_stats::is_stop_cycle(uint32_t tick) const
{
    // final_tick_ is 0 until the stop, so the flag keeps a tick of 0 from matching early.
    return stopped_ && tick == final_tick_;
}

// The caller holds mutex_, which must not be locked again here.
void run_stats::commit(const interval &measured)
{
    add_interval(figures_, period_of(measured.ticks, measured.time_ns),
                 measured.overrun);
    interval_time_ns_ += measured.time_ns;
    interval_ticks_ += measured.ticks;
}

void run_stats::sample(uint32_t tick, int64_t stamp_ns)
{
    std::lock_guard lock(mutex_);
    if (any_ && tick == last_tick_)
        return;
    if (pending_)
        commit(pending_interval_);
    pending_ = false;
    const bool stop_cycle = is_stop_cycle(tick);
    if (stop_cycle) {
        final_received_ = true;
        figures_.stop_cycle_after_ns =
            any_ ? static_cast<double>(stamp_ns - last_stamp_) : 0;
    } else {
        ++figures_.received;
    }
    if (any_ && tick > last_tick_) {
        // From tick 10 to 14 is 4 ticks, so 3 cycles were missed. With 20 ms expected, a gap of
        // 130 ms is 32.5 ms a cycle and an overrun. The verdict is fixed here, so a later
        // follow_period does not change it.
        const uint32_t ticks = tick - last_tick_;
        figures_.missed += ticks - 1;
        pending_interval_ = {ticks, stamp_ns - last_stamp_,
                             period_of(ticks, stamp_ns - last_stamp_) >
                                 1.5 * expected_period_ns_};
        pending_ = !stop_cycle;
    }
    if (!cycles_known_ && !stop_cycle)
        figures_.cycles = static_cast<uint32_t>(tick - first_tick_);
    any_ = true;
    last_tick_ = tick;
    last_stamp_ = stamp_ns;
}

void run_stats::follow_period(int64_t period_ns)
{
    std::lock_guard lock(mutex_);
    expected_period_ns_ = static_cast<double>(period_ns);
}

void run_stats::set_stopped(uint32_t final_tick)
{
    std::lock_guard lock(mutex_);
    // With first tick 0 and final tick 401, 400 cycles count and the last is the stop's.
    const uint32_t ticks_run = final_tick - first_tick_;
    stopped_ = true;
    final_tick_ = final_tick;
    figures_.stop_cycle = ticks_run > 0;
    cycles_known_ = true;
    figures_.cycles = ticks_run > 0 ? ticks_run - 1 : 0;
    if (!any_ || last_tick_ != final_tick || final_received_)
        return;
    // Its sample came before the stop was known: take it back.
    final_received_ = true;
    --figures_.received;
    // The pending interval is the one that ends in the stop's cycle: its time is the distance
    // wanted, and it is dropped uncommitted.
    figures_.stop_cycle_after_ns =
        pending_ ? static_cast<double>(pending_interval_.time_ns) : 0;
    pending_ = false;
}

void run_stats::set_cycles_run(uint64_t cycles)
{
    std::lock_guard lock(mutex_);
    cycles_known_ = true;
    figures_.cycles = cycles;
}

stats_figures run_stats::figures() const
{
    std::lock_guard lock(mutex_);
    // Works on a copy, because the pending interval may yet be dropped by set_stopped.
    stats_figures figures = figures_;
    figures.expected_period_ns = expected_period_ns_;
    int64_t time_ns = interval_time_ns_;
    uint64_t ticks = interval_ticks_;
    if (pending_) {
        add_interval(
            figures,
            period_of(pending_interval_.ticks, pending_interval_.time_ns),
            pending_interval_.overrun);
        time_ns += pending_interval_.time_ns;
        ticks += pending_interval_.ticks;
    }
    // Total time over total ticks, so an interval of 3 ticks weighs three times one of 1.
    if (ticks > 0)
        figures.mean_period_ns =
            static_cast<double>(time_ns) / static_cast<double>(ticks);
    return figures;
}

std::string stats_line(const stats_figures &figures)
{
    char line[400];
    size_t length = static_cast<size_t>(std::snprintf(
        line, sizeof line, "%llu cycles, %llu samples received, %llu missed",
        static_cast<unsigned long long>(figures.cycles),
        static_cast<unsigned long long>(figures.received),
        static_cast<unsigned long long>(figures.missed)));
    if (figures.intervals > 0)
        length += static_cast<size_t>(std::snprintf(
            line + length, sizeof line - length,
            "; period min %.3f / mean %.3f / max %.3f ms over %llu "
            "intervals, %llu overrun%s (> %.3f ms)",
            milliseconds_of(figures.min_period_ns),
            milliseconds_of(figures.mean_period_ns),
            milliseconds_of(figures.max_period_ns),
            static_cast<unsigned long long>(figures.intervals),
            static_cast<unsigned long long>(figures.overruns),
            figures.overruns == 1 ? "" : "s",
            milliseconds_of(1.5 * figures.expected_period_ns)));
    if (figures.stop_cycle && figures.stop_cycle_after_ns > 0)
        std::snprintf(line + length, sizeof line - length,
                      "; the stop's final cycle, %.3f ms after the last, "
                      "left out",
                      milliseconds_of(figures.stop_cycle_after_ns));
    else if (figures.stop_cycle)
        std::snprintf(line + length, sizeof line - length,
                      "; the stop's final cycle left out");
    return line;
}

} // namespace qxhost
