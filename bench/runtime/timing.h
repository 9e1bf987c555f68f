// Timing one call by hand, and the spread of many such timings as
// benchmark counters.
#pragma once

#include "platform.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace bench {

// Runs call once, reports its duration as the iteration's time and returns
// it in nanoseconds.
template <class Call>
int64_t timed_iteration(benchmark::State &state, Call &&call)
{
    const int64_t start = plat_monotonic_ns();
    call();
    const int64_t elapsed = plat_monotonic_ns() - start;
    state.SetIterationTime(static_cast<double>(elapsed) * 1e-9);
    return elapsed;
}

// Adds the counters p50, p99 and max of the durations (in nanoseconds),
// divided by unit and named with its suffix ("_ns", "_us").
void report_spread(benchmark::State &state, std::vector<int64_t> &durations,
                   double unit, const char *suffix);

} // namespace bench
