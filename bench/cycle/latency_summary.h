// The figures reported for one set of wake-up latencies, in microseconds.
// Percentiles are nearest-rank: the smallest value that at least that
// share of the samples does not exceed.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

struct latency_summary {
    uint64_t samples = 0;
    double min_us = 0;
    double mean_us = 0;
    double p50_us = 0;
    double p99_us = 0;
    double p999_us = 0;
    double max_us = 0;
    // Set when a percentile fell above the histogram's range and is
    // reported as the maximum instead.
    bool percentile_capped = false;
};

// 1-based rank of the nearest-rank percentile share (0..1) of n samples.
uint64_t nearest_rank(double share, uint64_t samples);

latency_summary summarize_ns(std::vector<int64_t> latencies_ns);

} // namespace bench
