/*
 * Reduces a sync timeline to the spreads of cycle period and phase, and words them for the
 * console. The periods come first, because their mean helps to set the scale of the phases.
 * Without aligned sync events or a measurable period, summarize returns early with zero counts,
 * which describe turns into a one-line notice.
 */
#include "sync/sync_report.h"

#include "clock/nanoseconds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qxhost {

namespace {

class spread_builder {
public:
    void add(double value)
    {
        // The first value sets both bounds; otherwise the initial zeros would stand as a false
        // minimum or maximum.
        if (result_.count == 0 || value < result_.min)
            result_.min = value;
        if (result_.count == 0 || value > result_.max)
            result_.max = value;
        sum_ += value;
        ++result_.count;
    }

    spread result() const
    {
        spread done = result_;
        // An empty spread keeps its zero mean instead of dividing by zero.
        if (done.count)
            done.mean = sum_ / static_cast<double>(done.count);
        return done;
    }

private:
    spread result_;
    double sum_ = 0;
};

spread cycle_periods(const sync_timeline &timeline)
{
    spread_builder periods;
    const std::vector<cycle_stamp> &cycles = timeline.cycles;
    // front() and back() need at least one aligned sync event, which summarize has checked.
    const int64_t first = timeline.aligned_syncs.front();
    const int64_t last = timeline.aligned_syncs.back();
    for (size_t i = 1; i < cycles.size(); ++i) {
        const cycle_stamp &from = cycles[i - 1];
        const cycle_stamp &to = cycles[i];
        // A tick step of 2 would pass two periods off as one. The unsigned difference is still 1
        // when the tick wraps from 4294967295 to 0.
        if (from.ns >= first && to.ns <= last && to.tick - from.tick == 1)
            periods.add(milliseconds_of(static_cast<double>(to.ns - from.ns)));
    }
    return periods.result();
}

// phase brought within 50 of wanted.
double near_wanted(double phase, int wanted)
{
    // Phase 98 with 0 wanted: floor(148 / 100) = 1 turn is taken off, giving -2. The result runs
    // from wanted - 50 up to, but not including, wanted + 50.
    const double offset = phase - wanted;
    return wanted + offset - 100.0 * std::floor((offset + 50.0) / 100.0);
}

spread phases(const sync_timeline &timeline, double reference_ms, int wanted)
{
    spread_builder phase;
    const std::vector<cycle_stamp> &cycles = timeline.cycles;
    auto previous = cycles.end();
    for (const int64_t sync : timeline.aligned_syncs) {
        // Finds the first cycle later than the sync event, so the one before it began at or before
        // the event; an event exactly on a stamp has phase 0. The binary search relies on the
        // stamps being in increasing order.
        auto after = std::upper_bound(
            cycles.begin(), cycles.end(), sync,
            [](int64_t ns, const cycle_stamp &cycle) { return ns < cycle.ns; });
        // An event ahead of the first cycle seen has nothing to be measured from.
        if (after == cycles.begin())
            continue;
        const auto before = std::prev(after);
        // With several sync events in one cycle, only the first aligns.
        if (before == previous)
            continue;
        previous = before;
        const double since_ms =
            milliseconds_of(static_cast<double>(sync - before->ns));
        phase.add(near_wanted(100.0 * since_ms / reference_ms, wanted));
    }
    return phase.result();
}

} // namespace

sync_summary summarize(const sync_timeline &timeline, int wanted_percent)
{
    sync_summary summary;
    if (timeline.aligned_syncs.empty())
        return summary;
    summary.period_ms = cycle_periods(timeline);
    if (summary.period_ms.count == 0)
        return summary;
    const double sync_ms =
        milliseconds_of(static_cast<double>(timeline.sync_period_ns));
    // With a sync of 4 ms and cycles of 12 ms, an event 1 ms into the cycle counts as 25%, not
    // 8.3%.
    const double reference_ms = std::min(summary.period_ms.mean, sync_ms);
    summary.phase_percent = phases(timeline, reference_ms, wanted_percent);
    return summary;
}

std::string describe(const sync_summary &summary)
{
    if (summary.period_ms.count == 0)
        return "sync: no cycles between aligned sync events to report\n";
    char text[256];
    const spread &period = summary.period_ms;
    const spread &phase = summary.phase_percent;
    std::snprintf(text, sizeof text,
                  "sync: cycle period mean %.3f ms, min %.3f ms, max %.3f ms "
                  "over %llu cycles\n"
                  "sync: phase mean %.1f%%, min %.1f%%, max %.1f%% over %llu "
                  "sync events\n",
                  period.mean, period.min, period.max,
                  static_cast<unsigned long long>(period.count), phase.mean,
                  phase.min, phase.max,
                  static_cast<unsigned long long>(phase.count));
    return text;
}

} // namespace qxhost
