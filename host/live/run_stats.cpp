#include "live/run_stats.h"

#include "clock/nanoseconds.h"

#include <algorithm>
#include <cstdio>

namespace qxhost {

void run_stats::sample(uint32_t tick, int64_t stamp_ns)
{
    std::lock_guard lock(mutex_);
    if (any_ && tick == last_tick_)
        return;
    ++figures_.received;
    if (any_ && tick > last_tick_) {
        const uint32_t ticks = tick - last_tick_;
        const double period =
            static_cast<double>(stamp_ns - last_stamp_) / ticks;
        figures_.missed += ticks - 1;
        figures_.min_period_ns = figures_.intervals
                                     ? std::min(figures_.min_period_ns, period)
                                     : period;
        figures_.max_period_ns = std::max(figures_.max_period_ns, period);
        ++figures_.intervals;
        interval_time_ns_ += stamp_ns - last_stamp_;
        interval_ticks_ += ticks;
        if (period > 1.5 * static_cast<double>(tick_ns_))
            ++figures_.overruns;
    }
    if (!cycles_known_)
        figures_.cycles = static_cast<uint32_t>(tick - first_tick_);
    any_ = true;
    last_tick_ = tick;
    last_stamp_ = stamp_ns;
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
    stats_figures figures = figures_;
    figures.tick_ns = tick_ns_;
    if (interval_ticks_ > 0)
        figures.mean_period_ns = static_cast<double>(interval_time_ns_) /
                                 static_cast<double>(interval_ticks_);
    return figures;
}

std::string stats_line(const stats_figures &figures)
{
    char line[320];
    int length = std::snprintf(
        line, sizeof line, "%llu cycles, %llu samples received, %llu missed",
        static_cast<unsigned long long>(figures.cycles),
        static_cast<unsigned long long>(figures.received),
        static_cast<unsigned long long>(figures.missed));
    if (figures.intervals > 0)
        std::snprintf(
            line + length, sizeof line - static_cast<size_t>(length),
            "; period min %.3f / mean %.3f / max %.3f ms over %llu "
            "intervals, %llu overrun%s (> %.3f ms)",
            milliseconds_of(figures.min_period_ns),
            milliseconds_of(figures.mean_period_ns),
            milliseconds_of(figures.max_period_ns),
            static_cast<unsigned long long>(figures.intervals),
            static_cast<unsigned long long>(figures.overruns),
            figures.overruns == 1 ? "" : "s",
            milliseconds_of(1.5 * static_cast<double>(figures.tick_ns)));
    return line;
}

} // namespace qxhost
