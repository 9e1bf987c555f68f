// Matching the probe's stamps to the expiries of the schedule, and what
// is left out of the figures and why.
#pragma once

#include "probe_run.h"

#include <cstdint>
#include <vector>

namespace bench {

struct schedule_match {
    // Wake-up latency of every measured expiry that a cycle served, and
    // the number of that expiry.
    std::vector<int64_t> latencies_ns;
    std::vector<int64_t> served_expiries;
    // Stamps left out:
    uint32_t before_schedule = 0; // more than half a tick before their due
    uint32_t after_measured = 0;  // served an expiry past the measured ones
    uint32_t stop_cycles = 0;     // the final cycle(s) stopPLC causes
    // Measured expiries without a latency of their own:
    uint32_t merged = 0;   // passed while a late cycle was pending
    uint32_t unserved = 0; // no cycle served them before the stop
    // Cycles counted beyond the probe's room for stamps.
    uint32_t unstored = 0;
    // Mean of successive stamp differences, per expiry they span, minus
    // the tick.
    double mean_period_error_ns = 0;
    // The same from the median latencies of the run's two halves: drift
    // of the period without the jitter of the end points, which the mean
    // above carries (their difference over the expiries between).
    double median_drift_ns = 0;
};

schedule_match match_schedule(const probe_run &run);

} // namespace bench
