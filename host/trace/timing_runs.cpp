/*
 * Reduces a recorder's cycles to runs of equal values for one channel, and gives the span they
 * cover. A run's value is the pointer trace_recorder::value returned for its first cycle, not a
 * copy, so the trace must outlive the runs.
 */
#include "trace/timing_runs.h"

namespace qxhost {

namespace {

bool same(const std::vector<uint8_t> *a, const std::vector<uint8_t> *b)
{
    // Two unsampled cycles count as equal; a sampled and an unsampled one never do.
    return a == b || (a && b && *a == *b);
}

} // namespace

time_span span_of(const trace_recorder &trace)
{
    const std::vector<trace_cycle> &cycles = trace.cycles();
    if (cycles.empty())
        return {};
    const int64_t tick =
        trace.tick_ns() > 0 ? static_cast<int64_t>(trace.tick_ns()) : 1;
    return {cycles.front().stamp_ns, cycles.back().stamp_ns + tick};
}

std::vector<value_run> runs_of(const trace_recorder &trace, size_t channel)
{
    std::vector<value_run> runs;
    for (const trace_cycle &cycle : trace.cycles()) {
        const std::vector<uint8_t> *value =
            trace_recorder::value(cycle, channel);
        if (!runs.empty() && same(runs.back().value, value))
            continue;
        if (!runs.empty())
            runs.back().end_ns = cycle.stamp_ns;
        runs.push_back({cycle.stamp_ns, cycle.stamp_ns, value});
    }
    if (!runs.empty())
        runs.back().end_ns = span_of(trace).end_ns;
    return runs;
}

} // namespace qxhost
